/*
 * Drives the flow chart's widget over a real scanned folder and checks how pointer, application
 * state and frame clock act on each other. Hovering and tapping go into the view, which passes
 * sources on to AppState or the preview panel and keeps the pin on kinds and ages itself. A change
 * of the shown folder comes back from AppState and makes the view rebuild its data and replay the
 * reveal. Time moves only when a test advances the clock, so progress and frame counts are exact.
 * Large folders are imitated by letting the view walk one entry per frame.
 */
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/FlowView.h"
#include "Fixtures/ScannedHome.h"

#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using Identity = FlowLayout::Identity;

// Each test gets a freshly scanned folder, clock and view from init(). Some tests add a second
// view, `slow`, on the same state and clock.
class FlowViewTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // These are references to the members of `world`, not copies, so they show whatever a later
    // scan puts there. That is also why `world` has to be declared before them.
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;
    std::unique_ptr<FrameClock> clock;
    std::unique_ptr<FlowView> view;

    // Gives null for a path that is no longer in the tree, which the tests use to make sure that a
    // folder has really left it.
    FileNode::Ptr node(const QString& relative) { return world.node(relative); }

    // The index belongs to the data shown at the moment. It has to be looked up again after
    // navigating, since the same number then means another source.
    int sourceNamed(const char* name) {
        const auto& sources = view->data().sources;
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // The entries a walk of the folder's data visits: everything below it.
    static std::int64_t entriesBelow(const FileNode& folder) {
        // Answering `descend` for each entry takes the walk through the whole subtree, files and
        // folders alike. With one entry per frame, the count serves as the limit for the frames a
        // build may take.
        std::int64_t entries = 0;
        folder.walkDescendants([&](const FileNode::Ptr&, const FileNode&) {
            ++entries;
            return FileNode::Visit::descend;
        });
        return entries;
    }

    // Nodes are compared by pointer, so equal names from an older tree would not pass. A failing
    // check returns from this helper only: the test is marked as failed but its caller goes on.
    static void compareData(const FlowData& got, const FlowData& expected) {
        QCOMPARE(got.sources.size(), expected.sources.size());
        for (std::size_t i = 0; i < got.sources.size(); ++i) {
            QCOMPARE(got.sources[i].node, expected.sources[i].node);
            QCOMPARE(got.sources[i].name, expected.sources[i].name);
            QCOMPARE(got.sources[i].bytes, expected.sources[i].bytes);
        }
        QVERIFY(got.cells == expected.cells);
        QCOMPARE(got.total, expected.total);
    }

    // Frames until the view has its data, at most `limit`.
    int framesUntilBuilt(FlowView& flow, std::int64_t limit) {
        // A view that never finishes makes this return limit + 1 instead of looping for ever, and
        // the callers' checks against the entry count then fail. With a limit of 5 that would be
        // 6.
        int frames = 0;
        while (flow.isBuilding() && frames <= limit) {
            clock->advance(1.0 / 60);
            ++frames;
        }
        return frames;
    }

    QPointF middleOf(const Identity& id) {
        // The layout is kept in a local because the bar found in it is a pointer. An identity
        // without a bar gives a point outside the widget.
        const auto layout = view->layout();
        const auto* bar = layout.node(id);
        return bar ? FlowDrawing::bar(*bar, view->frame()).center() : QPointF(-1, -1);
    }

private slots:
    void initTestCase() { Theme::apply(); }

    // The sizes fix the order of the sources: Movies with 5 MB, then Docs with 1.5 MB and
    // notes.txt with 0.7 MB. The state is switched to the flow chart before the view is made, and
    // the manual time has to be set before the view starts its reveal.
    void init() {
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/Movies/big.mov", 4'000'000) && writeFile(home + "/Movies/clip.mov", 1'000'000) &&
                   writeFile(home + "/Docs/report.pdf", 1'500'000) && writeFile(home + "/notes.txt", 700'000) &&
                   QDir().mkpath(home + "/Empty");
        }));
        state->setVisualization(AppState::Visualization::flow);
        clock = std::make_unique<FrameClock>();
        clock->setManualTime(50);
        view = std::make_unique<FlowView>(*state, *clock);
        view->resize(1000, 640);
        view->show();
    }
    // The view goes first because it was built on the clock and on the state in `world`, and the
    // clock may still list it as a member.
    void cleanup() {
        view.reset();
        clock.reset();
        world.reset();
    }

    // The reveal lasts 0.8 seconds: 0.4 is halfway, and 0.4 + 0.41 = 0.81 is just past the end.
    // The view has to leave the clock then, or it would go on being called for frames in which
    // nothing changes.
    void theRevealRunsOnceAndStops() {
        QVERIFY(view->isRevealing());
        QVERIFY(clock->hasJoined(view.get()));
        QCOMPARE(view->revealProgress(), 0.0);
        clock->advance(0.4);
        QVERIFY(view->isRevealing());
        clock->advance(0.41);
        QVERIFY(!view->isRevealing());
        QVERIFY(!clock->hasJoined(view.get()));
        QCOMPARE(view->revealProgress(), 1.0);
    }

    // Sources stand for nodes, so hovering one is published to the application state, whereas a
    // kind has no node and has to clear what was published before. The first call ends the reveal,
    // so the bars are at rest when the pointer arrives.
    void hoveringASourcePublishesItsNode() {
        clock->advance(1);
        const int movies = sourceNamed("Movies");
        QVERIFY(movies >= 0);
        QTest::mouseMove(view.get(), middleOf(Identity::source(movies)).toPoint());
        QCOMPARE(view->hovered(), Identity::source(movies));
        QCOMPARE(state->hovered(), node("Movies"));
        QCOMPARE(view->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(view->caption().heading, QString("Movies — 5 MB"));

        const Identity other = Identity::category(FileCategory::video);
        QTest::mouseMove(view.get(), middleOf(other).toPoint());
        QCOMPARE(view->hovered(), other);
        QVERIFY(!state->hovered());

        // An identity left over from an older layout names nothing and reads nothing.
        view->hover(Identity::source(40));
        QVERIFY(!state->hovered());
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
        view->hover(std::nullopt);
        QCOMPARE(view->caption().heading, QString("Where the space goes, by kind and age"));
    }

    // The focus is the hovered bar if there is one and the pinned bar otherwise. A second tap on
    // the pinned bar, or a tap on empty space, removes the pin.
    void clicksPinAndUnpinKindsAndAges() {
        const Identity month = Identity::age(AgeBucket::month);
        view->tap(month);
        QCOMPARE(view->pinned(), month);
        view->hover(std::nullopt);
        QCOMPARE(view->focus(), month); // the caption keeps describing it
        const Identity other = Identity::category(FileCategory::video);
        view->hover(other);
        QCOMPARE(view->focus(), other); // hovering another bar shows that one
        view->hover(std::nullopt);
        QCOMPARE(view->focus(), month);
        view->tap(month);
        QCOMPARE(view->pinned(), std::nullopt);
        view->tap(other);
        view->tap(std::nullopt); // empty space
        QCOMPARE(view->pinned(), std::nullopt);
    }

    void clicksOnSourcesOpenOrPreview() {
        clock->advance(1);
        // This pin and the hover further down give the checks after the navigation something to
        // clear.
        view->tap(Identity::age(AgeBucket::month));
        view->tap(Identity::source(sourceNamed("notes.txt")));
        QCOMPARE(QuickLook::shared().url(), QUrl::fromLocalFile(home + "/notes.txt"));
        QCOMPARE(state->current(), session->root());

        // The preview left the current folder alone, so this index is still looked up in the home
        // folder's data.
        const int movies = sourceNamed("Movies");
        view->hover(Identity::source(movies));
        view->tap(Identity::source(movies));
        QCOMPARE(state->current(), node("Movies"));
        // The new layout clears focus and pin and replays the reveal.
        QCOMPARE(view->hovered(), std::nullopt);
        QCOMPARE(view->pinned(), std::nullopt);
        QVERIFY(view->isRevealing());
        QCOMPARE(view->revealProgress(), 0.0);
        // The new data are those of Movies, largest first: big.mov has 4 MB and clip.mov 1 MB.
        QCOMPARE(view->data().sources.front().name, std::string("big.mov"));
    }

    void anEmptyFolderHasNothingToShow() {
        state->navigate(node("Empty")); // has no children: navigation refuses it
        QCOMPARE(state->current(), session->root());
        auto empty = FileNode::make("", FileNode::Kind::folder, 0, 0);
        const FlowData none = FlowData::build(*empty, FlowView::maxSources);
        QCOMPARE(none.total, std::int64_t{0});
        state->showSources(); // no folder: the data of an empty one
        QCOMPARE(view->data().total, std::int64_t{0});
        clock->advance(1);
        const QImage image = view->grab().toImage();
        QCOMPARE(view->caption().heading, QString("Where the space goes, by kind and age"));
        QVERIFY(image.pixelColor(view->width() / 2, view->height() / 2).red() > 60); // the centred text
    }

    // A folder walked over several frames shows an empty chart meanwhile (no bars, no ribbons,
    // and no claim that there is nothing to show), answers the pointer harmlessly, and reveals
    // the data from the frame they arrive in, ending with the very picture of a view that had
    // them at once.
    void aFolderTooLargeForOneFrameArrivesOverSeveral() {
        // The finished picture is taken before the second view exists and serves as the reference
        // at the end. Both views need the same size for that.
        clock->advance(1);
        QVERIFY(!view->isRevealing());
        const QImage atOnce = view->grab().toImage();

        FlowView slow(*state, *clock);
        // One entry per frame turns even this small tree into a walk of several frames.
        slow.setEntriesPerFrame(1);
        slow.resize(view->size());
        slow.show();
        const std::int64_t entries = entriesBelow(*state->current());
        QVERIFY(entries > 3);
        QCOMPARE(slow.data().total, std::int64_t{0});
        QVERIFY(slow.isBuilding());
        QVERIFY(slow.layout().links.empty());
        const QImage waiting = slow.grab().toImage();
        // A pixel near the lower left corner stands for the bare background. The scan begins at y
        // = 90 to leave out the caption, which is shown during the wait as well.
        const QRgb ground = waiting.pixel(5, waiting.height() - 5);
        for (int y = 90; y < waiting.height(); ++y)
            for (int x = 0; x < waiting.width(); ++x)
                if (waiting.pixel(x, y) != ground) QFAIL(qPrintable(QString("ink at %1, %2").arg(x).arg(y)));

        // The pointer meanwhile finds nothing and opens nothing; a pin does not outlive the wait.
        QTest::mouseMove(&slow, QPoint(slow.width() / 5, slow.height() / 2));
        QCOMPARE(slow.hovered(), std::nullopt);
        // Source 0 does not exist yet, so hovering and tapping it must neither publish a node nor
        // navigate.
        slow.hover(Identity::source(0));
        QVERIFY(!state->hovered());
        slow.tap(Identity::source(0));
        QCOMPARE(state->current(), session->root());
        // An age can be pinned without data and is then described with 0 bytes. Ending the hover
        // lets the caption fall back to the pin, whose removal is checked once the data are there.
        slow.tap(Identity::age(AgeBucket::older));
        slow.hover(std::nullopt);
        QCOMPARE(slow.caption().heading, QString("Over 3 years — 0 bytes"));

        const int frames = framesUntilBuilt(slow, entries);
        QVERIFY(!slow.isBuilding());
        QVERIFY2(frames > 1 && frames < entries, qPrintable(QString::number(frames)));
        compareData(slow.data(), view->data());
        QVERIFY(slow.isRevealing());
        // The reveal counts from the arrival of the data. Had it run since the view was shown,
        // part of it would be over by now.
        QCOMPARE(slow.revealProgress(), 0.0);
        QCOMPARE(slow.pinned(), std::nullopt);
        QCOMPARE(slow.hovered(), std::nullopt);
        clock->advance(0.4);
        QVERIFY(slow.isRevealing());
        clock->advance(0.41);
        QVERIFY(!slow.isRevealing());
        QVERIFY(!clock->hasJoined(&slow));
        QCOMPARE(slow.grab().toImage(), atOnce);
    }

    // A change of the tree or of the shown folder while a walk is under way starts it over on
    // what is shown now; the walk never goes on into folders that left the tree.
    void aChangeDuringTheWalkStartsItOver_data() {
        // The text selects the branch taken in the middle of the walk, with anything but the first
        // two going to the rescan.
        QTest::addColumn<QString>("change");
        QTest::newRow("into a folder") << "navigate";
        QTest::newRow("a folder collected") << "collect";
        QTest::newRow("the folder rescanned") << "rescan";
    }
    void aChangeDuringTheWalkStartsItOver() {
        QFETCH(QString, change);
        // Dropping the fixture's view leaves `slow` as the only view following the state and the
        // clock in this test.
        view.reset();
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/Work/big.mov", 500'000) && writeFile(home + "/Work/src/deep/a.cpp", 200'000) &&
                   writeFile(home + "/Work/src/b.cpp", 100'000) && writeFile(home + "/Work/docs/c.pdf", 250'000) &&
                   writeFile(home + "/top.txt", 10'000);
        }));
        state->setVisualization(AppState::Visualization::flow);
        state->navigate(node("Work"));
        QCOMPARE(state->current(), node("Work"));

        FlowView slow(*state, *clock);
        slow.setEntriesPerFrame(1);
        slow.resize(1000, 640);
        slow.show();
        QVERIFY(slow.data().sources.empty());
        clock->advance(1.0 / 60);
        clock->advance(1.0 / 60); // inside Work/src/deep by now
        // Makes sure the walk is unfinished. Otherwise the change would meet a complete chart, and
        // the test would prove nothing about starting over.
        QVERIFY(slow.isBuilding());

        if (change == "navigate") {
            state->navigate(node("Work/src"));
        } else if (change == "collect") {
            state->collect(node("Work/src/deep"));
            QVERIFY(!node("Work/src/deep"));
        } else {
            // The files change on disk first and the rescan then finds out. It finishes in the
            // background, so the event loop has to run while waiting, but the manual clock stands
            // still and gives the walk no frames meanwhile.
            QVERIFY(QDir(home + "/Work/src").removeRecursively());
            QVERIFY(writeFile(home + "/Work/new.txt", 40'000));
            state->navigation().rescanCurrentFolder();
            QTRY_VERIFY_WITH_TIMEOUT(!state->isRescanningFolder(), 20000);
            QVERIFY(!node("Work/src"));
        }
        const FileNode::Ptr shown = state->current();
        QVERIFY(shown);
        QVERIFY(slow.isBuilding());
        // One entry a frame: a walk that went on over the old tree first would take longer.
        const std::int64_t entries = entriesBelow(*shown);
        // Work starts with 7 entries below it. After the change 3 are left to walk for the
        // navigation, 5 after collecting `deep` with its file, and 4 after the rescan, and the
        // walk may take no more frames than that.
        const int frames = framesUntilBuilt(slow, entries);
        QVERIFY(!slow.isBuilding());
        QVERIFY2(frames <= entries, qPrintable(QString("%1 frames for %2 entries").arg(frames).arg(entries)));
        // The data gathered frame by frame have to equal those built in one go from the folder as
        // it is now. The check that follows rules out two empty results agreeing.
        compareData(slow.data(), FlowData::build(*shown, FlowView::maxSources));
        QVERIFY(slow.data().total > 0);
    }

    void pictures() {
        if (qEnvironmentVariable("ZELVANE_SHOTS").isEmpty()) QSKIP("ZELVANE_SHOTS names no folder");
        const QString dir = qEnvironmentVariable("ZELVANE_SHOTS");
        // Ends the reveal, so that both pictures show the complete chart.
        clock->advance(1);
        QVERIFY(view->grab().save(dir + "/flow-at-rest.png"));
        view->hover(Identity::age(AgeBucket::month));
        QVERIFY(view->grab().save(dir + "/flow-age-in-focus.png"));
    }
};

QTEST_MAIN(FlowViewTests)
#include "FlowViewTests.moc"
