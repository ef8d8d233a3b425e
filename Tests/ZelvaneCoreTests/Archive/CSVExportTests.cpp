#include "ZelvaneCore/Archive/CSVExport.h"
#include "Fixtures/TempFolder.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zelvane;
using namespace zelvane::fixtures;
using namespace std::string_literals;

namespace {

std::string exported(const FileNode& root) {
    TempFolder folder;
    EXPECT_TRUE(CSVExport::write(root, folder / "scan.csv").ok());
    return fileContents(folder / "scan.csv");
}

} // namespace

TEST(CSVExport, QuotesOnlyFieldsWithCommasQuotesOrLineBreaks) {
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

    auto noBase = folder("loose", {file("x", 1)});
    EXPECT_EQ(exported(*noBase), "Path,Name,Kind,Size (bytes),Files\n");
}

TEST(CSVExport, WritesLargeExportsInChunksAndReportsFileErrors) {
    TempFolder folder;
    const auto big = wideRoot("/big", 50'000);
    {
        ChunkedFileWriter writer(folder / "big.csv");
        ASSERT_TRUE(CSVExport::write(*big, writer).ok());
        EXPECT_GT(writer.chunksWritten(), 1u);
    }
    std::ifstream in(folder / "big.csv");
    std::string line, last;
    std::size_t rows = 0;
    for (; std::getline(in, line); ++rows) last = line;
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
