// One folder, one colour: the live scan's arcs and dots, the sidebar's rows, the sunburst's
// slices and the flow diagram's bars all colour a top-level folder as the chart's layout does.
#include "Zelvane/Report/NodeRow.h"
#include "Zelvane/Start/ScanningView.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/CanvasDrawing.h"
#include "Zelvane/Visualization/FlowDrawing.h"
#include "Zelvane/Visualization/FlowView.h"
#include "Zelvane/Visualization/RingGeometry.h"
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"
#include "Fixtures/ScannedHome.h"

#include <QImage>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

bool close(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class FolderColourTests : public QObject {
    Q_OBJECT
    ScannedHome world;

private slots:
    void initTestCase() { Theme::apply(); }

    void aFolderHasOneColourInEveryView() {
        // Sizes unlike the names' order, and a loose file at the top that takes a place among
        // the folders: a folder's colour follows its place by size, not when it finished.
        const QStringList folders{"Archive", "Backups", "Code", "Documents", "Email", "Films", "Games",
                                  "Holidays", "Inbox", "Journal"};
        const std::vector<qint64> sizes{1'100'000, 9'000'000, 2'300'000, 5'200'000, 3'400'000,
                                        7'600'000, 1'700'000, 4'100'000, 2'900'000, 6'300'000};
        QVERIFY(world.scan([&](const QString& home) {
            for (int i = 0; i < folders.size(); ++i) {
                if (!writeFile(home + "/" + folders[i] + "/content.bin", sizes[std::size_t(i)])) return false;
            }
            return writeFile(home + "/disk image.iso", 8'000'000);
        }));
        AppState& state = *world.state;
        ScanSession& session = *world.session;
        QCOMPARE(state.current(), session.root());

        const ScanningView::Source live = ScanningView::Source::of(session);
        const ScanningView::Layout arcs = ScanningView::layout(live);
        const auto dots = ScanningView::recent(live);
        const FlowData flow = FlowData::build(*state.current(), FlowView::maxSources);
        QCOMPARE(arcs.parts.size(), std::size_t(folders.size() + 1)); // the loose files first

        int flowBars = 0;
        for (std::size_t k = 1; k < arcs.parts.size(); ++k) {
            const ScanningView::Part& part = arcs.parts[k];
            const QString name = ScanningView::name(live, part);
            const FileNode::Ptr folder = world.node(name);
            QVERIFY2(folder, qPrintable(name));
            const std::optional<HSB> color = ScanningView::color(live, part);
            QVERIFY(color);
            const QColor colour = Theme::colour(*color);

            // Its place among the root's children, largest first, picks the colour.
            const auto& children = session.root()->children;
            const std::size_t place = std::size_t(std::find(children.begin(), children.end(), folder) - children.begin());
            QCOMPARE(*color, SunburstLayout::topRingColor(*folder, place));

            QCOMPARE(NodeRow::dotColour(*folder, state.ringColors()), colour);
            const auto slice = std::find_if(state.segments().begin(), state.segments().end(),
                                            [&](const Segment& segment) { return segment.node == folder; });
            QVERIFY(slice != state.segments().end());
            QCOMPARE(slice->depth, 0);
            QCOMPARE(CanvasDrawing::fill(slice->color, 0, 0, 1), colour);
            for (std::size_t s = 0; s < flow.sources.size(); ++s) {
                if (flow.sources[s].node != folder) continue;
                QCOMPARE(FlowDrawing::color(FlowDrawing::Identity::source(int(s)), flow, state.ringColors()), colour);
                ++flowBars;
            }
            for (const auto& dot : dots) {
                if (dot.name == name) QCOMPARE(Theme::colour(dot.color), colour);
            }
        }
        QVERIFY(flowBars >= 5);

        // The painted arcs have those colours too.
        ScanningView view(session);
        view.playTick = [](int) {};
        view.resize(1102, 760);
        view.advance(100);
        view.advance(101);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Theme::background());
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QWidget* area = view.ringArea();
        const RingGeometry geometry(area->size());
        const double radius = (geometry.rings[0].inner + geometry.rings[0].outer) / 2;
        double start = 0;
        int sampled = 0;
        for (const ScanningView::Part& part : arcs.parts) {
            const double middle = start + part.width / 2;
            start += part.width;
            // Away from the top, where the particles gather at the ring's growing end.
            const std::optional<HSB> color = ScanningView::color(live, part);
            if (!color || middle < 0.15 || middle > 0.85 || part.width < 0.02) continue;
            // Three points along the arc: a passing particle may tint one of them, never all.
            QColor painted;
            for (const double along : {middle, middle - part.width / 4, middle + part.width / 4}) {
                const double angle = along * 2 * std::numbers::pi - std::numbers::pi / 2;
                const QPointF at = geometry.center + QPointF(radius * std::cos(angle), radius * std::sin(angle));
                painted = image.pixelColor(area->mapTo(&view, at.toPoint()));
                if (close(painted, Theme::colour(*color), 10)) break;
            }
            QVERIFY2(close(painted, Theme::colour(*color), 10),
                     qPrintable(ScanningView::name(live, part) + ": " + painted.name() + " for " + Theme::colour(*color).name()));
            ++sampled;
        }
        QVERIFY(sampled >= 4);
    }
};

QTEST_MAIN(FolderColourTests)
#include "FolderColourTests.moc"
