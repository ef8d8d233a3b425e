// O_PATH descriptors: they anchor lookups and renames and cost no right to read the folders on
// the way.
#include "ZelvaneCore/Platform/HeldFolder.h"

#include "ZelvaneCore/Platform/FileOwner.h"
#include "ZelvaneCore/Platform/FolderListing.h"
#include "ZelvaneCore/Platform/WriterProcess.h"
#include "ZelvaneCore/Text/PathText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {

namespace {

bool isOneComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
}

HeldFolder::Refusal failed(std::string path, int error) {
    return {HeldFolder::Refusal::Kind::failed, std::move(path), error != 0 ? error : EIO};
}

constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t randomLetters = 8;

// A name for the new file that no reader lists (a dot first) and no other writer picks:
// ".NAME.PROCESS-RANDOM". The writer's process number tells a later run whether the file is
// still being written or was left by a writer that was killed.
std::string temporaryName(const std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string made = "." + name + "." + WriterProcess::own() + "-";
    for (std::size_t i = 0; i < randomLetters; ++i) made += letters[random() % letters.size()];
    return made;
}

// The process number in a name `temporaryName` made; none for any other name.
std::optional<std::string_view> writerOf(std::string_view name) {
    if (name.size() < 1 + 1 + 1 + 1 + 1 + randomLetters || name.front() != '.') return std::nullopt;
    const std::string_view random = name.substr(name.size() - randomLetters);
    if (random.find_first_not_of(letters) != std::string_view::npos) return std::nullopt;
    std::string_view rest = name.substr(0, name.size() - randomLetters);
    if (rest.back() != '-') return std::nullopt;
    rest.remove_suffix(1);
    const std::size_t dot = rest.rfind('.');
    // A target's name of at least one byte lies between the leading dot and this one.
    if (dot == std::string_view::npos || dot < 2) return std::nullopt;
    return rest.substr(dot + 1);
}

// 0, or the error number of the write that failed.
int writeAll(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count > 0) done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR) continue;
        else return count < 0 ? errno : EIO;
    }
    return 0;
}

} // namespace

std::string HeldFolder::Refusal::reason() const {
    switch (kind) {
    case Kind::link: return PathText::printable(path) + " is a symbolic link";
    case Kind::notFolder: return PathText::printable(path) + " is not a folder";
    case Kind::failed: break;
    }
    if (error == ENOENT && !path.empty()) return PathText::printable(path) + " does not exist";
    return std::strerror(error);
}

namespace {

// Makes `path` with its missing parents, through links on the way as a path given is taken;
// each folder made goes into `made`, outermost first. 0, or the error number.
int makeWithParents(const std::string& path, std::vector<std::string>& made) {
    std::string prefix;
    for (const auto& part : std::filesystem::path(path)) {
        prefix = prefix.empty() ? part.string() : joined(prefix, part.string());
        if (part == "/" || part.empty()) continue;
        if (::mkdir(prefix.c_str(), 0777) == 0) made.push_back(prefix);
        else if (errno != EEXIST) return errno;
    }
    return 0;
}

// Opens the folder `name` inside `fd` without following a link, making it with `mode` when
// missing and `make` allows; as root, what is made is given to the owner `base` says. The new
// descriptor, or -1 with the refusal (`path` names the folder in it).
int openInside(int fd, const std::string& name, const std::string& path, bool make, mode_t mode, const struct stat& base,
               bool& madeHere, HeldFolder::Refusal& refusal) {
    madeHere = false;
    if (!isOneComponent(name)) {
        refusal = failed(path, EINVAL);
        return -1;
    }
    int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && make) {
        // Made by someone else meanwhile is as good; whatever is there is opened as below.
        madeHere = ::mkdirat(fd, name.c_str(), mode) == 0;
        if (!madeHere && errno != EEXIST) {
            refusal = failed(path, errno);
            return -1;
        }
        next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder that could not be given to the home's owner would lock its own runs out:
        // it goes again, empty as it was made.
        if (const int error = next >= 0 && madeHere ? FileOwner::giveAs(next, base) : 0) {
            ::close(next);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
            madeHere = false;
            refusal = failed(path, error);
            return -1;
        }
    }
    if (next < 0) {
        const int error = errno;
        // Only to word the refusal: the open above has already refused to follow anything.
        struct stat status {};
        refusal = failed(path, error);
        if ((error == ENOTDIR || error == ELOOP) && ::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            refusal.kind = S_ISLNK(status.st_mode) ? HeldFolder::Refusal::Kind::link : HeldFolder::Refusal::Kind::notFolder;
        }
    }
    return next;
}

std::filesystem::path cleaned(const std::string& path) {
    std::filesystem::path clean = std::filesystem::path(path).lexically_normal();
    if (!clean.has_filename() && clean.has_relative_path()) clean = clean.parent_path(); // a trailing slash
    return clean;
}

// Where `path` leads: its longest part that exists with every link resolved, the rest as written.
std::filesystem::path leadsTo(const std::filesystem::path& path) {
    std::filesystem::path rest;
    for (std::filesystem::path part = path; part.has_relative_path(); part = part.parent_path()) {
        if (const auto real = PathText::resolved(part.string())) {
            return rest.empty() ? std::filesystem::path(*real) : std::filesystem::path(*real) / rest;
        }
        rest = rest.empty() ? part.filename() : part.filename() / rest;
    }
    return path;
}

// The folder on the way to `target`, as `target` writes it, that is the home `home` names,
// wherever either lies: the home and an XDG folder may each be named through a link or by the
// real path, and a home that does not exist yet still matches where it would be. None when the
// way does not pass the home.
std::optional<std::filesystem::path> homeOnTheWay(const std::filesystem::path& target, const std::filesystem::path& home) {
    if (!target.is_absolute() || !home.is_absolute()) return std::nullopt;
    const std::filesystem::path homeLeadsTo = leadsTo(home);
    if (homeLeadsTo == "/") return std::nullopt;
    std::filesystem::path way = target.root_path();
    // The first folder on the way that is the home: every name below it, a link to the home
    // itself included, is then reached from it, where a link is refused.
    for (const auto& name : target.relative_path()) {
        way /= name;
        if (leadsTo(way) == homeLeadsTo) return way;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> HeldFolder::namesBelow(const std::filesystem::path& folder,
                                                               const std::filesystem::path& above) {
    const std::filesystem::path relative = folder.lexically_normal().lexically_relative(above.lexically_normal());
    if (relative.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& part : relative) {
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") names.push_back(part.string());
    }
    return names;
}

HeldFolder::Reached HeldFolder::reach(const std::string& base, const std::vector<std::string>& below, Making making) {
    std::vector<std::string> madeBase;
    int fd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && making == Making::baseAndBelow) {
        if (const int error = makeWithParents(base, madeBase)) return {std::nullopt, failed(base, error), madeBase};
        fd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return {std::nullopt, failed(base, errno), madeBase};
    struct stat baseStatus {};
    if (::fstat(fd, &baseStatus) != 0) {
        const int error = errno;
        ::close(fd);
        return {std::nullopt, failed(base, error), madeBase};
    }

    std::string path = base;
    std::size_t madeBelow = 0;
    for (const std::string& name : below) {
        path = joined(path, name);
        bool madeHere = false;
        Refusal refusal;
        const int next = openInside(fd, name, path, making != Making::nothing, 0777, baseStatus, madeHere, refusal);
        ::close(fd);
        if (next < 0) return {std::nullopt, refusal, madeBase, madeBelow};
        // Once one is made, all below it are new too.
        if (madeHere || madeBelow > 0) ++madeBelow;
        fd = next;
    }
    return {HeldFolder(fd, path, baseStatus), {}, madeBase, madeBelow};
}

HeldFolder::Way HeldFolder::wayTo(const std::string& folder, const std::string& home, std::size_t ownNames, bool make) {
    const std::filesystem::path target = cleaned(folder);
    const std::filesystem::path homeFolder = cleaned(home);
    Way way;
    std::optional<std::filesystem::path> homeOnWay;
    if (homeFolder != "/" && namesBelow(target, homeFolder)) homeOnWay = homeFolder;
    else homeOnWay = homeOnTheWay(target, homeFolder);
    if (homeOnWay) {
        way.base = homeOnWay->string();
        way.below = namesBelow(target, *homeOnWay).value_or(std::vector<std::string>{});
        way.making = make ? Making::below : Making::nothing;
        return way;
    }
    std::filesystem::path base = target;
    for (std::size_t i = 0; i < ownNames && base.has_relative_path(); ++i) {
        way.below.insert(way.below.begin(), base.filename().string());
        base = base.parent_path();
    }
    way.base = base.string();
    way.making = make ? Making::baseAndBelow : Making::nothing;
    return way;
}

HeldFolder::Reached HeldFolder::reach(const Way& way) { return reach(way.base, way.below, way.making); }

void HeldFolder::removeMade(const Way& way, const Reached& reached) {
    const std::size_t count = std::min(reached.madeBelow, way.below.size());
    for (std::size_t i = way.below.size(); i > way.below.size() - count; --i) {
        const std::vector<std::string> above(way.below.begin(), way.below.begin() + static_cast<std::ptrdiff_t>(i - 1));
        const auto parent = reach(way.base, above, Making::nothing);
        if (parent.folder) ::unlinkat(parent.folder->descriptor(), way.below[i - 1].c_str(), AT_REMOVEDIR);
    }
    for (auto made = reached.madeBase.crbegin(); made != reached.madeBase.crend(); ++made) ::rmdir(made->c_str());
}

HeldFolder::Reached HeldFolder::inside(const std::string& name, bool make, mode_t mode) const {
    const std::string path = joined(path_, name);
    bool madeHere = false;
    Refusal refusal;
    const int next = openInside(fd_, name, path, make, mode, base_, madeHere, refusal);
    if (next < 0) return {std::nullopt, refusal};
    return {HeldFolder(next, path, base_), {}, {}, madeHere ? 1u : 0u};
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)), base_(other.base_) {
    other.fd_ = -1;
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        base_ = other.base_;
        other.fd_ = -1;
    }
    return *this;
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

int HeldFolder::replace(const std::string& name, std::string_view bytes, mode_t mode) const {
    if (!isOneComponent(name)) return EINVAL;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporaryName(name);
        fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    // Owner first: giving a file away clears the mode bits that only its owner may hold.
    struct stat replaced {};
    const bool replacing = ::fstatat(fd_, name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode);
    int error = FileOwner::giveAs(fd, replacing ? replaced : base_);
    if (error == 0 && replacing && ::fchmod(fd, replaced.st_mode & 07777) != 0) error = errno;
    if (error == 0) error = writeAll(fd, bytes);
    if (::fsync(fd) != 0 && error == 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) == 0) return 0;
    if (error == 0) error = errno;
    ::unlinkat(fd_, temporary.c_str(), 0);
    return error;
}

int HeldFolder::create(const std::string& name, std::string_view bytes, mode_t mode) const {
    if (!isOneComponent(name)) return EINVAL;
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    int error = FileOwner::giveAs(fd, base_);
    if (error == 0) error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlinkat(fd_, name.c_str(), 0);
    return error;
}

void HeldFolder::removeAbandoned() const { WriterProcess::removeAbandoned(fd_, writerOf); }

int HeldFolder::remove(const std::string& name) const {
    if (!isOneComponent(name)) return EINVAL;
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : errno;
}

int HeldFolder::eachName(const std::function<void(const char* name, unsigned char listedType)>& each) const {
    const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return errno;
    alignas(8) std::array<std::byte, 32 * 1024> buffer{};
    const int error = FolderListing::eachName(listing, buffer, each);
    ::close(listing);
    return error;
}

} // namespace zelvane
