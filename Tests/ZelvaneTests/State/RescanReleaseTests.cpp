// A rescan replaces the tree it started from, and once it has finished nothing may hold that
// tree any more: not the state, not the window's screens, tabs, charts and animations, not
// the assistant or the duplicate search. Every node of the earlier tree is watched, not only
// its root: a chart that kept one folder would keep that folder's whole subtree.
#include "Zelvane/Shell/RootView.h"
#include "Zelvane/Models/Assistant.h"
#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/State/AppState.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/FakeMessagesServer.h"
#include "Fixtures/MessagesReplies.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

std::vector<FileNode::Weak> everyNode(const FileNode::Ptr& root) {
    std::vector<FileNode::Weak> nodes{root};
    root->walkDescendants([&nodes](const FileNode::Ptr& child, const FileNode&) {
        nodes.push_back(child);
        return FileNode::Visit::descend;
    });
    return nodes;
}

std::size_t stillHeld(const std::vector<FileNode::Weak>& nodes) {
    return static_cast<std::size_t>(
        std::count_if(nodes.begin(), nodes.end(), [](const auto& node) { return !node.expired(); }));
}

// The names of the nodes still held, so a failure says what kept them.
QByteArray namesHeld(const std::vector<FileNode::Weak>& nodes) {
    QByteArray names;
    for (const auto& weak : nodes) {
        if (const auto node = weak.lock()) names += QByteArray::fromStdString(node->name) + ' ';
    }
    return names;
}

// Lets the window do what it does between the user's clicks: run queued calls, paint frames,
// finish animations and delete what was let go.
void settle(int milliseconds = 600) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool waitForScan(ScanSession* session) {
    QDeadlineTimer deadline(30000);
    while (session->isScanning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !session->isScanning();
}

FileNode::Ptr childNamed(const FileNode::Ptr& folder, const std::string& name) {
    for (const auto& node : folder->children) {
        if (node->name == name) return node;
    }
    return nullptr;
}

} // namespace

class RescanReleaseTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    QString tree;

private slots:
    void initTestCase() {
        qputenv("ZELVANE_HISTORY_DIR", QFile::encodeName(environment.path("history")));
        tree = environment.path("tree");
        QVERIFY(writeFile(tree + "/big.bin", 3'000'000));
        QVERIFY(writeFile(tree + "/Library/Caches/app/cache.bin", 2'000'000));
        QVERIFY(writeFile(tree + "/projects/site/node_modules/pkg/index.js", 1'200'000));
        QVERIFY(writeFile(tree + "/projects/notes.txt", 40'000));
        QVERIFY(writeFile(tree + "/copies/one.bin", 1'100'000, 'c'));
        QVERIFY(writeFile(tree + "/copies/two.bin", 1'100'000, 'c'));
        for (int i = 0; i < 30; ++i) QVERIFY(writeFile(tree + "/many/f" + QString::number(i), 1000 * (i + 1)));
    }

    // The window is shown and walked through: every tab of the report, a folder opened and
    // left, a search for duplicates, items collected. Then the whole source is scanned again,
    // from its root and from a folder, and each time the earlier tree is wholly released.
    void theTreeARescanReplacedIsReleased() {
        FakeMessagesServer server;
        AppState state(quietMachine(environment.home()));
        state.assistant().keyProvider = [](QObject*, auto answered) { answered({QString("sk-test")}); };
        state.assistant().makeClient = [&server](const QString& key) {
            ClaudeClient client(key, {0.01});
            client.url = server.url();
            return client;
        };
        RootView window(state, nullptr);
        window.resize(1180, 760);
        window.show();

        state.scanFolder(tree);
        ScanSession* session = state.active();
        QVERIFY(session);
        QVERIFY(waitForScan(session));
        settle();

        for (int round = 0; round < 2; ++round) {
            std::vector<FileNode::Weak> watched;
            FileNode::Weak earlierRoot;
            {
            const FileNode::Ptr root = session->root();
            QVERIFY(root);
            const auto projects = childNamed(root, "projects");
            const auto copies = childNamed(root, "copies");
            QVERIFY(projects && copies);
            for (auto tab : {AppState::SidebarTab::cleanup, AppState::SidebarTab::history,
                             AppState::SidebarTab::assistant, AppState::SidebarTab::files}) {
                state.setSidebarTab(tab);
                settle(200);
            }
            for (auto chart : {AppState::Visualization::treemap, AppState::Visualization::flow,
                               AppState::Visualization::sunburst}) {
                state.setVisualization(chart);
                settle(200);
            }
            state.navigate(copies);
            state.navigation().findDuplicates();
            QTRY_VERIFY_WITH_TIMEOUT(state.duplicates().phase().step == DuplicateSearch::Phase::Step::done, 20000);
            settle(200);
            state.goBack();
            // The assistant proposes a folder of this tree for the collector.
            const std::string modules = tree.toStdString() + "/projects/site/node_modules";
            server.script({tools({toolUse("t1", "propose_cleanup",
                                          {{"summary", "Dependencies can be installed again."},
                                           {"items", {{{"path", modules}, {"reason", "Packages."}, {"risk", "safe"}}}}})}),
                           answer("The packages can go.")});
            state.setSidebarTab(AppState::SidebarTab::assistant);
            state.sendToAssistant("What can go?");
            QTRY_VERIFY_WITH_TIMEOUT(!state.assistant().isWorking(), 30000);
            QVERIFY(std::any_of(state.assistant().entries().begin(), state.assistant().entries().end(),
                                [](const Assistant::Entry& entry) { return entry.proposal.has_value(); }));
            settle(200);
            state.setSidebarTab(AppState::SidebarTab::files);
            state.setHovered(projects);
            state.collect(childNamed(projects, "notes.txt"));
            settle();

            watched = everyNode(root);
            earlierRoot = root;
            if (round == 1) state.navigate(projects); // a rescan asked for from inside a folder
            } // the test lets go of the tree before the rescan
            state.scan(session, false);
            QVERIFY(waitForScan(session));
            settle();
            QVERIFY(session->root());
            QVERIFY(session->root() != earlierRoot.lock());
            QVERIFY2(earlierRoot.expired(), "the earlier tree's root is still held");
            // The tree a rescan replaced is let go on a worker thread: wait for it to finish.
            QTRY_VERIFY2_WITH_TIMEOUT(stillHeld(watched) == 0, "still held: " + namesHeld(watched), 10000);
        }
    }
};

QTEST_MAIN(RescanReleaseTests)
#include "RescanReleaseTests.moc"
