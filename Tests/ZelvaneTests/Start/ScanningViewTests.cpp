#include "Zelvane/Start/ScanningView.h"

#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Theme.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"
#include "Fixtures/ScannedHome.h"

#include <QtTest>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <numeric>

using namespace zelvane;
using Source = ScanningView::Source;

namespace {

ScanProgress::Snapshot snapshot(std::vector<std::pair<std::string, std::int64_t>> folders, std::int64_t topLevel,
                                std::int64_t loose = 0, std::int64_t bytes = -1) {
    ScanProgress::Snapshot s;
    std::int64_t sum = loose;
    for (auto& [name, size] : folders) {
        s.completed.push_back({name, size});
        sum += size;
    }
    s.topLevelFolders = topLevel;
    s.looseBytes = loose;
    s.bytes = bytes < 0 ? sum : bytes;
    s.files = 12;
    s.currentPath = "/data/projects/current";
    return s;
}

Source folder(ScanProgress::Snapshot s) {
    return {"projects", ScanSession::Kind::folder, std::nullopt, false, std::move(s)};
}

Source volume(ScanProgress::Snapshot s, std::int64_t total, std::int64_t free, ScanSession::Kind kind = ScanSession::Kind::volume) {
    VolumeInfo info;
    info.total = total;
    info.free = free;
    return {"Data", kind, info, false, std::move(s)};
}

std::vector<double> widths(const ScanningView::Layout& layout) {
    std::vector<double> w;
    for (const auto& part : layout.parts) w.push_back(part.width);
    return w;
}

// With ZELVANE_SHOTS set, keeps the picture there to look at.
void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("ZELVANE_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

const RingGeometry ring(QSizeF(1180 - 78, 760 - 120));

} // namespace

class ScanningViewTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Theme::apply(); } // the application's palette, as the window has it

    void nothingFinishedYetHasNoArcs() {
        const auto none = ScanningView::layout(folder(snapshot({}, 0)));
        QVERIFY(none.parts.empty());
        QCOMPARE(none.built, 0.0);
        QCOMPARE(none.pending, 0.0);
        // On a volume the growing end already runs from 0 to what was read.
        const auto reading = ScanningView::layout(volume(snapshot({}, 4, 0, 250), 2000, 1000));
        QVERIFY(reading.parts.empty());
        QCOMPARE(reading.built, 0.0);
        QCOMPARE(reading.pending, 0.25);
    }

    void aFolderOfLooseFilesIsOneGreyArc() {
        const Source source = folder(snapshot({}, 0, 5000));
        const auto layout = ScanningView::layout(source);
        QCOMPARE(layout.parts.size(), std::size_t(1));
        QCOMPARE(ScanningView::name(source, layout.parts[0]), QString("files"));
        QVERIFY(!ScanningView::color(source, layout.parts[0]));
        QCOMPARE(layout.parts[0].width, 1.0);
        QCOMPARE(layout.built, 1.0);
        QCOMPARE(layout.pending, 1.0);
    }

    void volumesMeasureAgainstUsedSpace() {
        const auto s = snapshot({{"Users", 300}, {"usr", 100}}, 5, 100, 600);
        const Source measured = volume(s, 2000, 1000);
        const auto onVolume = ScanningView::layout(measured);
        QCOMPARE(onVolume.built, 0.5);
        QCOMPARE(onVolume.pending, 0.6);
        QVERIFY(near(onVolume.parts[0].width, 0.1));
        QVERIFY(near(onVolume.parts[1].width, 0.3));
        QVERIFY(near(onVolume.parts[2].width, 0.1));
        // Without a tree to read their places from, folders take the chart's colours in turn.
        QCOMPARE(ScanningView::name(measured, onVolume.parts[2]), QString("usr"));
        QCOMPARE(ScanningView::color(measured, onVolume.parts[1]), std::optional(SunburstLayout::colorOf(FileNode::Kind::folder, ScanningView::hues()[0], 0)));
        QCOMPARE(ScanningView::color(measured, onVolume.parts[2]), std::optional(SunburstLayout::colorOf(FileNode::Kind::folder, ScanningView::hues()[1], 0)));
        // Blocks the file system keeps back for the administrator are not used: the same scan on
        // a disk of 2,000 bytes with 1,000 used and 800 free is measured against the 1,000.
        Source reserved = volume(s, 2000, 800);
        reserved.volume->usedSpace = 1000;
        const auto onReserved = ScanningView::layout(reserved);
        QCOMPARE(onReserved.built, 0.5);
        QCOMPARE(onReserved.pending, 0.6);
        // Nothing used, or a cloud folder with volume facts: the folder rule, 2 of 5 done.
        for (const Source& source : {volume(s, 1000, 1000), volume(s, 1000, 1500), volume(s, 2000, 1000, ScanSession::Kind::cloud)}) {
            const auto layout = ScanningView::layout(source);
            QCOMPARE(layout.built, 0.4);
            QCOMPARE(layout.pending, 0.4 + 0.6 / 5);
        }
        // The folder rule is not clamped, but the growing end is.
        const auto over = ScanningView::layout(folder(snapshot({{"a", 1}, {"b", 1}, {"c", 1}}, 2)));
        QCOMPARE(over.built, 1.5);
        QCOMPARE(over.pending, 1.0);
        QCOMPARE(ScanningView::tickStep(over.built), 7);
    }

    void arcsEaseAtNinePerSecondAndRestartWhenThePartsShrink() {
        ArcAnimator animator;
        QCOMPARE(animator.step({0.5}, 10), std::vector<double>{0}); // the first frame paints nothing
        QVERIFY(animator.hasArrival);
        animator.hasArrival = false;
        QVERIFY(near(animator.step({0.5}, 10 + 1.0 / 18)[0], 0.25)); // k = 0.5
        const auto jumped = animator.step({0.5, 0.2}, 10 + 1.0 / 18 + 0.12); // a gap over 1/9 s jumps
        QCOMPARE(jumped, (std::vector<double>{0.5, 0.2}));
        QVERIFY(animator.hasArrival);
        QCOMPARE(animator.landed, (std::vector<double>{10, 10 + 1.0 / 18 + 0.12}));
        QCOMPARE(animator.step({0.6, 0.3}, 9), (std::vector<double>{0.5, 0.2})); // time going back holds
        // Fewer parts than before (a new scan): the ring starts again from nothing.
        animator.hasArrival = false;
        QCOMPARE(animator.step({0.9}, 12), std::vector<double>{0.9 * 1}); // k clamps to 1 after the long gap
        QCOMPARE(animator.landed, std::vector<double>{12});
        QVERIFY(animator.hasArrival);
    }

    void theViewStepsOverARecordedScan() {
        ScanningView view;
        std::vector<int> ticks;
        view.playTick = [&](int step) { ticks.push_back(step); };
        const double t = 500;
        const std::vector<std::pair<double, ScanProgress::Snapshot>> recording{
            {t, snapshot({}, 4)},
            {t + 0.1, snapshot({{"a", 400}}, 4)},
            {t + 0.2, snapshot({{"a", 400}}, 4)},
            {t + 0.3, snapshot({{"a", 400}, {"b", 100}, {"c", 500}}, 4)},
            {t + 0.4, snapshot({{"a", 400}, {"b", 100}, {"c", 500}, {"d", 1}}, 4)},
        };
        for (const auto& [now, s] : recording) {
            view.setSource(folder(s));
            view.advance(now);
        }
        // One tick per arrival, its pitch rising with the finished share: 1/4, 3/4, 4/4.
        QCOMPARE(ticks, (std::vector<int>{1, 5, 7}));
        QCOMPARE(view.animator().widths.size(), std::size_t(4));
    }

    void recentRowsKeepTheirArcsHues() {
        const auto one = ScanningView::recent(folder(snapshot({{"only", 5}}, 3)));
        QCOMPARE(one.size(), std::size_t(1));
        QCOMPARE(one[0].opacity, 1.0);
        std::vector<std::pair<std::string, std::int64_t>> nine;
        for (int i = 0; i < 9; ++i) nine.push_back({"f" + std::to_string(i), 9 - i});
        const auto rows = ScanningView::recent(folder(snapshot(nine, 12)));
        QCOMPARE(rows.size(), std::size_t(5));
        QCOMPARE(rows.front().name, QString("f4"));
        QCOMPARE(rows.back().name, QString("f8"));
        const std::vector<double> opacities{0.48, 0.61, 0.74, 0.87, 1.0};
        for (std::size_t i = 0; i < 5; ++i) QVERIFY(near(rows[i].opacity, opacities[i]));
        const Source source = folder(snapshot(nine, 12));
        const auto layout = ScanningView::layout(source);
        for (std::size_t i = 0; i < 5; ++i) QCOMPARE(std::optional(rows[i].color), ScanningView::color(source, layout.parts[4 + i]));
        QCOMPARE(rows[1].color.hue, ScanningView::hues()[5]); // the sixth folder
        QCOMPARE(rows[4].color.hue, ScanningView::hues()[0]); // the ninth wraps
    }

    void foldersTakeTheColourOfTheirPlaceInTheTree() {
        // Finished in one order, placed largest first with ties in order of arrival; a file takes
        // a place among the ties too; one folder grew after it finished (out of its place by
        // size now) and one was collected.
        const FileNode::Ptr root = FileNode::make("scan", FileNode::Kind::folder, 0, 0);
        const std::vector<std::pair<std::string, std::int64_t>> finished{
            {"c", 5}, {"a", 9}, {"d", 5}, {"b", 5}, {"e", 1}, {"f", 3}, {"g", 5}, {"h", 2}, {"i", 5}, {"j", 5}};
        std::vector<FileNode::Ptr> nodes;
        for (const auto& [name, size] : finished) nodes.push_back(FileNode::make(name, FileNode::Kind::folder, size, 1));
        root->adopt(std::span<const FileNode::Ptr>(nodes.data(), 4));
        root->adopt(FileNode::make("disk.iso", FileNode::Kind::file, 5, 1));
        root->adopt(std::span<const FileNode::Ptr>(nodes.data() + 4, nodes.size() - 4));
        nodes[5]->adopt(FileNode::make("new", FileNode::Kind::file, 4, 1)); // f: 3 bytes, now 7
        nodes[7]->detach();                                                    // h: collected
        Source source = folder(snapshot(finished, 12));
        source.root = root;

        const auto expected = [&](std::size_t k) {
            const auto& children = root->children;
            const auto at = std::find(children.begin(), children.end(), nodes[k]);
            if (at == children.end()) return SunburstLayout::colorOf(FileNode::Kind::folder, ScanningView::hues()[k % 8], 0);
            return SunburstLayout::topRingColor(**at, std::size_t(at - children.begin()));
        };
        std::vector<std::size_t> all(finished.size());
        std::iota(all.begin(), all.end(), std::size_t(0));
        const std::vector<HSB> colors = ScanningView::folderColors(source, all);
        QCOMPARE(colors.size(), finished.size());
        int byPlace = 0;
        for (std::size_t k = 0; k < finished.size(); ++k) {
            QCOMPARE(colors[k], expected(k));
            QCOMPARE(ScanningView::folderColor(source, k), expected(k));
            if (colors[k] != SunburstLayout::colorOf(FileNode::Kind::folder, ScanningView::hues()[k % 8], 0)) ++byPlace;
        }
        QVERIFY(byPlace >= 5); // the fixture does tell places from finishing order
        const auto rows = ScanningView::recent(source);
        for (std::size_t i = 0; i < rows.size(); ++i) QCOMPARE(rows[i].color, expected(finished.size() - rows.size() + i));

        // Without the tree, or once it is gone, folders take the chart's colours in turn.
        Source alone = source;
        alone.root.reset();
        for (std::size_t k = 0; k < finished.size(); ++k)
            QCOMPARE(ScanningView::folderColor(alone, k), SunburstLayout::colorOf(FileNode::Kind::folder, ScanningView::hues()[k % 8], 0));
    }

    void theViewFollowsItsSessionFromScanToScan() {
        fixtures::ScannedHome world;
        QVERIFY(world.scan([](const QString& home) {
            return fixtures::writeFile(home + "/x/one.bin", 3000) && fixtures::writeFile(home + "/y/two.bin", 1000);
        }));
        ScanSession& session = *world.session;
        ScanningView view(session);
        view.playTick = [](int) {};
        QCOMPARE(view.source().snapshot.completed, session.snapshot().completed);

        // Other folders, scanned again: the view's list starts again with the new scan's.
        QVERIFY(QDir(world.home + "/x").removeRecursively() && QDir(world.home + "/y").removeRecursively());
        for (const char* name : {"p", "q", "r"})
            QVERIFY(fixtures::writeFile(world.home + "/" + name + "/file.bin", 2000));
        world.state->scan(&session, false);
        QVERIFY(session.isScanning());
        QVERIFY(QTest::qWaitFor([&] { return !session.isScanning(); }, 30000));
        const Source& followed = view.source();
        QCOMPARE(followed.snapshot.completed, session.snapshot().completed);
        QCOMPARE(followed.snapshot.bytes, session.snapshot().bytes);
        QVERIFY(followed.root.lock() == session.root());
        QStringList names;
        for (const auto& part : ScanningView::layout(followed).parts) names << ScanningView::name(followed, part);
        names.sort();
        QCOMPARE(names, (QStringList{"p", "q", "r"}));
        // What it paints is what a view made for the finished scan paints.
        ScanningView fresh(session);
        fresh.playTick = [](int) {};
        const auto paint = [](ScanningView& v) {
            v.advance(200);
            v.advance(201);
            QImage image(QSize(900, 600), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            v.drawRing(painter, QSizeF(900, 600));
            return image;
        };
        QCOMPARE(paint(view), paint(fresh));
    }

    void theGlobeLightsFromTheTop() {
        std::vector<ScanningView::Tile> all;
        for (const bool front : {false, true}) {
            for (auto& tile : ScanningView::tiles(ring, 3.5, 0.1, front)) all.push_back(tile);
        }
        QCOMPARE(all.size(), std::size_t(ScanningView::tileCount));
        int lit = 0;
        for (const auto& tile : all) {
            if (tile.fill) {
                ++lit;
                QVERIFY(tile.index < 17); // round(170 × 0.1) from the top
            }
        }
        QCOMPARE(lit, 17);
        // Each tile lies in one pass only, chosen by its depth as the globe turns.
        const auto front = ScanningView::tiles(ring, 3.5, 0.1, true);
        const auto back = ScanningView::tiles(ring, 3.5, 0.1, false);
        QCOMPARE(front.size() + back.size(), std::size_t(170));
        QVERIFY(ScanningView::tiles(ring, 0, 0.1, true).front().corners != ScanningView::tiles(ring, 5, 0.1, true).front().corners);
    }

    void anAdministratorScanTwinklesAndCirclesEvenly() {
        Source admin = folder(snapshot({}, 0));
        admin.isAdminScan = true;
        QVERIFY(!ScanningView::counter(admin));
        const auto tilesAt = [](double time) {
            std::vector<double> alphas;
            for (const bool front : {false, true})
                for (const auto& tile : ScanningView::tiles(ring, time, std::nullopt, front)) {
                    if (tile.fill) return std::vector<double>{-1};
                    alphas.push_back(tile.stroke.alphaF());
                }
            return alphas;
        };
        const auto early = tilesAt(1);
        QVERIFY(early.front() >= 0); // no lit tile
        QVERIFY(early != tilesAt(1.5)); // they twinkle

        const auto ringAt = [](double time) { return ScanningView::particles(ring, time, 0.3, true); };
        const auto now = ringAt(10);
        QCOMPARE(now.size(), std::size_t(44));
        // Particle k sits at k / 44 of a turn plus 0.03 turns a second.
        const auto angleOf = [](const QPointF& p) {
            const QPointF d = p - ring.center;
            double f = (std::atan2(d.y(), d.x()) + M_PI / 2) / (2 * M_PI);
            return f - std::floor(f);
        };
        for (int k : {0, 11, 43}) {
            double expected = k / 44.0 + 0.3;
            expected -= std::floor(expected);
            QVERIFY2(std::abs(angleOf(now[std::size_t(k)].centre) - expected) < 1e-6, qPrintable(QString::number(k)));
        }
        const double later = angleOf(ringAt(20)[0].centre);
        QVERIFY(std::abs(later - 0.6) < 1e-6);

        // A local scan's particles gather about the growing end instead.
        for (const auto& particle : ScanningView::particles(ring, 10, 0.3, false)) {
            QVERIFY(std::abs(angleOf(particle.centre) - 0.3) <= 0.11 + 1e-9);
        }
    }

    void theCounterReadsTheSnapshot() {
        const auto text = ScanningView::counter(folder(snapshot({{"a", 1'500'000}}, 2)));
        QVERIFY(text);
        QCOMPARE(text->first, QString("1.5 MB"));
        QCOMPARE(text->second, QString("12 files"));
    }

    void paintsAScanInProgress() {
        ScanningView view;
        view.playTick = [](int) {};
        view.resize(1102, 760);
        view.setSource(volume(snapshot({{"Users", 300'000}, {"Library", 120'000}, {"usr", 80'000}}, 9, 20'000, 700'000),
                              2'000'000, 1'000'000));
        view.advance(100);
        view.advance(101); // settled and landed
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgbF(0.055f, 0.063f, 0.09f));
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        keep(image, "scanning");

        // The first arc is the grey loose files, the next takes the first hue, past the finished
        // share lies only the growing end.
        const QWidget* area = view.ringArea();
        const RingGeometry geometry(area->size());
        const auto at = [&](double fraction) {
            const double r = (geometry.rings[0].inner + geometry.rings[0].outer) / 2;
            const double a = fraction * 2 * M_PI - M_PI / 2;
            return image.pixelColor(area->mapTo(&view, (geometry.center + QPointF(r * std::cos(a), r * std::sin(a))).toPoint()));
        };
        const QColor grey = at(0.005);
        QVERIFY(std::abs(grey.red() - grey.blue()) < 8 && grey.red() > 100);
        const QColor users = at(0.1);
        QVERIFY2(std::abs(users.hueF() - ScanningView::hues()[0]) < 0.03, qPrintable(users.name()));
        const QColor pending = at(0.6); // finished 0.52, reached 0.7
        QVERIFY(pending.red() > pending.blue()); // the accent's faint tint
        QVERIFY(pending.red() < 120);

        // The same moment of an administrator scan: no arcs arrive, nothing is lit.
        ScanningView admin;
        admin.playTick = [](int) {};
        admin.resize(1102, 760);
        Source source = volume(snapshot({}, 0), 2'000'000, 1'000'000);
        source.isAdminScan = true;
        admin.setSource(source);
        admin.advance(100);
        admin.advance(101);
        image.fill(QColor::fromRgbF(0.055f, 0.063f, 0.09f));
        admin.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        keep(image, "scanning-administrator");
        QVERIFY(admin.animator().widths.empty());
    }

    // Frames lag behind a busy window: a paint between them still draws an arc for every folder
    // the session reports finished, and the arrival tick plays once for them.
    void theRingDrawsWhatTheSessionSaysWhenFramesLag() {
        FrameClock& clock = FrameClock::shared();
        clock.setManualTime(500);
        ScanningView view;
        std::vector<int> ticks;
        view.playTick = [&](int step) { ticks.push_back(step); };
        view.resize(1102, 760);
        view.setSource(folder(snapshot({}, 8)));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        clock.advance(0.016); // a frame: nothing finished yet
        const Source half = folder(snapshot({{"a", 400'000}, {"b", 300'000}, {"c", 200'000}, {"d", 100'000}}, 8));
        clock.setManualTime(500.1); // no frame comes, while the session reports four of eight folders done
        view.setSource(half);
        clock.setManualTime(501); // and, a second later, still no frame
        view.setSource(half);
        QCOMPARE(ticks, std::vector<int>{ScanningView::tickStep(0.5)});

        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgbF(0.055f, 0.063f, 0.09f));
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        keep(image, "scanning-frames-lag");
        const QWidget* area = view.ringArea();
        const RingGeometry geometry(area->size());
        const auto at = [&](double fraction) {
            const double r = (geometry.rings[0].inner + geometry.rings[0].outer) / 2;
            const double a = fraction * 2 * M_PI - M_PI / 2;
            return image.pixelColor(area->mapTo(&view, (geometry.center + QPointF(r * std::cos(a), r * std::sin(a))).toPoint()));
        };
        const ScanningView::Layout layout = ScanningView::layout(half);
        QCOMPARE(layout.built, 0.5);
        double start = 0;
        for (std::size_t k = 0; k < layout.parts.size(); ++k) {
            const QColor painted = at(start + layout.parts[k].width / 2);
            const QColor wanted = Theme::colour(ScanningView::folderColor(half, k));
            QVERIFY2(std::abs(painted.hueF() - wanted.hueF()) < 0.03 && painted.saturationF() > 0.5,
                     qPrintable(QString("arc %1: %2 for %3").arg(k).arg(painted.name(), wanted.name())));
            start += layout.parts[k].width;
        }
        QVERIFY(at(0.8).saturationF() < 0.3); // past the growing end: the bare track

        clock.advance(0.016); // the late frame adds nothing
        QCOMPARE(ticks.size(), std::size_t(1));
        view.hide();
        clock.useRealTime();
    }

    void readsItsSessionAndItsRows() {
        ScanSession session("/srv/projects", std::nullopt);
        ScanningView view(session);
        QCOMPARE(view.source().name, QString("projects"));
        QCOMPARE(view.source().kind, ScanSession::Kind::folder);
        auto* title = view.findChild<QLabel*>("title");
        QVERIFY(title);
        QCOMPARE(title->text(), QString("Scanning “projects”"));
        Source admin = folder(snapshot({}, 0));
        admin.isAdminScan = true;
        view.setSource(admin);
        auto* path = view.findChild<QLabel*>("path");
        QCOMPARE(path->text(), QString("scanning as administrator…"));
        view.setSource(folder(snapshot({}, 0)));
        QCOMPARE(path->text(), QString("/data/projects/current"));
    }

    void keptPicturesFollowSizeRatioAndNewFolders() {
        // A view that painted before paints, after a resize, a new pixel ratio and a new folder,
        // exactly what a view that never painted does.
        const auto paint = [](ScanningView& view, QSize size, double ratio) {
            QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(QColor::fromRgbF(0.055f, 0.063f, 0.09f));
            QPainter painter(&image);
            view.drawRing(painter, QSizeF(size));
            return image;
        };
        const Source early = volume(snapshot({{"Users", 300'000}, {"Library", 120'000}}, 9, 20'000, 500'000), 2'000'000, 1'000'000);
        const Source later = volume(snapshot({{"Users", 300'000}, {"Library", 120'000}, {"usr", 80'000}}, 9, 20'000, 700'000),
                                    2'000'000, 1'000'000);
        const auto settled = [](ScanningView& view, const Source& source, double from) {
            view.playTick = [](int) {};
            view.setSource(source);
            view.advance(from);
            view.advance(from + 1); // every arc landed and settled
        };
        ScanningView kept;
        settled(kept, early, 100);
        paint(kept, {900, 600}, 1);
        ScanningView freshEarly;
        settled(freshEarly, early, 100);
        QCOMPARE(paint(kept, {1000, 700}, 2), paint(freshEarly, {1000, 700}, 2));
        settled(kept, later, 102);
        ScanningView freshLater;
        settled(freshLater, later, 102);
        QCOMPARE(paint(kept, {1000, 700}, 2), paint(freshLater, {1000, 700}, 2));
        QCOMPARE(paint(kept, {1000, 700}, 1), paint(freshLater, {1000, 700}, 1));
    }

    void tinySizesPaintWithoutHarm() {
        // A ring area squeezed below the ring's 40-point floor: the globe, the counter and the
        // recent folders are cut by the clip the area paints under, and nothing lands beyond it.
        ScanningView view;
        view.setSource(folder(snapshot({{"a", 1}, {"b", 2}}, 2)));
        view.advance(1);
        constexpr int margin = 80;
        for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(40, 3)}) {
            QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.translate(margin, margin);
            painter.setClipRect(QRect(QPoint(), size));
            const QRegion clip = painter.clipRegion();
            view.drawRing(painter, size);
            QCOMPARE(painter.clipRegion(), clip);
            QCOMPARE(painter.transform(), QTransform::fromTranslate(margin, margin));
            painter.end();
            const QRect area(QPoint(margin, margin), size);
            int outside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) outside += !area.contains(x, y) && image.pixel(x, y) != qRgb(0, 0, 0);
            }
            QCOMPARE(outside, 0);
        }
    }
};

QTEST_MAIN(ScanningViewTests)
#include "ScanningViewTests.moc"
