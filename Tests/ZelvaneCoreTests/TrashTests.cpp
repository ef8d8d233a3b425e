/*
 * Moves real files and folders into a trash inside a temporary folder and checks both halves of
 * the result: the item under files and its record under info. The failing cases check that ok is
 * false and, where an item exists, that it is still in place. The path encoding used in the
 * records is also tested by itself.
 */
#include "ZelvaneCore/Platform/Trash.h"
#include "Fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace zelvane;
namespace fs = std::filesystem;

namespace {
// Makes the parent folders first, since ofstream creates only the file. The stream is a temporary,
// closed at the end of the statement, so the text is written before the item is moved.
void touch(const std::string& path, const std::string& text = "x") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}
} // namespace

TEST(Trash, MovesItemsWithTheirRecords) {
    const fixtures::TempFolder temp;
    const std::string trash = temp / "data/Trash";
    const std::string file = temp / "home/report 2024.txt";
    const std::string folder = temp / "home/project";
    touch(file, "hello");
    touch(folder + "/src/main.c");
    const double when = 1'700'000'000;

    const auto first = Trash::move(file, trash, when);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.trashedPath, trash + "/files/report 2024.txt");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fixtures::fileContents(first.trashedPath), "hello");
    const std::string record = fixtures::fileContents(trash + "/info/report 2024.txt.trashinfo");
    // 13 characters for "[Trash Info]" with its line break and 5 for "Path=": the header has to
    // come first, with the path right after it.
    EXPECT_EQ(record.substr(0, 13 + 5), "[Trash Info]\nPath=");
    EXPECT_NE(record.find("Path=" + Trash::encodedPath(file) + "\n"), std::string::npos);
    // The check before this one uses encodedPath itself, so it would also pass if nothing were
    // encoded; the space in the file name must really show as %20.
    EXPECT_NE(record.find("%20"), std::string::npos);
    // The time given is 22:13 UTC on 14 November 2023. The day is cut after its first digit
    // because local time may make it the 14th or the 15th.
    EXPECT_NE(record.find("\nDeletionDate=2023-11-1"), std::string::npos);

    const auto whole = Trash::move(folder, trash, when);
    ASSERT_TRUE(whole.ok);
    EXPECT_TRUE(fs::exists(trash + "/files/project/src/main.c"));

    // The same name again gets a name of its own; its record says where it came from.
    touch(file, "second");
    const auto again = Trash::move(file, trash, when);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.trashedPath, trash + "/files/report 2024.txt.2");
    EXPECT_TRUE(fs::exists(trash + "/info/report 2024.txt.2.trashinfo"));
    EXPECT_EQ(fixtures::fileContents(first.trashedPath), "hello");
}

TEST(Trash, ATrashThatCannotBeMadeLeavesTheItemWhereItWas) {
    const fixtures::TempFolder temp;
    const std::string blocked = temp / "data/Trash";
    // A plain file stands where the trash folder should be, so no folder can be made beneath it.
    touch(blocked, "not a folder");
    const std::string file = temp / "home/keep.txt";
    touch(file, "still here");
    const auto result = Trash::move(file, blocked, 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(fixtures::fileContents(file), "still here");

    const auto missing = Trash::move(temp / "home/never", temp / "data2/Trash", 0);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(Trash::move("relative/path", temp / "data2/Trash", 0).ok);
}

TEST(Trash, EncodesEveryByteButThePlainOnes) {
    EXPECT_EQ(Trash::encodedPath("/a b/c%d"), "/a%20b/c%25d");
    // Encoding goes byte by byte, so a name that is not valid UTF-8 keeps its exact bytes, and a
    // line break becomes %0A instead of splitting the record's line.
    EXPECT_EQ(Trash::encodedPath("/r\xe9sum\xe9\n"), "/r%E9sum%E9%0A");
    EXPECT_EQ(Trash::encodedPath("/A-z_0.9~"), "/A-z_0.9~");
}
