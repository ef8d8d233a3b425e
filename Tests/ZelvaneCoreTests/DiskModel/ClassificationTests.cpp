/*
 * Pins the exact answers of the classification functions; each test but the last walks a table of
 * inputs and expected results. A file is classed by its name, a folder by its name and its
 * parent's path, and an age by comparing a timestamp with a fixed clock. Category and age then
 * meet in one cell number, checked at the end, so the order of the enum values matters as much as
 * the matching rules. The tests share no state and can run in any order.
 */
#include "ZelvaneCore/DiskModel/Classification.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelvane;

// The one-argument form looks at the file name alone and ignores letter case in the extension.
// Missing, unknown and overlong extensions give `other` rather than an empty result, so a caller
// needs no extra branch.
TEST(Classification, CategoryFromFileName) {
    const struct {
        std::string name;
        FileCategory expected;
    } cases[] = {
        {"README", FileCategory::other},          // no dot
        {".gitignore", FileCategory::other},      // dot first
        {"name.", FileCategory::other},           // empty extension
        {"photo.JPG", FileCategory::images},
        {"Clip.MOV", FileCategory::video},
        {"song.flac", FileCategory::audio},
        {"report.pdf", FileCategory::documents},
        {"backup.tar.gz", FileCategory::archives}, // last extension decides
        {"disk.sparsebundle", FileCategory::archives}, // 12 bytes: still looked up
        {"x.abcdefghijklm", FileCategory::other},  // 13 bytes: too long
        {"c.H", FileCategory::developer},
        {"main.swift", FileCategory::developer},
        {"Makefile.unknown", FileCategory::other},
        {"caf\xc3\xa9.\xc3\xa9", FileCategory::other}, // a non-ASCII extension matches nothing
    };
    for (const auto& c : cases) EXPECT_EQ(FileClassifier::category(c.name), c.expected) << c.name;
}

// Each extension is tried in lower and upper case, so one that is dropped or moved to another
// category fails here by name. The count guards the table itself: without the space after "icns"
// the two joined literals would yield "icnssketch", and that row would have 26 entries instead of
// 27.
TEST(Classification, EveryExtensionRowMapsToItsCategory) {
    const struct {
        const char* extensions;
        FileCategory expected;
        int count;
    } rows[] = {
        {"mp4 mov m4v mkv avi wmv flv webm mpg mpeg m2ts mts 3gp prores braw r3d", FileCategory::video, 16},
        {"mp3 m4a aac wav aiff aif flac ogg opus wma caf mid midi band logicx", FileCategory::audio, 15},
        {"jpg jpeg png gif heic heif tiff tif bmp webp raw cr2 cr3 nef arw dng orf rw2 psd psb ai svg ico icns "
         "sketch fig xcf",
         FileCategory::images, 27},
        {"pdf doc docx xls xlsx ppt pptx pages numbers key txt rtf md csv epub mobi odt ods odp tex json xml html htm",
         FileCategory::documents, 24},
        {"zip rar 7z tar gz tgz bz2 xz zst dmg iso pkg sparseimage sparsebundle jar war xip cab deb rpm img",
         FileCategory::archives, 21},
        {"swift c h m mm cpp cc hpp rs go py rb js ts tsx jsx java kt cs php sh o a dylib so class pyc wasm "
         "xcarchive dsym ipa apk",
         FileCategory::developer, 32},
    };
    for (const auto& row : rows) {
        int seen = 0;
        std::string list = row.extensions;
        std::size_t start = 0;
        // Splits at single spaces. For "mp3 m4a" the first pass takes bytes 0 to 2 and moves start
        // to 4; the second finds no space, takes the rest and sets start to 8, past the size of 7,
        // which ends the loop.
        while (start < list.size()) {
            std::size_t end = list.find(' ', start);
            if (end == std::string::npos) end = list.size();
            const std::string extension = list.substr(start, end - start);
            EXPECT_EQ(FileClassifier::category("file." + extension), row.expected) << extension;
            std::string upper = extension;
            // toupper is undefined for negative values other than EOF, and a plain char may be
            // signed, hence the cast on the way in.
            for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(FileClassifier::category("FILE." + upper), row.expected) << upper;
            ++seen;
            start = end + 1;
        }
        EXPECT_EQ(seen, row.count);
    }
}

// The two-argument form answers for a folder: a category for the files below it, or nullopt when
// the folder decides nothing. System and Library count directly under "/" and not under a home
// folder, while node_modules matches under both parents tried.
TEST(Classification, CategoryAFolderHandsDown) {
    const struct {
        std::string name;
        std::string parentPath;
        std::optional<FileCategory> expected;
    } cases[] = {
        {"System", "/", FileCategory::system},
        {"System", "/Users/a", std::nullopt},
        {"usr", "/", FileCategory::system},
        {"Library", "/", FileCategory::system},
        {"Library", "/Users/a", std::nullopt},
        {"node_modules", "/Users/a/p", FileCategory::developer},
        {"node_modules", "/", FileCategory::developer},
        {".git", "/x", FileCategory::developer},
        {"site-packages", "/x", FileCategory::developer},
        {"Logs", "/x", FileCategory::caches},
        {".cache", "/home/al", FileCategory::caches},
        {"Caches", "/", FileCategory::caches},
        {"Mail.app", "/Applications", FileCategory::apps},
        {"Foo.framework", "/x", FileCategory::apps},
        {"Some.xpc", "/x", FileCategory::apps},
        {".app", "/x", std::nullopt},    // 4 bytes: too short for a bundle
        {"Mail.APP", "/x", std::nullopt}, // suffixes are case-sensitive
        {"Documents", "/x", std::nullopt},
        {"logs", "/x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileClassifier::category(c.name, c.parentPath), c.expected) << c.name << " in " << c.parentPath;
    }
}

TEST(Classification, ClockBoundariesBelongToTheNewerBucket) {
    // With the fraction kept, a file changed at whole - 2'592'000 would be 2'592'000.75 seconds
    // old and slip into `year`; cut off, it sits exactly on the limit and stays in `month`.
    const double now = 1'700'000'000.75; // fractions are cut off
    const FileClassifier::Clock clock(now);
    const std::int64_t whole = 1'700'000'000;
    // The limits are 30, 365 and 3 × 365 days of 86'400 seconds, each tried at the last second
    // inside and the first one outside. A time in the future gives a negative age and still lands
    // in `month`.
    const struct {
        std::int64_t modified;
        AgeBucket expected;
    } cases[] = {
        {whole + 1000, AgeBucket::month}, // the future
        {whole, AgeBucket::month},
        {whole - 2'592'000, AgeBucket::month},
        {whole - 2'592'001, AgeBucket::year},
        {whole - 31'536'000, AgeBucket::year},
        {whole - 31'536'001, AgeBucket::threeYears},
        {whole - 94'608'000, AgeBucket::threeYears},
        {whole - 94'608'001, AgeBucket::older},
        {0, AgeBucket::older},
    };
    for (const auto& c : cases) EXPECT_EQ(clock.age(c.modified), c.expected) << c.modified;
}

TEST(Classification, TitlesRawValuesAndCells) {
    EXPECT_EQ(title(FileCategory::apps), "Apps");
    EXPECT_EQ(title(FileCategory::other), "Other");
    EXPECT_EQ(title(AgeBucket::threeYears), "1\u20133 years");
    EXPECT_EQ(title(AgeBucket::older), "Over 3 years");
    // Raw values run from 0 to 9 for categories and from 0 to 3 for ages; the first number past
    // each range gives nullopt instead of an invalid enum value.
    EXPECT_EQ(fileCategoryFromRaw(9), FileCategory::other);
    EXPECT_EQ(fileCategoryFromRaw(10), std::nullopt);
    EXPECT_EQ(ageBucketFromRaw(3), AgeBucket::older);
    EXPECT_EQ(ageBucketFromRaw(4), std::nullopt);
    // A cell is category × 4 + age, which numbers the 40 pairs from 0 to 39: `other` is 9 and
    // `older` is 3, so 9 × 4 + 3 = 39. Reordering either enum would shift these numbers.
    EXPECT_EQ(FileClassifier::cell(FileCategory::apps, AgeBucket::month), 0);
    EXPECT_EQ(FileClassifier::cell(FileCategory::video, AgeBucket::year), 17);
    EXPECT_EQ(FileClassifier::cell(FileCategory::other, AgeBucket::older), 39);
}
