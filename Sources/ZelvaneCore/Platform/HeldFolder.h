// A folder reached through descriptors and written only through them. The folder a caller trusts
// is opened as given; every folder below it is opened by name inside the one before, never
// through a symbolic link. A file is written new, under a name no one else uses, and renamed over
// its target: a rename replaces a link in the target's place and never follows it, so whatever
// is renamed or linked on the way meanwhile, nothing lands outside the folder reached.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

        // "PATH is a symbolic link", "PATH is not a folder" (the path printable), else the system's
        // text of the error.
        std::string reason() const;
    };

    struct Reached;

    // Opens `base` as given (the way to it is its owner's business; a link there is followed),
    // then each name of `below` in turn. With `make`, a missing folder is made, `base` with its
    // parents; a name that is not one folder component (empty, ".", "..", holding a slash) is
    // refused.
    static Reached reach(const std::string& base, const std::vector<std::string>& below, bool make);

    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    // Usable as the folder of the *at calls; it reads nothing by itself (O_PATH).
    int descriptor() const { return fd_; }
    // The path it was reached by, for messages.
    const std::string& path() const { return path_; }

    // Writes `bytes` to a new file in this folder (made with `mode`, less the umask), flushes it
    // to the disk and renames it over `name`. 0, or the error number of the step that failed;
    // then nothing is left behind and `name` is as it was.
    int replace(const std::string& name, std::string_view bytes, mode_t mode) const;
    // Removes the entry `name` (not a folder); 0 or the error number.
    int remove(const std::string& name) const;
    // Calls `each` with every name in the folder and the type the listing gave (DT_REG, …, or
    // DT_UNKNOWN); 0, or the error that stopped the listing.
    int eachName(const std::function<void(const char* name, unsigned char listedType)>& each) const;

private:
    HeldFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

struct HeldFolder::Reached {
    std::optional<HeldFolder> folder;
    Refusal refusal; // when there is no folder
};

} // namespace zelvane
