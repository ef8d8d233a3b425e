// What a removal takes off the disk with a set of items, counted as a removal counts what it
// frees: the allocated bytes of each file whose every name goes. A file whose other names stay
// elsewhere keeps its storage there and counts nothing; one whose names all go counts once.
// Items are looked at as a removal reaches them: from "/" without following a symbolic link
// (an item that is a link is the link), and never into another file system or a folder
// mounted again inside them.
#pragma once

#include "ZelvaneCore/Platform/ItemPlace.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelvane {

class StorageTally {
public:
    // The files of the item at `path` as they are now; none when it cannot be reached.
    static StorageTally of(const std::string& path);

    // Takes in the files of `other`; names of one file met in both add up.
    void add(const StorageTally& other);
    // The bytes of the files all of whose names were met.
    std::int64_t bytes() const;

private:
    struct SeveralNames {
        std::int64_t allocated = 0;
        std::uint64_t links = 0;
        std::uint64_t met = 0;
    };
    // One file as a look at one of its names saw it.
    void met(const ItemPlace::Facts& file);
    // Counts the files of the open `folder` of the item `top`; gives its folders to enter.
    std::vector<std::pair<std::string, ItemPlace::Identity>> list(int folder, const ItemPlace::Facts& top,
                                                                  std::vector<std::byte>& buffer);
    // Counts everything in the item's open folder `top`, and closes it.
    void walk(int top, const ItemPlace::Facts& item);

    std::int64_t namedOnce_ = 0;
    std::map<std::pair<std::uint64_t, std::uint64_t>, SeveralNames> severalNames_;
};

} // namespace zelvane
