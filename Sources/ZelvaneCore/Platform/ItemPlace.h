// Where an item lies, reached the way a removal must reach it: from "/" one folder at a time,
// never through a symbolic link. The item's folder stays open, so whatever is done to the item
// afterwards is done by name in that very folder, whatever becomes of the path meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

class ItemPlace {
public:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // A file's length, the last change of its content, and the last change of the file at all
    // (its change time): a write that puts the modification time back still moves that.
    struct Content {
        std::int64_t length = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        bool operator==(const Content&) const = default;
    };

    // What a look at one name (a link not followed) saw.
    struct Facts {
        bool isFolder = false;
        bool isMountRoot = false;
        Identity identity;
        std::optional<std::uint64_t> mount; // the mount's id, where the system tells it
        Content content;
        std::uint64_t links = 1; // the item's names (hard links): its storage stays while one is left
        std::int64_t allocated = 0; // bytes of storage, as a scan counts them
    };

    // The components of an absolute path that names something below "/" plainly: no empty,
    // "." or ".." component and no NUL byte, so the walk goes exactly where the text says.
    static std::optional<std::vector<std::string>> components(const std::string& path);

    // The item at `path`: its folder opened from "/" without following a link, and the item
    // examined in it (an item that is itself a link is the link). None with the errno of the
    // step that failed in `error`; ENOTDIR where a folder on the way is not a folder (a link
    // included), EINVAL for a path that does not say plainly where it goes.
    static std::optional<ItemPlace> reach(const std::string& path, int& error);

    // `name` in the open folder `folder` ("" for the folder itself), a link not followed.
    static std::optional<Facts> examine(int folder, const char* name, int& error);

    ItemPlace(ItemPlace&& other) noexcept;
    ItemPlace& operator=(ItemPlace&& other) noexcept;
    ItemPlace(const ItemPlace&) = delete;
    ItemPlace& operator=(const ItemPlace&) = delete;
    ~ItemPlace();

    const std::string& path() const { return path_; }
    // The open folder holding the item (a descriptor that only anchors lookups) and the
    // item's name in it.
    int folder() const { return folder_; }
    const std::string& name() const { return name_; }
    // The item as it was when it was reached.
    const Facts& item() const { return item_; }
    // The highest folder on the way that lies on the item's device: where the volume holding
    // the item is mounted, as the walk itself saw it.
    const std::string& volumeTop() const { return volumeTop_; }

private:
    ItemPlace() = default;
    int folder_ = -1;
    std::string path_;
    std::string name_;
    Facts item_;
    std::string volumeTop_;
};

} // namespace zelvane
