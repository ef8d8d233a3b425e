/*
 * Answers by comparing text whether a path belongs to the home; only `resolving` asks the file
 * system. An unknown real place is stored as a copy of the written one, so equal strings mean
 * there is one name to test.
 */
#include "ZelvaneCore/Cleanup/HomeFolder.h"

#include "ZelvaneCore/Text/PathText.h"

namespace zelvane {
namespace {

// "/" holds only itself here: a home that resolves to the root would otherwise take in the
// whole system.
bool isAtOrBelow(std::string_view path, std::string_view folder) {
    if (path == folder) return true;
    // The slash test keeps "/home/annex" out of "/home/ann".
    return folder != "/" && path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

} // namespace

// `written_` is declared first, so it is already filled when `real_` falls back to it.
HomeFolder::HomeFolder(std::string written, std::optional<std::string> real)
    : written_(std::move(written)), real_(real && !real->empty() && *real != "/" ? std::move(*real) : written_) {}

HomeFolder HomeFolder::resolving(std::string written) {
    auto real = PathText::resolved(written);
    return HomeFolder(std::move(written), std::move(real));
}

std::vector<std::string> HomeFolder::names() const {
    if (real_ == written_) return {written_};
    return {written_, real_};
}

bool HomeFolder::holds(std::string_view path) const {
    return isAtOrBelow(path, written_) || (real_ != written_ && isAtOrBelow(path, real_));
}

bool HomeFolder::isInHomesFolder(std::string_view path) {
    constexpr std::string_view homes = "/var/home/";
    return path.size() > homes.size() && path.starts_with(homes);
}

bool HomeFolder::outranksSystemAt(std::string_view path) const {
    for (const std::string* name : {&written_, &real_}) {
        const bool below = path.size() > name->size() && isAtOrBelow(path, *name);
        if (below && isInHomesFolder(*name)) return true;
    }
    return false;
}

std::string HomeFolder::asWritten(std::string_view path) const {
    // With "/home/ann" really at "/var/home/ann", "/var/home/ann/x" becomes "/home/ann/x". A path
    // already below the written name stays, even if the real place lies inside it.
    if (real_ == written_ || !isAtOrBelow(path, real_) || isAtOrBelow(path, written_)) return std::string(path);
    return written_ + std::string(path.substr(real_.size()));
}

} // namespace zelvane
