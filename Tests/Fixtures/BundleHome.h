// A temporary home folder for tests of apps and the Library: app bundles with XML or binary
// Info.plist files, and Library entries. Removed with everything in it when destroyed.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

namespace zelvane::fixtures {

class BundleHome {
public:
    enum class Format { xml, binary };
    // A value of an Info.plist key: a string, or a number where a string belongs.
    using Value = std::variant<std::string, long>;
    using Entries = std::initializer_list<std::pair<const char*, Value>>;

    BundleHome();
    ~BundleHome();
    BundleHome(const BundleHome&) = delete;
    BundleHome& operator=(const BundleHome&) = delete;

    const std::string& path() const { return path_; }
    std::string path(const std::string& relative) const { return path_ + "/" + relative; }
    std::string library() const { return path("Library"); }

    // Makes `relative` (e.g. "Applications/Notes.app") with an Info.plist holding `entries`;
    // returns its full path.
    std::string bundle(const std::string& relative, Entries entries, Format format = Format::xml) const;
    // Writes `bytes` as a file, making the folders above it.
    std::string file(const std::string& relative, const std::string& bytes = "") const;
    std::string folder(const std::string& relative) const;
    // An entry of a Library location folder (e.g. "Caches", "com.example.Gone").
    std::string libraryEntry(const std::string& location, const std::string& name, bool asFolder = false) const;

private:
    std::string path_;
};

} // namespace zelvane::fixtures
