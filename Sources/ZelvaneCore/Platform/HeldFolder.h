// A folder reached through descriptors and written only through them. The folder a caller trusts
// is opened as given; every folder below it is opened by name inside the one before, never
// through a symbolic link. A file is written new, under a name no one else uses, and renamed over
// its target: a rename replaces a link in the target's place and never follows it, so whatever
// is renamed or linked on the way meanwhile, nothing lands outside the folder reached.
// Run as root below a folder of another user (a home kept by a root shell), what is made is
// given to that user, so the user's own runs can still write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace zelvane {

class HeldFolder {
public:
    // Why a folder could not be reached.
    struct Refusal {
        enum class Kind : std::uint8_t { link, notFolder, failed };
        Kind kind = Kind::failed;
        std::string path; // what stood in the way
        int error = 0;    // for `failed`: the error number (ENOENT: it does not exist)

        // "PATH is a symbolic link", "PATH is not a folder", "PATH does not exist" (the path
        // printable), else the system's text of the error.
        std::string reason() const;
    };

    struct Reached;

    // What `reach` makes of the way where it is missing.
    enum class Making : std::uint8_t {
        nothing,
        below,        // the folders below `base`, never `base`: a home that does not exist is not made
        baseAndBelow, // also `base`, with its parents
    };

    // Opens `base` as given (the way to it is its owner's business; a link there is followed),
    // then each name of `below` in turn, making what `making` allows; a name that is not one
    // folder component (empty, ".", "..", holding a slash) is refused. As root, a folder made
    // below `base` is given to the owner of `base`.
    static Reached reach(const std::string& base, const std::vector<std::string>& below, Making making);

    // The names of `folder` below `above` (none between when they are the same folder); none
    // when it does not lie there. Taken from the paths' text alone.
    static std::optional<std::vector<std::string>> namesBelow(const std::filesystem::path& folder,
                                                              const std::filesystem::path& above);

    // The way to one of the user's folders, as `reach` takes it.
    struct Way {
        std::string base;
        std::vector<std::string> below;
        Making making = Making::nothing;
    };
    // The way to `folder`: from `home` when it lies there, where a home that does not exist is
    // never made; else from the folder `ownNames` names above it (the folder the user chose for
    // this kind of file, such as an XDG folder), made with its parents when missing. Only what
    // `make` allows is made. Each may name the home through a link or by its real path: the
    // way then starts at the folder on it that is the home, as `folder` writes it.
    static Way wayTo(const std::string& folder, const std::string& home, std::size_t ownNames, bool make);
    static Reached reach(const Way& way);
    // Removes again, while they are empty, the folders `reached` made on `way`.
    static void removeMade(const Way& way, const Reached& reached);

    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    // The folder `name` in this one, reached as `reach` reaches a folder below its base; made
    // with `mode`, less the umask, when missing and `make` allows it.
    Reached inside(const std::string& name, bool make, mode_t mode) const;

    // Usable as the folder of the *at calls; it reads nothing by itself (O_PATH).
    int descriptor() const { return fd_; }
    // The path it was reached by, for messages.
    const std::string& path() const { return path_; }

    // Writes `bytes` to a new file in this folder, flushes it to the disk and renames it over
    // `name`. A regular file at `name` is replaced by one of its owner and mode; else the file
    // is made with `mode`, less the umask, and as root given to the owner of the folder reach
    // began at. 0, or the error number of the step that failed; then nothing is left behind and
    // `name` is as it was.
    int replace(const std::string& name, std::string_view bytes, mode_t mode) const;
    // Writes `bytes` to a new file `name` in this folder, made with `mode` and as root given to
    // the owner of the folder reach began at: the name is claimed, never replaced, so anything
    // at it (a link included) is EEXIST. 0, or the error number; then nothing is left behind.
    int create(const std::string& name, std::string_view bytes, mode_t mode) const;
    // Removes what a writer killed in the middle of `replace` left in this folder: the
    // temporary files of writers that no longer run. Another's names are left alone.
    void removeAbandoned() const;
    // Removes the entry `name` (not a folder); 0 or the error number.
    int remove(const std::string& name) const;
    // Calls `each` with every name in the folder and the type the listing gave (DT_REG, …, or
    // DT_UNKNOWN); 0, or the error that stopped the listing.
    int eachName(const std::function<void(const char* name, unsigned char listedType)>& each) const;

private:
    HeldFolder(int fd, std::string path, const struct stat& base) : fd_(fd), path_(std::move(path)), base_(base) {}
    int fd_ = -1;
    std::string path_;
    struct stat base_ {}; // the folder reach began at, whose owner what is made is given to
};

struct HeldFolder::Reached {
    std::optional<HeldFolder> folder;
    Refusal refusal; // when there is no folder
    // What this reach made: the base and its parents, outermost first, and how many of the
    // last names below it.
    std::vector<std::string> madeBase {};
    std::size_t madeBelow = 0;
};

} // namespace zelvane
