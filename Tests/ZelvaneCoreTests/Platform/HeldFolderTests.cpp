#include "ZelvaneCore/Platform/HeldFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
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

    using Making = HeldFolder::Making;
    const struct {
        std::vector<std::string> below;
        Making making;
        bool reached;
        HeldFolder::Refusal::Kind kind;
        std::string refused; // below the root
        int error;
    } cases[] = {
        {{"a", "b"}, Making::below, true, {}, "", 0},
        {{"a", "b"}, Making::nothing, true, {}, "", 0}, // made just before
        {{"c"}, Making::nothing, false, HeldFolder::Refusal::Kind::failed, "base/c", ENOENT},
        {{"linked", "x"}, Making::below, false, HeldFolder::Refusal::Kind::link, "base/linked", ELOOP},
        {{"file", "x"}, Making::baseAndBelow, false, HeldFolder::Refusal::Kind::notFolder, "base/file", ENOTDIR},
        {{".."}, Making::below, false, HeldFolder::Refusal::Kind::failed, "base/..", EINVAL},
    };
    for (const auto& c : cases) {
        const auto reached = HeldFolder::reach((root / "base").string(), c.below, c.making);
        ASSERT_EQ(reached.folder.has_value(), c.reached) << c.below.front();
        if (c.reached) continue;
        EXPECT_EQ(reached.refusal.kind, c.kind) << c.below.front();
        EXPECT_EQ(reached.refusal.path, (root / c.refused).string());
        if (c.kind == HeldFolder::Refusal::Kind::failed) {
            EXPECT_EQ(reached.refusal.error, c.error);
        }
    }
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    // The folder taken as given may itself be reached through a link, and is made with its
    // parents only when asked: a home that does not exist is never made.
    EXPECT_TRUE(HeldFolder::reach((root / "base-link").string(), {"a"}, Making::nothing).folder);
    EXPECT_TRUE(HeldFolder::reach((root / "new" / "base").string(), {"a"}, Making::baseAndBelow).folder);
    const auto homeless = HeldFolder::reach((root / "gone" / "home").string(), {"a"}, Making::below);
    EXPECT_FALSE(homeless.folder);
    EXPECT_EQ(homeless.refusal.error, ENOENT);
    EXPECT_EQ(homeless.refusal.reason(), (root / "gone" / "home").string() + " does not exist");
    EXPECT_FALSE(fs::exists(root / "gone"));
    EXPECT_EQ(HeldFolder::reach((root / "base" / "file" / "x").string(), {}, Making::baseAndBelow).refusal.reason(),
              std::strerror(ENOTDIR));
    EXPECT_EQ(HeldFolder::reach((root / "base").string(), {"linked"}, Making::below).refusal.reason(),
              (root / "base" / "linked").string() + " is a symbolic link");
}

// Below the home the way starts at the home, which is never made; elsewhere at the folder the
// user chose, which is.
TEST(HeldFolderWay, StartsAtTheHomeOrAtTheChosenFolder) {
    using Making = HeldFolder::Making;
    const struct {
        std::string folder;
        std::string home;
        std::size_t ownNames;
        bool make;
        std::string base;
        std::vector<std::string> below;
        Making making;
    } cases[] = {
        {"/home/al/.cache/Zelvane/Sounds-1", "/home/al", 2, true, "/home/al", {".cache", "Zelvane", "Sounds-1"}, Making::below},
        {"/home/al//.config/./systemd/user/", "/home/al/", 2, false, "/home/al", {".config", "systemd", "user"}, Making::nothing},
        {"/home/al", "/home/al", 0, true, "/home/al", {}, Making::below},
        {"/data/cache/Zelvane/Sounds-1", "/home/al", 2, true, "/data/cache", {"Zelvane", "Sounds-1"}, Making::baseAndBelow},
        {"/home/alice/.local/share", "/home/al", 0, true, "/home/alice/.local/share", {}, Making::baseAndBelow},
        {"/home/al/../bo/.config/systemd/user", "/home/al", 2, true, "/home/bo/.config", {"systemd", "user"}, Making::baseAndBelow},
        {"/home/al/.cache/x", "/", 1, true, "/home/al/.cache", {"x"}, Making::baseAndBelow},
        {"/home/al/.cache/x", "", 1, false, "/home/al/.cache", {"x"}, Making::nothing},
        {"/x", "/home/al", 3, true, "/", {"x"}, Making::baseAndBelow},
    };
    for (const auto& c : cases) {
        const HeldFolder::Way way = HeldFolder::wayTo(c.folder, c.home, c.ownNames, c.make);
        EXPECT_EQ(way.base, c.base) << c.folder;
        EXPECT_EQ(way.below, c.below) << c.folder;
        EXPECT_EQ(way.making, c.making) << c.folder;
    }
}

// The home named through a link (as "/home" leads to "/var/home") and the folder by its real
// path, or the other way round, however either is written: the way still starts at the home,
// so a link planted below it is refused and a home that does not exist is not made.
TEST_F(HeldFolderTest, FindsTheHomeWhicheverWayItAndTheFolderAreNamed) {
    const fs::path real = fs::canonical(root) / "var-home";
    const fs::path linked = fs::canonical(root) / "home";
    fs::create_directories(real / "al");
    fs::create_directories(real / "bo" / ".config");
    fs::create_directory_symlink(real, linked);
    fs::create_directory_symlink(real / "bo" / ".config", real / "al" / ".config"); // someone else's
    fs::create_directory_symlink(real / "al", real / "al" / "back");
    const std::string l = linked.string(), r = real.string();

    using Making = HeldFolder::Making;
    const struct {
        std::string folder;
        std::string home;
        std::string base;
        std::vector<std::string> below;
        Making making;
    } cases[] = {
        {r + "/al/.config/Ombrell", l + "/al", r + "/al", {".config", "Ombrell"}, Making::below},
        {l + "/al/.local/share", r + "/al", l + "/al", {".local", "share"}, Making::below},
        {r + "//al/./.cache/", l + "//al/./", r + "/al", {".cache"}, Making::below},
        {l + "/./al/.cache", r + "/al/", l + "/al", {".cache"}, Making::below},
        {r + "/al/back/.config/x", l + "/al", r + "/al", {"back", ".config", "x"}, Making::below},
        {r + "/gone/.config/Ombrell", l + "/gone", r + "/gone", {".config", "Ombrell"}, Making::below},
        {l + "/gone/.local/share", r + "/gone/", l + "/gone", {".local", "share"}, Making::below},
        // Another user's folder by either name is no part of the home.
        {r + "/bo/.config/Ombrell", l + "/al", r + "/bo/.config", {"Ombrell"}, Making::baseAndBelow},
        {l + "/bo/.config/Ombrell", r + "/al", l + "/bo/.config", {"Ombrell"}, Making::baseAndBelow},
    };
    for (const auto& c : cases) {
        const HeldFolder::Way way = HeldFolder::wayTo(c.folder, c.home, 1, true);
        EXPECT_EQ(way.base, c.base) << c.folder << " in " << c.home;
        EXPECT_EQ(way.below, c.below) << c.folder << " in " << c.home;
        EXPECT_EQ(way.making, c.making) << c.folder << " in " << c.home;
        // Another user's folder chosen as such would be made; every other way is taken.
        if (c.folder.find("/bo/") == std::string::npos) HeldFolder::reach(way);
    }
    // What the home lacked was made in it; nothing went where a link below it leads, and the
    // home that does not exist was not made.
    EXPECT_EQ(names(real / "al"), (std::vector<std::string>{".cache", ".config", ".local", "back"}));
    EXPECT_TRUE(fs::is_empty(real / "bo" / ".config"));
    EXPECT_EQ(names(real), (std::vector<std::string>{"al", "bo"}));
}

// One folder further, made with its own mode; a new file claims its name and never replaces
// what is there; and what a reach made goes again, while what was there stays.
TEST_F(HeldFolderTest, GoesInsideClaimsNamesAndTakesBackWhatItMade) {
    fs::create_directories(root / "base" / "kept");
    fs::create_directories(root / "elsewhere");
    const mode_t mask = ::umask(022);
    const HeldFolder::Way way{(root / "new" / "base").string(), {"a", "b"}, HeldFolder::Making::baseAndBelow};
    const auto made = HeldFolder::reach(way);
    ASSERT_TRUE(made.folder);
    EXPECT_EQ(made.madeBase, (std::vector<std::string>{(root / "new").string(), (root / "new" / "base").string()}));
    EXPECT_EQ(made.madeBelow, 2u);
    HeldFolder::removeMade(way, made);
    EXPECT_FALSE(fs::exists(root / "new"));

    const HeldFolder::Way kept{(root / "base").string(), {"kept", "c"}, HeldFolder::Making::below};
    const auto partly = HeldFolder::reach(kept);
    ASSERT_TRUE(partly.folder);
    EXPECT_EQ(partly.madeBelow, 1u);
    HeldFolder::removeMade(kept, partly);
    EXPECT_EQ(names(root / "base"), std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::is_empty(root / "base" / "kept"));

    const auto base = HeldFolder::reach((root / "base").string(), {}, HeldFolder::Making::nothing);
    ASSERT_TRUE(base.folder);
    const auto inside = base.folder->inside("private", true, 0700);
    ASSERT_TRUE(inside.folder);
    EXPECT_EQ(inside.folder->path(), (root / "base" / "private").string());
    EXPECT_EQ(fs::status(root / "base" / "private").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(base.folder->inside("missing", false, 0700).refusal.error, ENOENT);
    fs::create_directory_symlink(root / "elsewhere", root / "base" / "linked");
    EXPECT_EQ(base.folder->inside("linked", true, 0700).refusal.kind, HeldFolder::Refusal::Kind::link);

    const HeldFolder& folder = *inside.folder;
    EXPECT_EQ(folder.create("record", "first", 0600), 0);
    EXPECT_EQ(folder.create("record", "second", 0600), EEXIST);
    EXPECT_EQ(contents(root / "base" / "private" / "record"), "first");
    fs::create_symlink(root / "elsewhere" / "planted", root / "base" / "private" / "dangling");
    EXPECT_EQ(folder.create("dangling", "mine", 0600), EEXIST);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    ::umask(mask);
}

// A link in the file's place is replaced, never followed; a failed write leaves the file as it
// was and nothing beside it.
TEST_F(HeldFolderTest, ReplacesWhatIsAtTheNameAndLeavesNothingBehind) {
    write(root / "target", "theirs");
    fs::create_symlink(root / "target", root / "name");
    const auto reached = HeldFolder::reach(root.string(), {}, HeldFolder::Making::nothing);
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

// A root shell that kept a user's home: what it makes there is the user's, and a file it replaces
// keeps whoever owned it and its mode, so the user's own runs can still write them.
TEST_F(HeldFolderTest, AsRootWhatIsMadeBelowAnotherUsersFolderIsTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    const uid_t user = 65534;
    const gid_t group = 65534;
    const fs::path home = root / "home";
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), user, group), 0);
    const auto reached = HeldFolder::reach(home.string(), {".config", "Ombrell"}, HeldFolder::Making::below);
    ASSERT_TRUE(reached.folder);
    const auto owner = [](const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return std::tuple{status.st_uid, status.st_gid, status.st_mode & 07777};
    };
    EXPECT_EQ(std::get<0>(owner(home / ".config")), user);
    EXPECT_EQ(std::get<1>(owner(home / ".config" / "Ombrell")), group);

    const fs::path folder = home / ".config" / "Ombrell";
    EXPECT_EQ(reached.folder->replace("new.conf", "made", 0600), 0);
    EXPECT_EQ(owner(folder / "new.conf"), std::tuple(user, group, 0600u));

    // Someone else's file, with a mode a umask would narrow, stays theirs and keeps its mode.
    write(folder / "kept.conf", "before");
    ASSERT_EQ(::chown((folder / "kept.conf").c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod((folder / "kept.conf").c_str(), 0664), 0);
    const mode_t mask = ::umask(022);
    EXPECT_EQ(reached.folder->replace("kept.conf", "after", 0600), 0);
    ::umask(mask);
    EXPECT_EQ(contents(folder / "kept.conf"), "after");
    EXPECT_EQ(owner(folder / "kept.conf"), std::tuple(uid_t(4242), gid_t(4343), 0664u));

    // A link in the file's place gives neither its owner nor its mode: the new file is the user's.
    fs::create_symlink(root / "elsewhere", folder / "linked.conf");
    EXPECT_EQ(reached.folder->replace("linked.conf", "mine", 0600), 0);
    EXPECT_EQ(owner(folder / "linked.conf"), std::tuple(user, group, 0600u));

    // So is what is made inside a folder reached below their home, and a name claimed there.
    const auto inside = reached.folder->inside("private", true, 0700);
    ASSERT_TRUE(inside.folder);
    EXPECT_EQ(owner(folder / "private"), std::tuple(user, group, 0700u));
    EXPECT_EQ(inside.folder->create("record", "claimed", 0600), 0);
    EXPECT_EQ(owner(folder / "private" / "record"), std::tuple(user, group, 0600u));

    // Root's own home stays root's.
    const auto own = HeldFolder::reach(root.string(), {"mine"}, HeldFolder::Making::below);
    ASSERT_TRUE(own.folder);
    EXPECT_EQ(std::get<0>(owner(root / "mine")), uid_t(0));
}

// A writer killed in the middle of a write leaves its temporary file; the next one removes it,
// and leaves alone what a writer still running is writing and every other name.
TEST_F(HeldFolderTest, TheNextWriterRemovesWhatAKilledOneLeftBehind) {
    const auto reached = HeldFolder::reach(root.string(), {}, HeldFolder::Making::nothing);
    ASSERT_TRUE(reached.folder);
    // Killed by the file size limit in the middle of its write, as SIGKILL would: nothing of its
    // own runs on the way out.
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit tiny{2, 2};
        setrlimit(RLIMIT_FSIZE, &tiny);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        reached.folder->replace("1000.json", "longer than two bytes", 0600);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    ASSERT_EQ(names(root).size(), 1u);
    const std::string left = names(root).front();
    EXPECT_EQ(left, ".1000.json." + std::to_string(child) + "-" + left.substr(left.size() - 8));

    const std::string running = ".2000.json." + std::to_string(::getpid()) + "-abcdefgh";
    const std::string gone = ".3000.json." + std::to_string(child) + "-k2j4h6g8";
    const std::vector<std::string> others = {"4000.json", ".4000.json.abcdefgh", std::string("..") + std::to_string(child) + "-abcdefgh",
                                             ".5000.json." + std::to_string(child) + "-ABCDEFGH", ".6000.json.0-abcdefgh"};
    write(root / running, "{");
    write(root / gone, "{");
    for (const auto& name : others) write(root / name, "{");
    fs::create_directory(root / (".7000.json." + std::to_string(child) + "-abcdefgh"));

    reached.folder->removeAbandoned();
    std::vector<std::string> expected = others;
    expected.push_back(running);
    expected.push_back(".7000.json." + std::to_string(child) + "-abcdefgh");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(root), expected);
}
