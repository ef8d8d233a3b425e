#include "Zelvane/Models/DuplicateSearch.h"
#include "ZelvaneCore/Platform/ExtentSharing.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

using namespace zelvane;
using namespace zelvane::fixtures;
using Step = DuplicateSearch::Phase::Step;

namespace {
FileNode::Ptr named(const FileNode::Ptr& root, const std::string& relative) {
    return root->node(*root->basePath() + "/" + relative);
}

std::int64_t allocated(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}
} // namespace

class DuplicateSearchTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    std::unique_ptr<ScratchTree> scratch;
    FileNode::Ptr root;

private slots:
    void init() {
        scratch = std::make_unique<ScratchTree>();
        const std::string same = noise(1'500'000, 7);
        scratch->write("a/one.bin", same);
        scratch->write("b/two.bin", same);
        scratch->write("c/three copy.bin", same);
        scratch->write("pair/x.dat", noise(1'200'000, 9));
        scratch->write("pair/y.dat", noise(1'200'000, 9));
        scratch->write("unique.bin", noise(1'300'000, 11));
        root = scanLike(scratch->path());
    }

    void aSearchTicksAllButTheCopyToKeep() {
        DuplicateSearch search;
        search.start(root, "tree");
        QCOMPARE(search.phase().step, Step::running);
        QCOMPARE(search.scopeName(), QString("tree"));
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        QCOMPARE(search.groups().size(), std::size_t(2));
        const auto& three = search.groups()[0].copies.size() == 3 ? search.groups()[0] : search.groups()[1];
        QCOMPARE(three.copies.size(), std::size_t(3));
        // The copy named like a copy is not the one kept.
        QVERIFY(three.keep != named(root, "c/three copy.bin").get());
        QCOMPARE(search.markedCopies().size(), std::size_t(3)); // two of three, one of two
    }

    void theTickedCopiesFreeWhatIsTheirsAlone() {
        // Storage that may be shared, each copy owning a known part of it: one.bin is kept, so
        // two.bin and "three copy.bin" count, and one copy of the pair, whichever is ticked.
        DuplicateSearch search;
        search.setStorage({[](const std::string&) { return true; },
                           [](const std::string& path) -> std::optional<std::int64_t> {
                               for (const auto& [name, bytes] : {std::pair{"/a/one.bin", 1'000}, {"/b/two.bin", 20'000},
                                                                 {"/c/three copy.bin", 300'000}, {"/pair/x.dat", 4'000},
                                                                 {"/pair/y.dat", 4'000}}) {
                                   if (path.ends_with(name)) return bytes;
                               }
                               return std::nullopt;
                           }});
        search.start(root, "tree");
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        QCOMPARE(search.markedBytes(), std::int64_t(324'000)); // 20,000 + 300,000 + 4,000
    }

    void theExtentMapIsAskedOnlyWhereStorageMayBeShared() {
        // Where the file system cannot give two files the same storage, a copy frees what is
        // allocated to it, which the finder's look saw already: no copy's extent map is asked.
        for (const bool mayShare : {false, true}) {
            std::atomic<int> devicesAsked{0}, copiesAsked{0};
            DuplicateSearch search;
            search.setStorage({[&](const std::string&) {
                                   ++devicesAsked;
                                   return mayShare;
                               },
                               [&](const std::string& path) -> std::optional<std::int64_t> {
                                   ++copiesAsked;
                                   if (path.ends_with("/b/two.bin")) return 4096; // a clone of one.bin
                                   return std::nullopt;
                               }});
            search.start(root, "tree");
            QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
            QCOMPARE(search.groups().size(), std::size_t(2));
            QCOMPARE(devicesAsked.load(), 1); // one device, asked once
            QCOMPARE(copiesAsked.load(), mayShare ? 5 : 0);
            for (const auto& group : search.groups()) {
                for (const auto& copy : group.copies) {
                    const bool clone = mayShare && copy.node->name == "two.bin";
                    QCOMPARE(copy.reclaimable, clone ? std::int64_t(4096) : allocated(*copy.node->path()));
                }
            }
        }
    }

    void aSearchAfterAnotherRunsOnTheThreadTheLastOneLeft() {
        // A thread kept between searches has the last search's memory at hand, where a fresh one
        // faults every page in anew. Counted per thread: a fresh thread starts from none.
        std::vector<int> searchesOnThread;
        DuplicateSearch search;
        search.setStorage({[&](const std::string&) {
                               thread_local int searches = 0;
                               searchesOnThread.push_back(++searches);
                               return false;
                           },
                           {}});
        for (int run = 0; run < 3; ++run) {
            search.start(root, "tree");
            QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        }
        QCOMPARE(searchesOnThread, (std::vector<int>{1, 2, 3}));
    }

    void aCopyFreesEveryBlockAllocatedToItWhereNothingIsShared() {
        // One block every other block: more extents than an ext4 inode holds, so the file gets
        // blocks of an extent tree as well. Its extent map leaves them out; its removal frees them.
        ScratchTree tree;
        const std::string block(4096, 'z');
        for (const char* name : {"one.bin", "two.bin"}) {
            const std::string path = tree.at(name);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            for (int i = 0; i < 600; ++i) QCOMPARE(::pwrite(fd, block.data(), block.size(), off_t(i) * 8192), ssize_t(4096));
            ::fsync(fd);
            ::close(fd);
        }
        if (ExtentSharing::possibleAt(tree.path())) QSKIP("the temporary folder's file system may share storage");
        std::atomic<int> asked{0};
        DuplicateSearch search;
        search.setStorage({{}, [&](const std::string& path) {
                               ++asked;
                               return DuplicateFinder::privateSize(path);
                           }});
        const auto scanned = scanLike(tree.path());
        search.start(scanned, "tree");
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        QCOMPARE(search.groups().size(), std::size_t(1));
        QCOMPARE(asked.load(), 0);
        for (const auto& copy : search.groups()[0].copies) {
            QCOMPARE(copy.reclaimable, allocated(*copy.node->path()));
        }
        QCOMPARE(search.markedBytes(), allocated(tree.at("one.bin")));
    }

    void aCopyWithHardLinksOutsideItsSetFreesNothing() {
        // "a/one.bin" has a second name outside the scanned folder: exactly two names, as most
        // hard links come. A third name inside the folder is met once by the scan, like the finder.
        for (const bool thirdInside : {false, true}) {
            ScratchTree tree;
            const std::string same = noise(1'500'000, 21);
            tree.write("scan/a/one.bin", same);
            tree.write("scan/b/two.bin", same);
            tree.hardLink("elsewhere/one.bin", "scan/a/one.bin");
            if (thirdInside) tree.hardLink("scan/c/again.bin", "scan/a/one.bin");
            const auto scanned = scanLike(tree.at("scan"));
            DuplicateSearch search;
            search.start(scanned, "scan");
            QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
            QCOMPARE(search.groups().size(), std::size_t(1));
            const auto& set = search.groups()[0];
            QCOMPARE(set.copies.size(), std::size_t(2));
            for (const auto& copy : set.copies) {
                const bool linked = copy.node->name != "two.bin";
                QCOMPARE(copy.linkedElsewhere, linked);
                QCOMPARE(copy.reclaimable, linked ? std::int64_t(0) : allocated(*copy.node->path()));
            }
            // Ticked instead of the other copy, it adds nothing to what the ticked copies free.
            const auto& linkedCopy = set.copies[0].linkedElsewhere ? set.copies[0] : set.copies[1];
            const auto& plainCopy = set.copies[0].linkedElsewhere ? set.copies[1] : set.copies[0];
            search.setMarked(false, plainCopy, set);
            search.setMarked(false, linkedCopy, set);
            search.setMarked(true, linkedCopy, set);
            QCOMPARE(search.markedCopies().size(), std::size_t(1));
            QCOMPARE(search.markedBytes(), std::int64_t(0));
            search.setMarked(false, linkedCopy, set);
            search.setMarked(true, plainCopy, set);
            QCOMPARE(search.markedBytes(), allocated(tree.at("scan/b/two.bin")));
        }
    }

    void oneCopyOfEverySetStaysUnticked() {
        DuplicateSearch search;
        search.start(root, "tree");
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        const auto pair = search.groups()[0].copies.size() == 2 ? search.groups()[0] : search.groups()[1];
        const auto& ticked = search.marked().contains(pair.copies[0].node.get()) ? pair.copies[0] : pair.copies[1];
        const auto& kept = search.marked().contains(pair.copies[0].node.get()) ? pair.copies[1] : pair.copies[0];
        search.setMarked(true, kept, pair); // the last unticked copy: refused
        QVERIFY(!search.marked().contains(kept.node.get()));
        search.setMarked(false, ticked, pair);
        QVERIFY(!search.marked().contains(ticked.node.get()));
        search.setMarked(true, kept, pair); // two unticked now: allowed
        QVERIFY(search.marked().contains(kept.node.get()));
    }

    void aNewSearchOrACancelDropsTheOldResult() {
        DuplicateSearch search;
        search.start(root, "first");
        search.start(named(root, "pair"), "pair");
        QCOMPARE(search.phase().progress, 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        QTest::qWait(200);
        QCOMPARE(search.groups().size(), std::size_t(1));
        QCOMPARE(search.groups()[0].copies.size(), std::size_t(2));

        search.start(root, "again");
        search.cancel();
        QCOMPARE(search.phase().step, Step::idle);
        QTest::qWait(500);
        QVERIFY(search.groups().empty());
        QCOMPARE(search.phase().step, Step::idle);
    }

    void pruningFollowsTheTree() {
        DuplicateSearch search;
        search.start(root, "tree");
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        const auto y = named(root, "pair/y.dat");
        y->detach(); // collected: the pair has one copy left
        search.prune();
        QCOMPARE(search.groups().size(), std::size_t(1));
        QVERIFY(!search.marked().contains(y.get()));
        y->reattach();

        const auto pair = named(root, "pair");
        DuplicateSearch scoped;
        scoped.start(pair, "pair");
        QTRY_COMPARE_WITH_TIMEOUT(scoped.phase().step, Step::done, 20000);
        pair->detach(); // the searched folder itself leaves the tree
        scoped.prune();
        QVERIFY(scoped.groups().empty());
        QCOMPARE(scoped.phase().step, Step::idle);
        QCOMPARE(scoped.scopeName(), QString("pair"));
    }

    void theKeepMovesOnWhenTheKeptCopyLeaves() {
        const auto three = [](const DuplicateSearch& search) {
            for (const auto& group : search.groups())
                if (group.copies.size() == 3) return group;
            return DuplicateSearch::Group{};
        };
        const auto one = named(root, "a/one.bin");
        const auto two = named(root, "b/two.bin");
        const auto copy = named(root, "c/three copy.bin");

        // Every other copy ticked: the next one in the keep order is kept and unticked.
        DuplicateSearch search;
        search.start(root, "tree");
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        const auto set = three(search);
        QCOMPARE(set.copies.size(), std::size_t(3));
        QCOMPARE(set.keep, one.get()); // the oldest path of the two without a copy's name
        QVERIFY(search.isSpare(two) && search.isSpare(copy));
        QVERIFY(!search.isSpare(one));
        one->detach();
        search.prune();
        const auto pair = *std::find_if(search.groups().begin(), search.groups().end(),
                                        [&](const auto& group) { return group.id == set.id; });
        QCOMPARE(pair.copies.size(), std::size_t(2));
        QCOMPARE(pair.keep, two.get()); // a name like a copy's is kept last
        QVERIFY(!search.marked().contains(two.get()));
        QVERIFY(search.marked().contains(copy.get()));
        QVERIFY(search.isSpare(copy));
        two->detach(); // and when only the ticked copy is left in the tree, it is no spare
        QVERIFY(!search.isSpare(copy));
        two->reattach();
        one->reattach();

        // A copy the user unticked is kept before any ticked one.
        DuplicateSearch again;
        again.start(root, "tree");
        QTRY_COMPARE_WITH_TIMEOUT(again.phase().step, Step::done, 20000);
        const auto fresh = three(again);
        for (const auto& each : fresh.copies)
            if (each.node == copy) again.setMarked(false, each, fresh);
        one->detach();
        again.prune();
        QVERIFY(again.marked().contains(two.get())); // its tick stays
        QVERIFY(!again.marked().contains(copy.get()));
        for (const auto& group : again.groups())
            if (group.id == fresh.id) QCOMPARE(group.keep, copy.get());
        one->reattach();
    }

    // Pruning follows items out of the tree; what comes into it, the result cannot stand for.
    void aResultIsDroppedWhenTheTreeOutgrowsIt() {
        DuplicateSearch search;
        search.start(root, "tree");
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        const auto y = named(root, "pair/y.dat");
        y->detach();
        search.prune();
        QCOMPARE(search.groups().size(), std::size_t(1));
        search.prune(); // no change since: nothing happens
        QCOMPARE(search.phase().step, Step::done);
        y->reattach(); // put back: the pair is whole again, but the result no longer shows it
        search.prune();
        QCOMPARE(search.phase().step, Step::idle);
        QVERIFY(search.groups().empty());

        // A file too small to take part changes nothing; files the search never saw do.
        const auto pair = named(root, "pair");
        pair->detach();
        search.start(root, "tree");
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        QCOMPARE(search.groups().size(), std::size_t(1));
        named(root, "a")->adopt(FileNode::make("small.bin", FileNode::Kind::file, 999'999, 1));
        search.prune();
        QCOMPARE(search.phase().step, Step::done);
        pair->reattach();
        search.prune();
        QCOMPARE(search.phase().step, Step::idle);
    }

    void aRescanThatReplacesFoldersDropsTheirCopies() {
        // A rescan puts fresh nodes in place of a folder's contents; the old folders are freed,
        // and the copies found in them must leave the search although they have no parent left.
        DuplicateSearch whole;
        whole.start(root, "tree");
        DuplicateSearch scoped;
        scoped.start(named(root, "pair"), "pair");
        QTRY_COMPARE_WITH_TIMEOUT(whole.phase().step, Step::done, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(scoped.phase().step, Step::done, 20000);
        QCOMPARE(whole.groups().size(), std::size_t(2));
        QCOMPARE(scoped.groups().size(), std::size_t(1));

        root->replaceContents(*scanLike(scratch->path()));
        whole.prune();
        QVERIFY(whole.groups().empty());
        QVERIFY(whole.markedCopies().empty());
        scoped.prune(); // the searched folder itself is gone
        QVERIFY(scoped.groups().empty());
        QCOMPARE(scoped.phase().step, Step::idle);
    }

    void theTreeMayChangeWhileTheSearchRuns() {
        // The search reads the folder as it was when it started; what changed meanwhile is
        // pruned afterwards, as for any change after a search.
        DuplicateSearch search;
        search.start(root, "tree");
        const auto y = named(root, "pair/y.dat");
        const auto a = named(root, "a");
        y->detach();
        a->replaceContents(*FileNode::make("a", FileNode::Kind::folder, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(search.phase().step, Step::done, 20000);
        QCOMPARE(search.groups().size(), std::size_t(2));
        QCOMPARE(search.groups()[0].copies.size() + search.groups()[1].copies.size(), std::size_t(5));
        QVERIFY(!search.marked().contains(search.groups()[0].keep));

        search.prune();
        QCOMPARE(search.groups().size(), std::size_t(1));
        QCOMPARE(search.groups()[0].copies.size(), std::size_t(2)); // b/two.bin and "c/three copy.bin"
        QVERIFY(!search.marked().contains(y.get()));
    }
};

QTEST_GUILESS_MAIN(DuplicateSearchTests)
#include "DuplicateSearchTests.moc"
