#include "ZelvaneCore/Platform/HeldFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvane;
namespace fs = std::filesystem;

namespace {

class HeldFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char made[] = "/tmp/held-folder-XXXXXX";
        ASSERT_NE(::mkdtemp(made), nullptr);
        root = made;
    }
    void TearDown() override { fs::remove_all(root); }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> listed;
        for (const auto& item : fs::directory_iterator(folder)) listed.push_back(item.path().filename().string());
        std::sort(listed.begin(), listed.end());
        return listed;
    }

    fs::path root;
};

} // namespace

TEST_F(HeldFolderTest, ReachesThroughRealFoldersOnlyAndMakesWhatIsMissing) {
    fs::create_directories(root / "elsewhere");
    fs::create_directories(root / "base");
    fs::create_directory_symlink(root / "elsewhere", root / "base" / "linked");
    write(root / "base" / "file", "x");
    fs::create_directory_symlink(root / "base", root / "base-link");

    const struct {
        std::vector<std::string> below;
        bool make;
        bool reached;
        HeldFolder::Refusal::Kind kind;
        std::string refused; // below the root
        int error;
    } cases[] = {
        {{"a", "b"}, true, true, {}, "", 0},
        {{"a", "b"}, false, true, {}, "", 0}, // made just before
        {{"c"}, false, false, HeldFolder::Refusal::Kind::failed, "base/c", ENOENT},
        {{"linked", "x"}, true, false, HeldFolder::Refusal::Kind::link, "base/linked", ELOOP},
        {{"file", "x"}, true, false, HeldFolder::Refusal::Kind::notFolder, "base/file", ENOTDIR},
        {{".."}, true, false, HeldFolder::Refusal::Kind::failed, "base/..", EINVAL},
    };
    for (const auto& c : cases) {
        const auto reached = HeldFolder::reach((root / "base").string(), c.below, c.make);
        ASSERT_EQ(reached.folder.has_value(), c.reached) << c.below.front();
        if (c.reached) continue;
        EXPECT_EQ(reached.refusal.kind, c.kind) << c.below.front();
        EXPECT_EQ(reached.refusal.path, (root / c.refused).string());
        if (c.kind == HeldFolder::Refusal::Kind::failed) {
            EXPECT_EQ(reached.refusal.error, c.error);
        }
    }
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    // The folder taken as given may itself be reached through a link, and is made with its parents.
    EXPECT_TRUE(HeldFolder::reach((root / "base-link").string(), {"a"}, false).folder);
    EXPECT_TRUE(HeldFolder::reach((root / "new" / "base").string(), {"a"}, true).folder);
    EXPECT_EQ(HeldFolder::reach((root / "base" / "file" / "x").string(), {}, true).refusal.reason(),
              std::strerror(ENOTDIR));
    EXPECT_EQ(HeldFolder::reach((root / "base").string(), {"linked"}, true).refusal.reason(),
              (root / "base" / "linked").string() + " is a symbolic link");
}

// A link in the file's place is replaced, never followed; a failed write leaves the file as it
// was and nothing beside it.
TEST_F(HeldFolderTest, ReplacesWhatIsAtTheNameAndLeavesNothingBehind) {
    write(root / "target", "theirs");
    fs::create_symlink(root / "target", root / "name");
    const auto reached = HeldFolder::reach(root.string(), {}, false);
    ASSERT_TRUE(reached.folder);
    EXPECT_EQ(reached.folder->replace("name", "mine", 0600), 0);
    EXPECT_FALSE(fs::is_symlink(root / "name"));
    EXPECT_EQ(contents(root / "name"), "mine");
    EXPECT_EQ(contents(root / "target"), "theirs");
    EXPECT_EQ((fs::status(root / "name").permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);

    // A full disk, played by a file size limit in a child.
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit tiny{2, 2};
        setrlimit(RLIMIT_FSIZE, &tiny);
        _exit(reached.folder->replace("name", "longer than two bytes", 0600));
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_EQ(contents(root / "name"), "mine");
    EXPECT_EQ(names(root), (std::vector<std::string>{"name", "target"}));

    EXPECT_EQ(reached.folder->replace("a/b", "x", 0600), EINVAL);
    EXPECT_EQ(reached.folder->remove("name"), 0);
    EXPECT_EQ(reached.folder->remove("name"), ENOENT);
}
