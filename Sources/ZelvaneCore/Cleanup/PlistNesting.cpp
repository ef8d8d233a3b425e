// Both checks run in time and memory linear in the file, with no recursion of their own.
#include "ZelvaneCore/Cleanup/PlistNesting.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace zelvane::PlistNesting {
namespace {

// Refuses property lists that nest too deep or expand too far. The leading bytes choose the check:
// opening tags are counted in XML, while a binary list has its object table followed from the
// root. A binary list must be opened with success before its objects are read, because opening
// sets the sizes and positions that the reading relies on. The walk enters each reachable object
// once, adds up expanded sizes from the leaves upward, and stops at the first object that breaks a
// bound.
std::size_t occurrences(std::string_view text, std::string_view word) {
    std::size_t count = 0;
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

bool xmlIsAcceptable(std::string_view text) {
    // The words lack the closing bracket so that tags with attributes and empty ones such as
    // "<array/>" count too.
    return occurrences(text, "<array") + occurrences(text, "<dict") <= maximumDepth;
}

class BinaryList {
public:
    static constexpr std::size_t trailerSize = 32;

    explicit BinaryList(std::string_view bytes) : bytes_(bytes) {}

    // Reads the trailer; false when it describes objects the file cannot hold.
    bool open() {
        if (bytes_.size() < 8 + trailerSize) return false;
        const std::size_t trailer = bytes_.size() - trailerSize;
        // Bytes 6 and 7 of the trailer give the widths of a table entry and of a reference; the
        // object count, the root's index and the table's position follow as eight-byte numbers.
        offsetSize_ = std::uint8_t(bytes_[trailer + 6]);
        refSize_ = std::uint8_t(bytes_[trailer + 7]);
        const auto count = number(trailer + 8, 8), root = number(trailer + 16, 8), table = number(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || !count || !root || !table) return false;
        // Testing the table's position first keeps the subtraction from wrapping, and dividing
        // avoids a product that could overflow. With the trailer at 100, the table at 90 and
        // entries of 2 bytes, at most 5 objects fit.
        if (*count == 0 || *root >= *count || *table > trailer || *count > (trailer - *table) / offsetSize_) return false;
        count_ = std::size_t(*count);
        root_ = std::size_t(*root);
        table_ = std::size_t(*table);
        return true;
    }

    std::size_t count() const { return count_; }
    std::size_t root() const { return root_; }

    struct Object {
        std::size_t refsAt = 0;
        std::size_t refs = 0; // 0 for anything that is not a container
    };

    std::optional<Object> object(std::size_t index) const {
        // The index must be below count(), which open() ensures for the root and ref() for every
        // other object.
        const auto offset = number(table_ + index * offsetSize_, offsetSize_);
        if (!offset || *offset >= table_) return std::nullopt;
        std::size_t at = std::size_t(*offset);
        const auto marker = std::uint8_t(bytes_[at++]);
        const unsigned type = marker & 0xF0;
        // Only arrays, sets and dictionaries refer to other objects; everything else is a leaf,
        // whose content is not looked at.
        if (type != 0xA0 && type != 0xC0 && type != 0xD0) return Object{};
        std::uint64_t length = marker & 0x0F;
        // Fifteen in the low bits means that the length follows as an integer object, whose own
        // low bits give its width as a power of two. The bytes 0x11 0x01 0x00 make a width of 2
        // and a length of 256.
        if (length == 0x0F) {
            if (at >= table_ || (std::uint8_t(bytes_[at]) & 0xF0) != 0x10) return std::nullopt;
            const std::size_t width = std::size_t(1) << (std::uint8_t(bytes_[at]) & 0x0F);
            const auto value = width <= 8 ? number(at + 1, width) : std::nullopt;
            if (!value) return std::nullopt;
            length = *value;
            at += 1 + width;
        }
        // A dictionary holds a key and a value reference for each pair, so 3 pairs make 6
        // references.
        const std::uint64_t perItem = type == 0xD0 ? 2 : 1;
        if (at > table_ || length > (table_ - at) / refSize_ / perItem) return std::nullopt;
        return Object{at, std::size_t(length * perItem)};
    }

    std::optional<std::size_t> ref(const Object& object, std::size_t which) const {
        const auto index = number(object.refsAt + which * refSize_, refSize_);
        if (!index || *index >= count_) return std::nullopt;
        return std::size_t(*index);
    }

private:
    std::optional<std::uint64_t> number(std::size_t at, std::size_t width) const {
        if (at > bytes_.size() || width > bytes_.size() - at) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = value << 8 | std::uint8_t(bytes_[at + i]);
        return value;
    }

    std::string_view bytes_;
    std::uint8_t offsetSize_ = 0, refSize_ = 0;
    std::size_t count_ = 0, root_ = 0, table_ = 0;
};

// Walks the objects from the root once each, depth first with a stack of its own, adding up
// how many items the library's copy of every branch will hold.
bool binaryIsAcceptable(std::string_view bytes) {
    BinaryList list(bytes);
    if (!list.open()) return false;
    const std::size_t itemLimit = bytes.size();
    enum : std::uint8_t { unseen, open, done };
    std::vector<std::uint8_t> state(list.count(), unseen);
    std::vector<std::size_t> items(list.count(), 0);
    struct Frame {
        std::size_t index;
        BinaryList::Object object;
        std::size_t next = 0;
    };
    std::vector<Frame> path;

    auto enter = [&](std::size_t index) {
        const auto object = list.object(index);
        if (!object) return false;
        state[index] = open;
        items[index] = 1;
        path.push_back({index, *object});
        return path.size() <= maximumDepth;
    };
    if (!enter(list.root())) return false;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.object.refs) {
            const std::size_t finished = frame.index;
            state[finished] = done;
            path.pop_back();
            if (!path.empty()) {
                std::size_t& parent = items[path.back().index];
                // Comparing with the room left, before adding, keeps the sum from overflowing.
                // With a limit of 100 and a parent at 60, a child of 41 is refused.
                if (items[finished] > itemLimit - std::min(parent, itemLimit)) return false;
                parent += items[finished];
            }
            continue;
        }
        const auto child = list.ref(frame.object, frame.next++);
        // An open object is on the current path, so a reference to it closes a cycle.
        if (!child || state[*child] == open) return false;
        if (state[*child] == unseen) {
            // Entering may move the stack's storage, so `frame` must not be used after this call;
            // the loop fetches it anew.
            if (!enter(*child)) return false;
            continue;
        }
        // A finished child is not walked again, but its total is added again, because the
        // expansion copies it. Arrays that each name the next one twice thus grow as 1, 3, 7, 15
        // and soon meet the limit.
        std::size_t& parent = items[frame.index];
        if (items[*child] > itemLimit - std::min(parent, itemLimit)) return false;
        parent += items[*child];
    }
    return true;
}

} // namespace

bool isAcceptable(std::string_view bytes) {
    if (bytes.starts_with("bplist")) return binaryIsAcceptable(bytes);
    // Whatever does not begin with the binary mark is judged by its tags; empty input passes.
    return xmlIsAcceptable(bytes);
}

} // namespace zelvane::PlistNesting
