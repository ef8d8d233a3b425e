// The two vocabularies every file carries (what kind of file, how old) and the rules that
// give a scanned file its kind from its name or from the folder it lies in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zelvane {

enum class FileCategory : std::uint8_t {
    apps, system, developer, caches, video, audio, images, documents, archives, other
};

enum class AgeBucket : std::uint8_t { month, year, threeYears, older };

inline constexpr std::array<FileCategory, 10> allFileCategories{
    FileCategory::apps,   FileCategory::system,    FileCategory::developer, FileCategory::caches,
    FileCategory::video,  FileCategory::audio,     FileCategory::images,    FileCategory::documents,
    FileCategory::archives, FileCategory::other};

inline constexpr std::array<AgeBucket, 4> allAgeBuckets{AgeBucket::month, AgeBucket::year,
                                                        AgeBucket::threeYears, AgeBucket::older};

std::string_view title(FileCategory category);
std::string_view title(AgeBucket age);

// Construction from a stored raw value; none for a value outside the enumeration.
std::optional<FileCategory> fileCategoryFromRaw(unsigned raw);
std::optional<AgeBucket> ageBucketFromRaw(unsigned raw);

namespace FileClassifier {

inline constexpr int cellCount = 40;

// Index of a category-by-age cell in every 40-cell byte matrix.
constexpr int cell(FileCategory category, AgeBucket age) {
    return static_cast<int>(category) * 4 + static_cast<int>(age);
}

FileCategory category(std::string_view forName);

// The category a folder hands down to everything below it, if it says anything.
std::optional<FileCategory> category(std::string_view forFolder, std::string_view parentPath);

// Age thresholds fixed at one moment, so one scan judges every file alike.
class Clock {
public:
    explicit Clock(double nowSecondsSince1970);
    AgeBucket age(std::int64_t modifiedSecondsSince1970) const;

private:
    std::int64_t month_;
    std::int64_t year_;
    std::int64_t threeYears_;
};

} // namespace FileClassifier

} // namespace zelvane
