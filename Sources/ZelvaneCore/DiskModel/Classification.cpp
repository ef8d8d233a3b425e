// Classification tables, built once; scanning threads may reach them first at the same time,
// which function-local statics make safe.
#include "ZelvaneCore/DiskModel/Classification.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace zelvane {

// Indexed by the enumeration's value, so the titles must keep the declaration order of
// `FileCategory`.
std::string_view title(FileCategory category) {
    static constexpr std::array<std::string_view, 10> titles{
        "Apps", "System", "Developer", "Caches", "Video", "Audio", "Images", "Documents", "Archives", "Other"};
    return titles[static_cast<std::size_t>(category)];
}

// Also in declaration order: `threeYears` is the bucket from one to three years, `older` the one
// beyond.
std::string_view title(AgeBucket age) {
    static constexpr std::array<std::string_view, 4> titles{"Past month", "Past year", "1\u20133 years",
                                                            "Over 3 years"};
    return titles[static_cast<std::size_t>(age)];
}

// `raw` is unsigned, so the upper bound alone is enough: 0 to 9 give a category, 10 and up none.
std::optional<FileCategory> fileCategoryFromRaw(unsigned raw) {
    if (raw >= allFileCategories.size()) return std::nullopt;
    return static_cast<FileCategory>(raw);
}

std::optional<AgeBucket> ageBucketFromRaw(unsigned raw) {
    if (raw >= allAgeBuckets.size()) return std::nullopt;
    return static_cast<AgeBucket>(raw);
}

namespace FileClassifier {
namespace {

// The length of "sparsebundle", the longest extension in the table. A longer entry added there
// would never be found unless this grows too.
constexpr std::size_t longestExtension = 12;

// Maps an extension, lower case and without its dot, to its category. New entries must be lower
// case, since `category` lowers a name's extension before looking it up.
const std::unordered_map<std::string, FileCategory>& extensions() {
    static const std::unordered_map<std::string, FileCategory> table = [] {
        const std::pair<FileCategory, std::string_view> rows[] = {
            {FileCategory::video, "mp4 mov m4v mkv avi wmv flv webm mpg mpeg m2ts mts 3gp prores braw r3d"},
            {FileCategory::audio, "mp3 m4a aac wav aiff aif flac ogg opus wma caf mid midi band logicx"},
            {FileCategory::images, "jpg jpeg png gif heic heif tiff tif bmp webp raw cr2 cr3 nef arw dng orf rw2 "
                                   "psd psb ai svg ico icns sketch fig xcf"},
            {FileCategory::documents, "pdf doc docx xls xlsx ppt pptx pages numbers key txt rtf md csv epub mobi "
                                      "odt ods odp tex json xml html htm"},
            {FileCategory::archives, "zip rar 7z tar gz tgz bz2 xz zst dmg iso pkg sparseimage sparsebundle jar "
                                     "war xip cab deb rpm img"},
            {FileCategory::developer, "swift c h m mm cpp cc hpp rs go py rb js ts tsx jsx java kt cs php sh o a "
                                      "dylib so class pyc wasm xcarchive dsym ipa apk"},
        };
        std::unordered_map<std::string, FileCategory> map;
        for (const auto& [category, list] : rows) {
            std::size_t start = 0;
            while (start < list.size()) {
                std::size_t end = list.find(' ', start);
                if (end == std::string_view::npos) end = list.size();
                // An empty piece, as from two spaces in a row, is skipped. `emplace` keeps the
                // first row's category should an extension be listed twice.
                if (end > start) map.emplace(std::string(list.substr(start, end - start)), category);
                start = end + 1;
            }
        }
        return map;
    }();
    return table;
}

using NameSet = std::unordered_set<std::string_view>;

// These names count only directly below "/", which `category` checks; elsewhere a folder called
// "Library" or "bin" says nothing. The set holds views, so its entries must be literals or
// otherwise outlive it.
const NameSet& systemFolders() {
    static const NameSet set{"System", "usr", "bin", "sbin", "private", "Library"};
    return set;
}

// Matched whole and by exact case at any depth, unlike the system folders.
const NameSet& developerFolders() {
    static const NameSet set{"node_modules", ".git",          "DerivedData", ".build",       "Pods",    ".gradle",
                             "__pycache__",  ".venv",         "venv",        ".npm",         ".cargo",  ".rustup",
                             ".cocoapods",   "CoreSimulator", "site-packages", ".pnpm-store", ".yarn"};
    return set;
}

const NameSet& cacheFolders() {
    static const NameSet set{"Caches", "Cache", ".cache", "Logs"};
    return set;
}

constexpr std::array<std::string_view, 7> bundleSuffixes{".app",  ".framework", ".bundle", ".plugin",
                                                         ".appex", ".kext",     ".xpc"};

} // namespace

// Judges by the last extension alone: "backup.tar.gz" looks up "gz" and is an archive, "Photo.JPG"
// becomes "jpg" and is an image. No dot, a leading dot only (".zshrc"), a trailing dot or an
// unlisted extension gives `other`.
FileCategory category(std::string_view forName) {
    const std::size_t dot = forName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return FileCategory::other;
    const std::string_view extension = forName.substr(dot + 1);
    // The length check also keeps the copy below within its fixed buffer.
    if (extension.empty() || extension.size() > longestExtension) return FileCategory::other;
    char lowered[longestExtension];
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        // Lowers ASCII letters only, independent of the locale; other bytes pass unchanged.
        lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const auto& table = extensions();
    const auto hit = table.find(std::string(lowered, extension.size()));
    return hit == table.end() ? FileCategory::other : hit->second;
}

// The scanner asks this only while no folder above has given a category, so the outermost match
// decides: "Caches" inside "Tool.app" stays with the apps. None leaves each file to be judged by
// its own name.
std::optional<FileCategory> category(std::string_view forFolder, std::string_view parentPath) {
    if (parentPath == "/" && systemFolders().contains(forFolder)) return FileCategory::system;
    if (developerFolders().contains(forFolder)) return FileCategory::developer;
    if (cacheFolders().contains(forFolder)) return FileCategory::caches;
    // Five characters is the shortest name with something before ".app" or ".xpc", as in "a.app".
    if (forFolder.size() < 5) return std::nullopt;
    for (const std::string_view suffix : bundleSuffixes) {
        if (forFolder.ends_with(suffix)) return FileCategory::apps;
    }
    return std::nullopt;
}

// The limits are 30, 365 and 3 × 365 days of 86,400 seconds before now, not calendar months or
// years. For 1,700,000,000.9 the fraction is dropped and the month begins at 1,697,408,000.
Clock::Clock(double nowSecondsSince1970) {
    const auto now = static_cast<std::int64_t>(std::trunc(nowSecondsSince1970));
    month_ = now - 2'592'000;
    year_ = now - 31'536'000;
    threeYears_ = now - 94'608'000;
}

// Tests the newest limit first, so each later test need only check its lower end. Limits are
// inclusive: a file exactly 30 days old is still `month`, one second older is `year`. A time in
// the future counts as `month`.
AgeBucket Clock::age(std::int64_t modified) const {
    if (modified >= month_) return AgeBucket::month;
    if (modified >= year_) return AgeBucket::year;
    if (modified >= threeYears_) return AgeBucket::threeYears;
    return AgeBucket::older;
}

} // namespace FileClassifier
} // namespace zelvane
