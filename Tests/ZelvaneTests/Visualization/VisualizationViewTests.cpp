/*
 * Drives the chart view on manual time: the FrameClock delivers frames when a test advances it, so
 * morph, tilt and hover can be read at exact moments. Input goes into the view or the app state,
 * which the view follows; results are read back from the state, from hit() or from pixels.
 * settle() runs frames until the view leaves the clock, and comes before looking at a chart at
 * rest. Hover pictures are checked against the whole chart painted in one go.
 */
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/NodeDrag.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/CanvasDrawing.h"
#include "Zelvane/Visualization/DragPreview.h"
#include "Zelvane/Visualization/TiltedDrawing.h"
#include "Zelvane/Visualization/VisualizationView.h"
#include "Fixtures/ScannedHome.h"

#include <QMimeData>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace zelvane;
using namespace zelvane::fixtures;
using Vis = AppState::Visualization;

namespace {

bool near(double a, double b, double within = 1e-3) { return std::abs(a - b) <= within; }

// Compares red, green and blue with room for rounding; alpha is left out.
bool close(QColor a, QColor b, int within = 3) {
    return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
           std::abs(a.blue() - b.blue()) <= within;
}

} // namespace

class VisualizationViewTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;
    // The view is built on the state and the clock, so it is declared last and destroyed first;
    // cleanup() keeps the same order.
    std::unique_ptr<FrameClock> clock;
    std::unique_ptr<VisualizationView> view;

    FileNode::Ptr node(const QString& relative) { return world.node(relative); }

    // The pointer reaches into the state's list of segments. After a navigation the segment has to
    // be looked up again, since the list then describes another folder.
    const Segment* segmentOf(const FileNode::Ptr& n) {
        for (const auto& s : state->segments())
            if (s.node == n) return &s;
        return nullptr;
    }
    const Segment* segmentOfKind(FileNode::Kind kind) {
        for (const auto& s : state->segments())
            if (s.node->kind == kind) return &s;
        return nullptr;
    }

    // The middle of a segment's sector, flat or raised by the tilt.
    QPointF middleOf(const Segment& s, double tilt = 0) {
        const auto& g = view->geometry();
        const auto ring = g.radii(s.depth);
        const auto projection = Projection::make(g, view->width(), tilt);
        // Turns start straight above while angles start to the right, hence the quarter turn taken
        // off. A span from 0 to 0.25 has its middle at 0.125, so theta is π/4 − π/2 = −π/4: up and
        // to the right, as y points down.
        const double theta = (s.start + s.end) / 2 * 2 * std::numbers::pi - std::numbers::pi / 2;
        return projection.point(theta, (ring.inner + ring.outer) / 2, Projection::ringHeight(s.depth) * tilt);
    }

    // Frames until nothing moves, as the clock would deliver them.
    void settle() {
        // 600 frames of 1/60 second make ten seconds of chart time, a limit that turns a motion
        // without end into a failure instead of a hang.
        for (int i = 0; i < 600 && clock->hasJoined(view.get()); ++i) clock->advance(1.0 / 60);
        QVERIFY(!clock->hasJoined(view.get()));
    }

private slots:
    void initTestCase() { Theme::apply(); }

    void init() {
        QVERIFY(world.scan([](const QString& home) {
            // Sizes shape the chart: Movies has 5,000,000 bytes, Docs 1,500,000 + 120 × 20,000 =
            // 3,900,000, and notes.txt is a file right at the root.
            bool written = writeFile(home + "/Movies/big.mov", 4'000'000) && writeFile(home + "/Movies/clip.mov", 1'000'000) &&
                           writeFile(home + "/Docs/report.pdf", 1'500'000) && writeFile(home + "/notes.txt", 700'000);
            // More files than a folder keeps one by one: the rest fold into its small files.
            for (int i = 0; i < 120; ++i) written = written && writeFile(home + QString("/Docs/many/page-%1.txt").arg(i), 20'000);
            return written;
        }));
        clock = std::make_unique<FrameClock>();
        // From here time moves with advance(), so tests can name moments as t0 plus an offset.
        clock->setManualTime(100);
        view = std::make_unique<VisualizationView>(*state, *clock);
        view->resize(600, 400);
        view->show();
        settle();
    }
    void cleanup() {
        view.reset();
        clock.reset();
        world.reset();
    }

    void theFlatChartHitsWhatItPaints() {
        const auto movies = node("Movies");
        const Segment* s = segmentOf(movies);
        QVERIFY(s);
        const QPointF p = middleOf(*s);
        const auto hit = view->hit(p);
        QCOMPARE(hit.kind, VisualizationView::HitKind::node);
        QCOMPARE(hit.node, movies);
        const QImage image = view->grab().toImage();
        // Ties painting to hit testing: the point that hits Movies also has its colour.
        QVERIFY(close(image.pixelColor(p.toPoint()), CanvasDrawing::fill(s->color, 0, 0, 1)));
        QCOMPARE(view->hit(view->geometry().center).kind, VisualizationView::HitKind::core);
        QCOMPARE(view->hit(QPointF(2, 2)).kind, VisualizationView::HitKind::nothing);
    }

    void theMorphTakesASecondAndHitsNothingMeanwhile() {
        const double t0 = clock->now();
        state->setVisualization(Vis::treemap);
        QVERIFY(view->isMorphing());
        QVERIFY(near(view->progress(t0 + 0.5), 0.5));
        // The values fit the easing 3t² − 2t³: at 0.8 that is 1.92 − 1.024 = 0.896, and at 0.5 it
        // is 0.5. progress() takes the time as an argument, so no frame has to run first.
        QVERIFY(near(view->progress(t0 + 0.8), 0.896));
        clock->advance(0.5);
        // At rest the centre would hit the core; in mid-morph it hits nothing.
        QCOMPARE(view->hit(view->geometry().center).kind, VisualizationView::HitKind::nothing);
        settle();
        QVERIFY(!view->isMorphing());
        QCOMPARE(view->progress(clock->now()), 1.0);

        // In the treemap the deepest rectangle under the point wins.
        const auto movies = node("Movies");
        const Segment* folder = segmentOf(movies);
        const Segment* page = segmentOf(node("Movies/big.mov"));
        QVERIFY(folder && page);
        const QRectF pageRect = view->rects()[static_cast<std::size_t>(page->id)];
        QCOMPARE(view->hit(pageRect.center()).node, page->node);
        const QRectF folderRect = view->rects()[static_cast<std::size_t>(folder->id)];
        QCOMPARE(view->hit(folderRect.topLeft() + QPointF(0.5, 0.5)).node, movies); // its 2-point margin
        const QImage image = view->grab().toImage();
        QVERIFY(close(image.pixelColor((pageRect.bottomRight() - QPointF(3, 3)).toPoint()),
                      CanvasDrawing::fill(page->color, 0, 0, 1)));
    }

    void switchingBackHalfwayShowsTheSunburstAtOnce() {
        const double t0 = clock->now();
        state->setVisualization(Vis::treemap);
        clock->advance(0.5);
        QVERIFY(near(view->progress(clock->now()), 0.5));
        state->setVisualization(Vis::sunburst);
        // There is no run backwards: the value drops from 0.5 to 0 at once, and the later checks
        // show that no leftover morph lifts it again.
        QCOMPARE(view->progress(clock->now()), 0.0);
        clock->advance(0.3);
        QCOMPARE(view->progress(clock->now()), 0.0);
        settle();
        QCOMPARE(view->progress(clock->now()), 0.0);
        QVERIFY(clock->now() > t0);
    }

    void aTiltedChartWaitsForTheTiltBeforeMorphing() {
        state->setIs3D(true);
        QCOMPARE(view->tiltTarget(), 1.0);
        settle();
        QCOMPARE(view->animator().tilt(), 1.0);
        const double t0 = clock->now();
        state->setVisualization(Vis::treemap);
        QCOMPARE(view->tiltTarget(), 0.0);
        // The tilt goes down first. The morph starts 0.35 seconds after the change, so 0.3 still
        // gives 0, and 0.35 + 0.5 is the midpoint of the one-second morph.
        QCOMPARE(view->progress(t0 + 0.3), 0.0);
        QVERIFY(near(view->progress(t0 + 0.35 + 0.5), 0.5));
        clock->advance(0.3);
        QVERIFY(view->animator().tilt() < 1);
    }

    void atFullTiltTheRaisedRingsAndTheFloatingDiscAreHit() {
        state->setIs3D(true);
        settle();
        const auto& g = view->geometry();
        const QPointF disc(g.center.x(), g.center.y() - 50);
        QCOMPARE(view->hit(disc).kind, VisualizationView::HitKind::core);
        const auto movies = node("Movies");
        const Segment* s = segmentOf(movies);
        QCOMPARE(s->depth, 0);
        // hit() has to undo the projection that middleOf() applies at full tilt, ring height
        // included.
        const QPointF top = middleOf(*s, 1); // 65 points above the floor
        QCOMPARE(view->hit(top).node, movies);
    }

    void anOverrideFixesTheMorphAndNeverTilts() {
        state->setIs3D(true);
        // The override wins over the state: 3D is on, yet the tilt target is 0, and after two
        // seconds, twice a morph's length, the value is still 0.3.
        state->setMorphOverride(0.3);
        QCOMPARE(view->progress(clock->now()), 0.3);
        QCOMPARE(view->tiltTarget(), 0.0);
        state->setVisualization(Vis::treemap);
        clock->advance(2);
        QCOMPARE(view->progress(clock->now()), 0.3);
        state->setMorphOverride(std::nullopt);
    }

    // The chart at rest as the view paints it, on no background: the disc lies over its middle.
    QImage rendered() {
        // Sized in device pixels, with the ratio set on the image so that drawing stays in the
        // view's points.
        QImage image(view->size() * view->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(view->devicePixelRatio());
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which keeps uncovered pixels
        // transparent.
        view->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }
    // The whole chart painted in one go, hover and all, as a frame at rest always was.
    QImage paintedWhole(double morph) {
        QImage image(view->size() * view->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(view->devicePixelRatio());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CanvasDrawing::Texts texts;
        // Takes shapes, tilt and ghosts from the view and the time from the clock, so it has to be
        // called before the clock moves past the frame it is compared with.
        CanvasDrawing::draw(painter, {QSizeF(view->size()), view->geometry(), state->segments(), view->shapes(), morph,
                                      view->animator().tilt(), view->animator().ghosts(), clock->now(), &texts});
        return image;
    }
    // Pixels that differ between the two, outside the disc when it shows.
    int differences(const QImage& a, const QImage& b, bool withDisc) {
        const double dpr = view->devicePixelRatio();
        const QPointF c = view->geometry().center * dpr;
        // A core radius of 37.38 gives 37.38 × 1.35 + 8 = 58.463 points, times the pixel ratio.
        // Distances are taken from pixel centres, hence the 0.5 below.
        const double r = (view->geometry().coreRadius * 1.35 + 8) * dpr; // its glow included
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if ((!withDisc || std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y()) > r) && a.pixel(x, y) != b.pixel(x, y)) ++count;
        return count;
    }

    // A hover coming and going is painted over the cached chart, which stays as it was built; the
    // pixels are the ones painting the whole chart gives.
    void aHoverIsPaintedOverTheCachedChart() {
        const auto movies = node("Movies");
        const auto report = node("Docs/report.pdf");
        for (const Vis shown : {Vis::sunburst, Vis::treemap}) {
            state->setVisualization(shown);
            settle();
            const bool disc = shown == Vis::sunburst;
            const double morph = disc ? 0 : 1;
            const QImage still = rendered();
            // Read after rendered(), so that the build for the chart now shown is already counted.
            const int builds = view->baseBuilds();
            QVERIFY(builds > 0);
            for (const auto& hovered : {movies, report, movies}) {
                state->setHovered(hovered);
                for (int i = 0; i < 4; ++i) {
                    clock->advance(1.0 / 60); // mid-spring
                    // The picture is thrown away; painting it is what would raise baseBuilds() if
                    // the hover made the cached chart stale.
                    rendered();
                }
                settle();
                const QImage lit = rendered();
                QCOMPARE(view->baseBuilds(), builds);
                // Makes sure the hover shows at all, without which the match with the whole chart
                // would say little.
                QVERIFY(differences(lit, still, disc) > 50);
                QCOMPARE(differences(lit, paintedWhole(morph), disc), 0);
            }
            state->setHovered({});
            settle();
            // Back to the first picture to the pixel: nothing of the hover stays behind in the
            // cache.
            QCOMPARE(differences(rendered(), still, disc), 0);
            QCOMPARE(view->baseBuilds(), builds);
        }
    }

    // Over the tilted chart too, a hover repaints only the slices it reaches, and the pixels are
    // the ones painting the whole chart gives (the raised disc left out).
    void aHoverOverTheTiltedChartRepaintsWhatItReaches() {
        state->setIs3D(true);
        settle();
        QCOMPARE(view->animator().tilt(), 1.0);
        const double dpr = view->devicePixelRatio();
        // The tilt moves the disc away from the chart's centre, so differences() does not fit
        // here; the circle left out is centred where the raised disc is.
        const QPointF disc = view->geometry().center + QPointF(0, Projection::sink - Projection::discHeight);
        const double r = (view->geometry().coreRadius * 1.35 + 8) * dpr;
        auto differing = [&](const QImage& a, const QImage& b) {
            int count = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (std::hypot(x + 0.5 - disc.x() * dpr, y + 0.5 - disc.y() * dpr) > r && a.pixel(x, y) != b.pixel(x, y))
                        ++count;
            return count;
        };
        const QImage still = rendered();
        const int builds = view->baseBuilds();
        for (const auto& hovered : {node("Movies"), node("Docs/report.pdf")}) {
            state->setHovered(hovered);
            clock->advance(2.0 / 60); // mid-spring
            // Both pictures are taken at the same clock time, so the hover has to agree while it
            // is still moving and not just once it has settled.
            QCOMPARE(differing(rendered(), paintedWhole(0)), 0);
            settle();
            const QImage lit = rendered();
            QVERIFY(differing(lit, still) > 50);
            QCOMPARE(differing(lit, paintedWhole(0)), 0);
            QCOMPARE(view->baseBuilds(), builds);
        }
        state->setHovered({});
        settle();
        QCOMPARE(differing(rendered(), still), 0);
        state->setIs3D(false);
        settle();
    }

    void hoveringPublishesTheNodeAndLightsTheDisc() {
        const auto movies = node("Movies");
        QTest::mouseMove(view.get(), middleOf(*segmentOf(movies)).toPoint());
        QCOMPARE(state->hovered(), movies);
        const QPoint centre = view->geometry().center.toPoint();
        QTest::mouseMove(view.get(), centre);
        QVERIFY(!state->hovered());
        QVERIFY(!view->isCoreHovered()); // the root has nowhere to go up to
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);

        state->navigate(movies);
        settle();
        // One point off the last position, so that the pointer really moves. Movies is shown now,
        // and the disc leads up to the root.
        QTest::mouseMove(view.get(), centre + QPoint(1, 0));
        QVERIFY(view->isCoreHovered());
        QCOMPARE(view->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(view.get(), QPoint(2, 2));
        QVERIFY(!view->isCoreHovered());
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
    }

    void clicksWalkTheTree() {
        const QPointF centre = view->geometry().center;
        view->tap(centre);
        QCOMPARE(state->current(), session->root()); // the root's disc goes nowhere

        const Segment* small = segmentOfKind(FileNode::Kind::smallFiles);
        QVERIFY(small);
        // The parent link is weak, so it is locked into an owning pointer. This comes before the
        // tap, after which small is no longer to be used.
        const auto folderOfSmall = small->node->parent.lock();
        view->tap(middleOf(*small));
        QCOMPARE(state->current(), folderOfSmall);
        settle();
        view->tap(centre);
        // The disc leads from many to its parent, Docs. The chart came here straight from the
        // root, so a step back in the history would have ended there instead.
        QCOMPARE(state->current(), node("Docs"));
        settle();

        view->tap(centre);
        settle();
        const auto notes = node("notes.txt");
        view->tap(middleOf(*segmentOf(notes)));
        QCOMPARE(state->current(), session->root()); // a file in the sunburst: nothing

        state->setVisualization(Vis::treemap);
        settle();
        const auto big = node("Movies/big.mov");
        view->tap(view->rects()[static_cast<std::size_t>(segmentOf(big)->id)].center());
        // In the treemap a tapped file opens the folder it lies in, where the sunburst did
        // nothing.
        QCOMPARE(state->current(), node("Movies"));
    }

    void aDragCarriesThePathAsTextAndBytesButNoURL() {
        const auto big = node("Movies/big.mov");
        state->setHovered(big);
        auto payload = DragPreview::payload(*state);
        QCOMPARE(payload->text(), home + "/Movies/big.mov");
        QVERIFY(!payload->hasUrls());
        QCOMPARE(payload->formats(), (QStringList{"text/plain", NodeDrag::pathFormat}));
        QCOMPARE(payload->data(NodeDrag::pathFormat), QFile::encodeName(home + "/Movies/big.mov"));

        const Segment* small = segmentOfKind(FileNode::Kind::smallFiles);
        state->setHovered(small->node);
        // A node that cannot be dragged still gives a payload object, just one without formats,
        // and a single transparent pixel as its picture.
        QVERIFY(DragPreview::payload(*state)->formats().isEmpty());
        QCOMPARE(DragPreview::pixmap(small->node.get(), 1).size(), QSize(1, 1));
        QCOMPARE(DragPreview::pixmap(small->node.get(), 1).toImage().pixelColor(0, 0).alpha(), 0);

        state->navigate(node("Movies"));
        state->setHovered(node("Movies")); // the shown folder cannot be collected
        QVERIFY(DragPreview::payload(*state)->formats().isEmpty());
        state->setHovered(big);
        const QPixmap card = DragPreview::pixmap(big.get(), 1);
        QVERIFY(card.width() > 60 && card.height() > 14);
    }

    void picturesAndTinySizes() {
        state->navigate(node("Docs"));
        settle();
        // The disc can light up because Docs has a parent; settle() lets the light finish before
        // the picture is taken.
        QTest::mouseMove(view.get(), view->geometry().center.toPoint());
        settle();
        QVERIFY(view->isCoreHovered());
        const QImage lit = view->grab().toImage();
        const QPointF rim = view->geometry().center + QPointF(view->geometry().coreRadius - 0.6, 0);
        QVERIFY(lit.pixelColor(rim.toPoint()).red() > 150); // the lit accent border
        // Pictures are written only when the variable is set, and its folder has to exist, since
        // save() fails otherwise.
        if (const QString dir = qEnvironmentVariable("ZELVANE_SHOTS"); !dir.isEmpty()) {
            QVERIFY(lit.save(dir + "/canvas-disc-lit.png"));
            state->setHovered(node("Docs/report.pdf"));
            QVERIFY(DragPreview::pixmap(state->hovered().get(), 2).save(dir + "/drag-preview.png"));
        }
        // No result is compared: sizes with no room for the rings just have to get through a
        // resize, a frame and a paint without a crash.
        for (const QSize tiny : {QSize(0, 0), QSize(1, 1), QSize(3, 2)}) {
            view->resize(tiny);
            clock->advance(0.1);
            view->grab();
        }
    }
};

QTEST_MAIN(VisualizationViewTests)
#include "VisualizationViewTests.moc"
