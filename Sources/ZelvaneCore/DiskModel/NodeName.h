// A node's name. Its bytes follow the node in the same block, so a name costs its length and
// lives and goes with the node; the first few sit in what would be the node's padding. Reads
// like a string view, and turns into a string where one is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace zelvane {

class FileNode;

class NodeName {
public:
    // Bytes held inside the node itself; the rest run on past its end.
    static constexpr std::size_t inlineBytes = 12;
    // The longest name a node holds. A file system's names are far shorter (255 bytes here);
    // only a tree's root, named for the folder scanned, comes near a path's length.
    static constexpr std::size_t longest = (std::size_t{1} << 14) - 1;

    NodeName(const NodeName&) = delete;
    NodeName& operator=(const NodeName&) = delete;

    std::string_view view() const noexcept { return {data(), size_}; }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }

    // Ends with a zero byte, for the system's calls.
    const char* c_str() const noexcept { return data(); }
    const char* data() const noexcept { return static_cast<const char*>(first_); }
    std::size_t size() const noexcept { return size_; }
    std::size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    char operator[](std::size_t at) const noexcept { return data()[at]; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size_; }

    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }
    std::size_t find(std::string_view what, std::size_t from = 0) const noexcept { return view().find(what, from); }
    std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::size_t rfind(std::string_view what, std::size_t from = std::string_view::npos) const noexcept {
        return view().rfind(what, from);
    }
    std::size_t rfind(char c, std::size_t from = std::string_view::npos) const noexcept { return view().rfind(c, from); }
    std::string_view substr(std::size_t from, std::size_t count = std::string_view::npos) const {
        return view().substr(from, count);
    }
    int compare(std::string_view other) const noexcept { return view().compare(other); }

    friend bool operator==(const NodeName& a, const NodeName& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const NodeName& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const NodeName& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const NodeName& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const NodeName& a, const NodeName& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const NodeName& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const NodeName& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const NodeName& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(std::string a, const NodeName& b) { return std::move(a.append(b.view())); }
    friend std::string operator+(const char* a, const NodeName& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(std::string_view a, const NodeName& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const NodeName& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(const NodeName& a, const std::string& b) { return a.str().append(b); }
    friend std::string operator+(const NodeName& a, const char* b) { return a.str().append(b); }
    friend std::string operator+(const NodeName& a, char b) { return a.str() + b; }
    friend std::string operator+(char a, const NodeName& b) { return std::string(1, a).append(b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const NodeName& name) { return out << name.view(); }

private:
    friend class FileNode;
    NodeName() noexcept {}

    std::uint16_t size_ : 14 = 0;
    // The node's, kept here where they cost no room: its block came from a scan's own memory;
    // it has a base path or a breakdown in the table of extras.
    std::uint16_t pooled_ : 1 = 0;
    std::uint16_t extras_ : 1 = 0;
    char first_[inlineBytes];
};

} // namespace zelvane

template <> struct std::hash<zelvane::NodeName> {
    std::size_t operator()(const zelvane::NodeName& name) const noexcept { return std::hash<std::string_view>{}(name); }
};
