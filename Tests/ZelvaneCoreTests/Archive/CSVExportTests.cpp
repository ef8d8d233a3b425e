/*
 * Checks the CSV export by writing real files into temporary folders and comparing their bytes
 * with the expected text. The tests go from single fields to whole trees, then to exports large
 * enough to be written in several chunks, and last to failures part-way through. Expected rows are
 * spelled out in full, so a change to the header, the column order or the escaping shows up in
 * several tests at once.
 */
#include "ZelvaneCore/Archive/CSVExport.h"
#include "Fixtures/TempFolder.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;
using namespace std::string_literals;

namespace {

// The contents are read before the folder goes out of scope and is deleted. A failed write is
// recorded but doesn't stop the caller, which then compares whatever was written.
std::string exported(const FileNode& root) {
    TempFolder folder;
    EXPECT_TRUE(CSVExport::write(root, folder / "scan.csv").ok());
    return fileContents(folder / "scan.csv");
}

} // namespace

TEST(CSVExport, QuotesOnlyFieldsWithCommasQuotesOrLineBreaks) {
    // A quoted field doubles its inner quotes, so a lone quote becomes four. U+2027 and U+202A sit
    // just outside the two Unicode separators and catch a range that is too wide.
    const struct {
        std::string field, written;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"crlf\r\n", "\"crlf\r\n\""},
        {"vertical\vtab", "\"vertical\vtab\""},
        {"form\ffeed", "\"form\ffeed\""},
        {"next\u0085line", "\"next\u0085line\""},
        {"line\u2028separator", "\"line\u2028separator\""},
        {"paragraph\u2029separator", "\"paragraph\u2029separator\""},
        {"semi;colon", "semi;colon"},
        {"tab\there", "tab\there"},
        {"\u2027 and \u202a are no breaks", "\u2027 and \u202a are no breaks"},
        {"\u00c5ngstr\u00f6m", "\u00c5ngstr\u00f6m"},
    };
    for (const auto& c : cases) EXPECT_EQ(CSVExport::quote(c.field), c.written) << c.field;
}

TEST(CSVExport, OneRowPerRealFolderAndFileInPreOrder) {
    // Small files and hidden space get no row but still count in their parents: Users is 40 + 30 +
    // 20 = 90 bytes and 1 + 1 + 7 = 9 files, and the root is 90 + 500 = 590 bytes.
    auto tree = root("/", {folder("Users", {file("a,b.txt", 40), file("q\"uote", 30), smallFiles(20, 7)}),
                           FileNode::make("Hidden space", FileNode::Kind::hidden, 500, 0),
                           folder("tmp", {folder("empty")})});
    // Both values are set after the tree is built, so nothing rolls up again: /tmp stays at 0
    // bytes and the root at 9 files.
    tree->node("/tmp")->children[0]->size = -3; // a negative size keeps its sign, nothing else
    tree->node("/Users")->fileCount = 1234567;
    EXPECT_EQ(exported(*tree),
              "Path,Name,Kind,Size (bytes),Files\n"
              "/,/,folder,590,9\n"
              "/Users,Users,folder,90,1234567\n"
              "\"/Users/a,b.txt\",\"a,b.txt\",file,40,1\n"
              "\"/Users/q\"\"uote\",\"q\"\"uote\",file,30,1\n"
              "/tmp,tmp,folder,0,0\n"
              "/tmp/empty,empty,folder,-3,0\n");
}

TEST(CSVExport, PathsFollowTheBasePathAndNamesBecomeUtf8) {
    // These are single Latin-1 bytes, invalid as UTF-8, so each comes out as four plain characters
    // such as \xe9, in the path and the name alike.
    auto tree = root("/Volumes/Data", {folder("d\xe9j\xe0", {file("x", 1)})});
    EXPECT_EQ(exported(*tree),
              "Path,Name,Kind,Size (bytes),Files\n"
              "/Volumes/Data,Data,folder,1,1\n"
              "/Volumes/Data/d\\xe9j\\xe0,d\\xe9j\\xe0,folder,1,1\n"
              "/Volumes/Data/d\\xe9j\\xe0/x,x,file,1,1\n");

    // A tree without a base path has no paths to write, so only the header comes out.
    auto noBase = folder("loose", {file("x", 1)});
    EXPECT_EQ(exported(*noBase), "Path,Name,Kind,Size (bytes),Files\n");
}

// The window shows these names apart, so the export must too: a byte that is not part of a UTF-8
// character is written as its value, and a backslash doubled so that no name reads as another's
// escaped byte. Names in UTF-8 without a backslash are written as they are.
TEST(CSVExport, NamesThatDifferReadApart) {
    // Replacing bad bytes with U+FFFD would merge the first two pairs, and leaving backslashes
    // single would merge the third. The literal "a\xe9" "b" is split because the b would otherwise
    // be read as another hex digit. The bytes ed a0 80 encode a surrogate, which UTF-8 forbids, so
    // all three are escaped.
    const struct {
        std::string first, second;
        std::string firstWritten, secondWritten;
    } pairs[] = {
        {"sub\xe9", "sub\xe8", "sub\\xe9", "sub\\xe8"},
        {"sub\xe9", "sub\uFFFD", "sub\\xe9", "sub\uFFFD"},
        {"a\xe9" "b", "a\\xe9b", "a\\xe9b", "a\\\\xe9b"},
        {"a\\b", "a\\\\b", "a\\\\b", "a\\\\\\\\b"},
        {"caf\xc3\xa9", "caf\xc3", "caf\xc3\xa9", "caf\\xc3"},
        {"\xed\xa0\x80", "\uFFFD", "\\xed\\xa0\\x80", "\uFFFD"},
        {"x,\xff", "x,\\xff", "x,\\xff", "x,\\\\xff"},
    };
    // Escaping comes first and quoting second, separately for path and name: the comma in the last
    // pair puts quotes around the already escaped text.
    const auto row = [](const std::string& written) {
        return CSVExport::quote("/r/" + written) + "," + CSVExport::quote(written) + ",folder,0,0\n";
    };
    const std::string top = std::string(CSVExport::header) + "/r,r,folder,0,0\n";
    for (const auto& pair : pairs) {
        EXPECT_EQ(exported(*root("/r", {folder(pair.first)})), top + row(pair.firstWritten)) << pair.firstWritten;
        EXPECT_EQ(exported(*root("/r", {folder(pair.second)})), top + row(pair.secondWritten)) << pair.secondWritten;
        // Guards the table itself: two equal expectations would prove nothing.
        EXPECT_NE(pair.firstWritten, pair.secondWritten);
    }
}

TEST(CSVExport, WritesLargeExportsInChunksAndReportsFileErrors) {
    TempFolder folder;
    const auto big = wideRoot("/big", 50'000);
    {
        // The scope ends the writer before the file is read back.
        ChunkedFileWriter writer(folder / "big.csv");
        ASSERT_TRUE(CSVExport::write(*big, writer).ok());
        EXPECT_GT(writer.chunksWritten(), 1u);
    }
    std::ifstream in(folder / "big.csv");
    std::string line, last;
    std::size_t rows = 0;
    for (; std::getline(in, line); ++rows) last = line;
    // The header, the root and 50,000 files. The files are stored largest first, so the one-byte
    // file-1 is last.
    EXPECT_EQ(rows, 1u + 1u + 50'000u);
    EXPECT_EQ(last, "/big/file-1,file-1,file,1,1");

    {
        ChunkedFileWriter writer(folder / "small.csv");
        ASSERT_TRUE(CSVExport::write(*root("/s", {file("x", 1)}), writer).ok());
        EXPECT_EQ(writer.chunksWritten(), 1u);
    }
    EXPECT_EQ(CSVExport::write(*big, folder / "no/such/folder.csv").error, ENOENT);
    // /dev/full opens normally and then fails each write for lack of space, so this reaches the
    // write error rather than the open error above.
    EXPECT_EQ(CSVExport::write(*big, "/dev/full").error, ENOSPC);
}

namespace {

std::vector<std::string> entries(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename());
    // Directory order is unspecified, so the names are sorted to compare reliably.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// An export replaces the file as a whole, only once it is completely written: a disk that fills
// up on the way (played by a file size limit, in a child process) leaves the old file as it was
// and nothing new beside it.
TEST(CSVExport, AFailedExportLeavesTheFileItWouldReplaceAlone) {
    TempFolder folder;
    const std::string target = folder / "scan.csv";
    std::ofstream(target) << "the export of last week\n";
    ::chmod(target.c_str(), 0640);
    // A row takes up to 40 bytes, so the export comes to nearly 2 MB, far past the 100,000 byte
    // limit set below.
    const auto big = wideRoot("/big", 50'000);

    // The limit applies to the child alone, so the later exports in this process can still write.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which would kill the child. Ignored, it lets the
        // write fail with EFBIG instead, which is passed back as the exit status. Leaving through
        // _exit skips destructors, so the child doesn't delete the folder its parent still uses.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{100'000, 100'000};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(CSVExport::write(*big, target).error);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_EQ(fileContents(target), "the export of last week\n");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"scan.csv"});

    // Written whole, it takes the old file's place and keeps its permissions.
    ASSERT_TRUE(CSVExport::write(*root("/s", {file("x", 1)}), target).ok());
    EXPECT_EQ(fileContents(target), "Path,Name,Kind,Size (bytes),Files\n/s,s,folder,1,1\n/s/x,x,file,1,1\n");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"scan.csv"});
    struct stat facts {};
    ASSERT_EQ(::stat(target.c_str(), &facts), 0);
    // The mask drops the file type bits and keeps only the permissions.
    EXPECT_EQ(facts.st_mode & 07777, 0640u);

    // Through a symbolic link, the file it names is replaced and the link stays.
    ASSERT_EQ(::symlink("scan.csv", (folder / "latest.csv").c_str()), 0);
    ASSERT_TRUE(CSVExport::write(*root("/t", {}), folder / "latest.csv").ok());
    EXPECT_EQ(fileContents(target), "Path,Name,Kind,Size (bytes),Files\n/t,t,folder,0,0\n");
    // lstat looks at the link itself, where stat would follow it to the file.
    ASSERT_EQ(::lstat((folder / "latest.csv").c_str(), &facts), 0);
    EXPECT_TRUE(S_ISLNK(facts.st_mode));
}
