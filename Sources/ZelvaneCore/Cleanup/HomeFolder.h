// The user's home folder under both the names it can go by: as the platform reports it, and
// where it really lies. Image-based systems keep homes in /var/home with /home a link to it,
// and a home is often a link to another disk, while a scanned tree names its folders where
// they really are. The home is the home under either name, wherever it lies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

class HomeFolder {
public:
    // A home known by its text alone, as written.
    HomeFolder(const char* written) : HomeFolder(std::string(written)) {}
    HomeFolder(std::string_view written) : HomeFolder(std::string(written)) {}
    HomeFolder(std::string written) : HomeFolder(std::move(written), std::nullopt) {}
    // `real`: the same place with every symbolic link resolved, none when it is not known.
    HomeFolder(std::string written, std::optional<std::string> real);

    // Asks the file system where the home really lies.
    static HomeFolder resolving(std::string written);

    // Absolute, without a trailing slash, as the platform reports it.
    const std::string& written() const { return written_; }
    // The real place; the written path when that is the same or not known.
    const std::string& real() const { return real_; }
    // The written path, then the real one where it differs.
    std::vector<std::string> names() const;

    // Whether `path` is the home or lies below it, under either name.
    bool holds(std::string_view path) const;
    // Whether `path` lies below the home where the home, not the system tree around it, has
    // the say: only for a home in /var/home, where image-based systems keep their users' homes.
    // A service account whose home is a program's own folder (/var/lib/postgresql, /usr/sbin)
    // takes nothing out of the system's trees.
    bool outranksSystemAt(std::string_view path) const;
    // Whether `path` lies below /var/home, the folder of users' homes on image-based systems,
    // as a home below /home does: someone's home, or something in it.
    static bool isInHomesFolder(std::string_view path);
    // `path` named through the home as written when it lies in the home's real place, so the
    // places kept below the home are found however the path reached it; as it is otherwise.
    std::string asWritten(std::string_view path) const;

private:
    std::string written_;
    std::string real_;
};

} // namespace zelvane
