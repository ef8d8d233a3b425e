/*
 * Checks the CSV export of a scanned tree: which nodes get a row, how fields are quoted, how names
 * are turned into valid UTF-8, and how large files and write errors are handled. The helper
 * exported writes a tree into a temporary folder and returns the file's text, which is compared
 * with the full expected output. The last test covers the Utf8 functions on their own.
 */
#include "ZelvaneCore/CSVExport.h"
#include "ZelvaneCore/Utf8.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace zelvane;
using namespace zelvane::fixtures;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zelvane-csv-XXXXXX").string();
        // mkdtemp writes the final name over the six X's in the buffer it is given, so pattern has
        // to be a string that can be changed.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string exported(const FileNode& root) {
    TempFolder folder;
    EXPECT_TRUE(CSVExport::write(root, folder / "scan.csv").ok());
    std::ifstream in(folder / "scan.csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(CSVExport, QuotesOnlyFieldsWithCommasQuotesOrLineBreaks) {
    // Quoting doubles the inner quotes and adds a pair outside, so a lone quote becomes four. Some
    // plain cases lie next to a line break in their encoding: U+2027 and U+202A enclose U+2028 and
    // U+2029, and U+00C5 (C3 85) ends in the same byte as U+0085 (C2 85), so a test on single
    // bytes would quote too much.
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
    auto tree = root("/", {folder("Users", {file("a,b.txt", 40), file("q\"uote", 30), smallFiles(20, 7)}),
                           FileNode::make("Hidden space", FileNode::Kind::hidden, 500, 0),
                           folder("tmp", {folder("empty")})});
    tree->node("/tmp")->children[0]->size = -3; // a negative size keeps its sign, nothing else
    // Set after building, so the root's row keeps its totals: 40 + 30 + 20 + 500 = 590 bytes and 1
    // + 1 + 7 = 9 files. The small files and the hidden node count there although they get no row.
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
    auto tree = root("/Volumes/Data", {folder("d\xe9j\xe0", {file("x", 1)})});
    EXPECT_EQ(exported(*tree),
              "Path,Name,Kind,Size (bytes),Files\n"
              "/Volumes/Data,Data,folder,1,1\n"
              "/Volumes/Data/d\uFFFDj\uFFFD,d\uFFFDj\uFFFD,folder,1,1\n"
              "/Volumes/Data/d\uFFFDj\uFFFD/x,x,file,1,1\n");

    // Without a base path no node has a full path to write, so the header is all that is expected.
    auto noBase = folder("loose", {file("x", 1)});
    EXPECT_EQ(exported(*noBase), "Path,Name,Kind,Size (bytes),Files\n");
}

TEST(CSVExport, WritesLargeExportsInChunksAndReportsFileErrors) {
    TempFolder folder;
    auto big = root("/big");
    // Counting down puts the children in order of falling size, so file-1 has to be the last row.
    for (int i = 50'000; i > 0; --i) { // stored directly: adopting one by one would take long
        auto child = file("file-" + std::to_string(i), i);
        child->parent = big;
        big->children.push_back(child);
    }
    {
        ChunkedFileWriter writer(folder / "big.csv");
        ASSERT_TRUE(CSVExport::write(*big, writer).ok());
        EXPECT_GT(writer.chunksWritten(), 1u);
    }
    std::ifstream in(folder / "big.csv");
    std::string line, last;
    std::size_t rows = 0;
    for (; std::getline(in, line); ++rows) last = line;
    // The header, the root's row and one row for each file.
    EXPECT_EQ(rows, 1u + 1u + 50'000u);
    EXPECT_EQ(last, "/big/file-1,file-1,file,1,1");

    {
        ChunkedFileWriter writer(folder / "small.csv");
        ASSERT_TRUE(CSVExport::write(*root("/s", {file("x", 1)}), writer).ok());
        EXPECT_EQ(writer.chunksWritten(), 1u);
    }
    EXPECT_EQ(CSVExport::write(*big, folder / "no/such/folder.csv").error, ENOENT);
    EXPECT_EQ(CSVExport::write(*big, "/dev/full").error, ENOSPC);
}

TEST(Utf8, ReplacesEachIllFormedSubpartOnce) {
    // After E2 the byte 82 is a valid continuation, so the pair is replaced as one; after ED only
    // 80 to 9F may follow, so ED A0 80 gives three replacements. The literal before A is split
    // because A is a hex digit and would be taken into the escape.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"caf\u00e9 \U0001F600", "caf\u00e9 \U0001F600"},
        {"\xff", "\uFFFD"},
        {"a\x80z", "a\uFFFDz"},
        {"\xe2\x82" "A", "\uFFFD" "A"},              // a cut-short sequence is one subpart
        {"\xf0\x9f\x98", "\uFFFD"},                   // also at the very end
        {"\xc0\xaf", "\uFFFD\uFFFD"},                 // overlong: the lead is never valid
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},       // a surrogate
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xe9t\xe9", "\uFFFDt\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8::repaired(c.bytes), c.text) << c.bytes;
        // A text counts as valid exactly when repairing it changes nothing, which holds both
        // functions to the same rules.
        EXPECT_EQ(Utf8::isValid(c.bytes), c.bytes == c.text) << c.bytes;
    }
}
