/*
 * Makes a uniquely named directory under the system's temporary folder, fills it on request and
 * deletes the whole tree at the end. Bundles and Library entries go through file() and folder(),
 * which create missing parents, so calls can come in any order. Property lists are built and
 * serialised with libplist, whose C objects are released by hand.
 */
#include "Fixtures/BundleHome.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zelvane::fixtures {

namespace fs = std::filesystem;

BundleHome::BundleHome() {
    // mkdtemp replaces the six X's inside this string, so the buffer must be writable and path_ is
    // taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "zelvane-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary home");
    path_ = pattern;
}

BundleHome::~BundleHome() {
    // With an error code, file-system failures are not thrown; an exception leaving a destructor
    // would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string BundleHome::file(const std::string& relative, const std::string& bytes) const {
    fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << bytes;
    return target.string();
}

std::string BundleHome::folder(const std::string& relative) const {
    fs::create_directories(path(relative));
    return path(relative);
}

std::string BundleHome::bundle(const std::string& relative, Entries entries, Format format) const {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries) {
        // The dictionary takes ownership of each item, so the one plist_free(dict) below releases
        // them too.
        if (const auto* text = std::get_if<std::string>(&value)) plist_dict_set_item(dict, key, plist_new_string(text->c_str()));
        else plist_dict_set_item(dict, key, plist_new_uint(std::uint64_t(std::get<long>(value))));
    }
    char* data = nullptr;
    std::uint32_t length = 0;
    if (format == Format::xml) plist_to_xml(dict, &data, &length);
    else plist_to_bin(dict, &data, &length);
    // The length is passed along because a binary property list may contain zero bytes.
    file(relative + "/Contents/Info.plist", std::string(data, length));
    if (format == Format::xml) plist_to_xml_free(data);
    else plist_to_bin_free(data);
    plist_free(dict);
    return path(relative);
}

std::string BundleHome::libraryEntry(const std::string& location, const std::string& name, bool asFolder) const {
    std::string relative = "Library/" + location + "/" + name;
    return asFolder ? folder(relative) : file(relative);
}

} // namespace zelvane::fixtures
