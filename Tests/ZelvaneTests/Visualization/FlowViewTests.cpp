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

class FlowViewTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;
    std::unique_ptr<FrameClock> clock;
    std::unique_ptr<FlowView> view;

    FileNode::Ptr node(const QString& relative) { return world.node(relative); }

    int sourceNamed(const char* name) {
        const auto& sources = view->data().sources;
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i].name == name) return static_cast<int>(i);
        return -1;
    }

    QPointF middleOf(const Identity& id) {
        const auto layout = view->layout();
        const auto* bar = layout.node(id);
        return bar ? FlowDrawing::bar(*bar, view->frame()).center() : QPointF(-1, -1);
    }

private slots:
    void initTestCase() { Theme::apply(); }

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
    void cleanup() {
        view.reset();
        clock.reset();
        world.reset();
    }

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
        view->tap(Identity::age(AgeBucket::month));
        view->tap(Identity::source(sourceNamed("notes.txt")));
        QCOMPARE(QuickLook::shared().url(), QUrl::fromLocalFile(home + "/notes.txt"));
        QCOMPARE(state->current(), session->root());

        const int movies = sourceNamed("Movies");
        view->hover(Identity::source(movies));
        view->tap(Identity::source(movies));
        QCOMPARE(state->current(), node("Movies"));
        // The new layout clears focus and pin and replays the reveal.
        QCOMPARE(view->hovered(), std::nullopt);
        QCOMPARE(view->pinned(), std::nullopt);
        QVERIFY(view->isRevealing());
        QCOMPARE(view->revealProgress(), 0.0);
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

    void pictures() {
        if (qEnvironmentVariable("ZELVANE_SHOTS").isEmpty()) QSKIP("ZELVANE_SHOTS names no folder");
        const QString dir = qEnvironmentVariable("ZELVANE_SHOTS");
        clock->advance(1);
        QVERIFY(view->grab().save(dir + "/flow-at-rest.png"));
        view->hover(Identity::age(AgeBucket::month));
        QVERIFY(view->grab().save(dir + "/flow-age-in-focus.png"));
    }
};

QTEST_MAIN(FlowViewTests)
#include "FlowViewTests.moc"
