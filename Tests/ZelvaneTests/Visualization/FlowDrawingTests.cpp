/*
 * Checks how the flow chart is measured, hit, captioned, coloured and painted, using numbers
 * worked out by hand and pictures compared pixel for pixel. Data runs one way: a file tree becomes
 * FlowData, FlowLayout places its bars and links for a height, and FlowDrawing turns the layout
 * plus a Frame into hits, labels and pixels. Data, layout and frame have to describe the same
 * folder and size, so the tests either share the fixture's set or build all of them together. The
 * later tests keep one FlowRibbons across a series of frames and read its running counters, which
 * makes the order of their steps part of the expectation.
 */
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/FlowDrawing.h"
#include "ZelvaneCore/DiskModel/Classification.h"
#include "Fixtures/LayoutTrees.h"
#include "Fixtures/TreeBuilder.h"

#include <QPainter>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using Identity = FlowLayout::Identity;
using C = FileCategory;
using A = AgeBucket;

namespace {

// The literal coordinates below, such as 210 and 1052, hold for this size only. Changing it means
// working them out again.
const QSizeF area(1180, 760);

// Takes the layout's height from the same area the shared frame is made for, so that bars, links
// and frame agree. The 9 repeats the one given to FlowData::build for the shared data.
FlowLayout laidOut(const FlowData& data) { return FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(area), 9); }

// Lets a test use a bar directly instead of checking a pointer at each use. An identity without a
// bar trips the assertion in a debug build, and the reference is good only while the layout is.
const FlowLayout::Node& nodeOf(const FlowLayout& layout, Identity id) {
    const auto* n = layout.node(id);
    Q_ASSERT(n);
    return *n;
}

// One image pixel is one point here, so chart coordinates can be rounded straight to pixels.
// Filling with the theme's background lets a test take a pixel of another colour as proof that
// something was painted there.
QImage blank() {
    QImage image(area.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::background());
    return image;
}

// A data set of one source and one kind, so a single ribbon can be looked at alone.
FlowData single(std::int64_t bytes) {
    // The layout made from this has exactly two links, source to kind and kind to age. Cells run
    // parallel to sources, and the total has to equal the sum of the sources, so all three are
    // filled with the same amount.
    FlowData data;
    // No node stands behind this source, so no ring colour can be looked up for it and it is drawn
    // in the neutral grey the reveal test expects.
    data.sources.push_back({nullptr, "only", bytes});
    FileNode::Breakdown cells{};
    // A breakdown is one flat array, with cell() turning a kind and an age into an index. The
    // braces above set the other cells to zero, which leaves this as the source's only share.
    cells[static_cast<std::size_t>(FileClassifier::cell(C::apps, A::month))] = bytes;
    data.cells.push_back(cells);
    data.total = bytes;
    return data;
}

} // namespace

// The shared members are const, so no test can disturb another through them. A test that needs a
// different name, thickness or set of bars changes a copy or builds its own data.
class FlowDrawingTests : public QObject {
    Q_OBJECT
    const FileNode::Ptr home = homeTree();
    // Members are initialised in the order they are declared: the data read the tree, and the
    // layout reads the data. Moving one of them above what it reads would use it before it exists.
    const FlowData data = FlowData::build(*home, 9);
    const FlowLayout layout = laidOut(data);
    const FlowDrawing::Frame frame = FlowDrawing::Frame::make(area);

private slots:
    // At a width of 1180 the outer columns stand at 210 and 1052 and the middle one halfway, at
    // 631. A width of 400 still leaves 120 points for the source labels, and a height of 100 still
    // gives the layout 60. Layout coordinates start at 0, so a bar is drawn 58 points lower than
    // its node says, and 12 wide.
    void theFrameFollowsTheWidth() {
        QCOMPARE(frame.columns, (std::array<double, 3>{210, (210 + 1052) / 2.0, 1052}));
        QCOMPARE(FlowDrawing::Frame::make(QSizeF(400, 300)).columns[0], 120.0);
        QCOMPARE(FlowDrawing::Frame::layoutHeight(QSizeF(400, 100)), 60.0);
        const auto& source = layout.nodes.front();
        QCOMPARE(FlowDrawing::bar(source, frame), QRectF(210, source.top + 58, 12, source.bottom - source.top));
    }

    // Checks the zones from the outside in. A source answers as far as the chart's left edge and
    // an age up to its right edge, while a kind's label zone is bounded: 100 points past its bar
    // at 631 + 12 still hits, and 111 points past it does not.
    void hitsFollowBarsLabelsAndRibbons() {
        const auto& source = layout.nodes.front();
        const auto& kind = nodeOf(layout, Identity::category(C::video));
        const auto& age = nodeOf(layout, Identity::age(A::older));
        const auto middle = [&](const FlowLayout::Node& n) { return FlowDrawing::bar(n, frame).center().y(); };
        QCOMPARE(FlowDrawing::target(QPointF(0, middle(source)), layout, frame), source.identity);
        QCOMPARE(FlowDrawing::target(QPointF(frame.columns[1] + 12 + 100, middle(kind)), layout, frame), kind.identity);
        QCOMPARE(FlowDrawing::target(QPointF(1179, middle(age)), layout, frame), age.identity);
        QCOMPARE(FlowDrawing::target(QPointF(frame.columns[1] + 12 + 111, middle(kind)), layout, frame), std::nullopt);

        // On a source's ribbon, halfway: the ribbon's top edge there lies halfway down.
        const double x = (frame.columns[0] + 12 + frame.columns[1]) / 2;
        // Ribbons under 6 points are left out, so that the probed point lies well inside the
        // ribbon. It is taken at x = (222 + 631) / 2 = 426.5, half the thickness below the
        // ribbon's top edge.
        for (const auto& link : layout.links) {
            if (link.from.kind != Identity::Case::source || link.thickness < 6) continue;
            const double top = frame.top + (link.fromTop + link.toTop) / 2;
            const auto hit = FlowDrawing::target(QPointF(x, top + link.thickness / 2), layout, frame);
            // Where ribbons overlap, the one later in the list wins: never an earlier one.
            QVERIFY(hit && hit->kind == Identity::Case::source);
            // Walks from the end of the list back to this link, comparing addresses, which works
            // because both loops refer to elements of the same vector. Just the links behind this
            // one are looked at, as only they can take the hit from it.
            bool laterCovers = false;
            for (auto later = layout.links.rbegin(); later != layout.links.rend() && &*later != &link; ++later) {
                if (later->from.kind != Identity::Case::source) continue;
                const double m = frame.top + (later->fromTop + later->toTop) / 2;
                // Thin ribbons are taken to be at least 2 points thick, with 1 point of slack on
                // both sides. One 0.5 thick with its top at 300 thus counts as covering 299 to
                // 303. The wide estimate errs towards skipping the exact comparison below.
                if (m - 1 <= top + link.thickness / 2 && top + link.thickness / 2 <= m + std::max(2.0, later->thickness) + 1)
                    laterCovers = true;
            }
            // When a later ribbon may cover the point, the answer can rightly be another source,
            // so only the kind of the hit has been checked.
            if (!laterCovers) QCOMPARE(*hit, link.from);
        }
        // A ribbon from a kind to an age is never hit.
        const double between = (frame.columns[1] + 12 + 111 + frame.columns[2] - 7) / 2;
        // The column probed is x = (754 + 1045) / 2 = 899.5, past the kinds' label zone and short
        // of the age bars. Stepping 3 points down the full height crosses whatever ribbons run
        // there.
        for (double y = 0; y < area.height(); y += 3)
            QVERIFY(!FlowDrawing::target(QPointF(between, y), layout, frame));
    }

    // A name longer than the room left of its bar keeps its start and its end, shortened in the
    // middle, and stays inside the chart; a short one is shown whole, ending 8 points from its bar.
    void sourceLabelsStayInsideTheChart() {
        // At this width the source bar stands at 120, which leaves a label the points from 8 to
        // 112.
        const QSizeF narrow(400, 300);
        const FlowDrawing::Frame small = FlowDrawing::Frame::make(narrow);
        const std::string longName = "Quarterly reports and board minutes from every year since the start.pdf";
        // Only the name is replaced. The single source keeps its index 0 and its bytes, so the
        // bar's place does not depend on the text.
        FlowData data = single(1'000'000);
        data.sources.front().name = longName;
        const FlowLayout laid = FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(narrow), 9);
        const auto& source = nodeOf(laid, Identity{Identity::Case::source, 0});
        const QRectF bar = FlowDrawing::bar(source, small);
        FlowDrawing::Texts texts;
        const QString name = QString::fromStdString(longName);
        // A precondition: if the name fitted left of the bar, the checks below would pass or fail
        // without the shortening being tried.
        QVERIFY(texts.plain.advance(name) > bar.left());

        const auto label = FlowDrawing::placeLabel(name, texts.plain, source, small);
        QVERIFY2(label.left >= 8, qPrintable(QString::number(label.left)));
        // Source labels are aligned by their right end, so the left position has to follow from
        // the width of the shortened text, not of the full name. The end is expected at 120 - 8 =
        // 112, with a small tolerance for the sum of fractional widths.
        QVERIFY(std::abs(label.left + texts.plain.advance(label.text) - (bar.left() - 8)) < 0.01);
        QVERIFY2(label.text.startsWith("Quar") && label.text.endsWith(".pdf"), qPrintable(label.text));
        // U+2026 is the single ellipsis character, so three separate dots would not pass.
        QVERIFY(label.text.contains(QChar(0x2026)));

        const auto shortLabel = FlowDrawing::placeLabel("docs", texts.plain, source, small);
        QCOMPARE(shortLabel.text, QString("docs"));
        QVERIFY(std::abs(shortLabel.left + texts.plain.advance("docs") - (bar.left() - 8)) < 0.01);
        // The other columns end short of the right edge.
        const auto& kind = nodeOf(laid, Identity{Identity::Case::category, int(C::apps)});
        const auto right = FlowDrawing::placeLabel(name, texts.plain, kind, small);
        // For a kind the limit is on the other side: the text has to end by 400 - 8 = 392.
        QVERIFY(right.left + texts.plain.advance(right.text) <= narrow.width() - 8 + 0.01);
        QVERIFY2(right.text.startsWith("Quar") && right.text.endsWith(".pdf"), qPrintable(right.text));
    }

    // The captions are compared as whole sentences because they combine several sums: the focused
    // bar's total, its share older than three years, and the largest kind in it. The expected
    // amounts come from the tree homeTree() builds, so changing that fixture changes them too.
    void captionsDescribeTheFocus() {
        auto c = FlowDrawing::caption(std::nullopt, data);
        QCOMPARE(c.heading, "Where the space goes, by kind and age");
        QVERIFY(c.help.startsWith("Hover a bar to trace it."));
        c = FlowDrawing::caption(Identity::category(C::video), data);
        QCOMPARE(c.heading, "Video — 5.08 GB");
        QCOMPARE(c.help, "3.4 GB of it has not been modified in over 3 years.");
        c = FlowDrawing::caption(Identity::age(A::threeYears), data);
        QCOMPARE(c.heading, "1–3 years — 3.57 GB");
        QCOMPARE(c.help, "Last modified in this period. The largest share is developer.");
        // A source is identified by its index in data.sources, and that order comes from the
        // build, so the two indices are looked up by name. The pair covers both endings of the
        // help text, one for a source that opens and one for a source that is previewed.
        int movies = -1;
        int vm = -1;
        for (std::size_t i = 0; i < data.sources.size(); ++i) {
            if (data.sources[i].name == "Movies") movies = static_cast<int>(i);
            if (data.sources[i].name == "VM.img") vm = static_cast<int>(i);
        }
        c = FlowDrawing::caption(Identity::source(movies), data);
        QCOMPARE(c.heading, "Movies — 5.08 GB");
        QCOMPARE(c.help, "Mostly video; 3.4 GB not modified in over 3 years. Click to open.");
        QCOMPARE(FlowDrawing::caption(Identity::source(vm), data).help,
                 "Mostly system; 1.8 GB not modified in over 3 years. Click to preview.");

        // Equal bytes of two kinds: the one declared first is named.
        const auto tie = root("/t", {folder("both", {file("x", 100, C::images), file("y", 100, C::apps)})});
        // The images file is listed before the apps file and both hold 100 bytes. Naming apps
        // therefore shows that the order of the kinds decides a tie, not the order of the files.
        const FlowData tied = FlowData::build(*tie, 9);
        QVERIFY(FlowDrawing::caption(Identity::source(0), tied).help.startsWith("Mostly apps;"));
        QVERIFY(FlowDrawing::caption(Identity::age(A::month), tied).help.endsWith("is apps."));
    }

    // Covers the three rules behind emphasis: a ribbon's opacity, the part of a ribbon a focus
    // traces, and which bars stay lit. A ribbon has 0.36 with nothing in focus, 0.62 when either
    // of its ends is the focus and 0.07 otherwise.
    void emphasisTracesAndOpacities() {
        const auto& link = layout.links.front();
        QCOMPARE(FlowDrawing::ribbonOpacity(link, std::nullopt), 0.36);
        QCOMPARE(FlowDrawing::ribbonOpacity(link, link.from), 0.62);
        QCOMPARE(FlowDrawing::ribbonOpacity(link, link.to), 0.62);
        // The expectation is read off the link itself, so the check holds whichever link the
        // layout puts first.
        QCOMPARE(FlowDrawing::ribbonOpacity(link, Identity::age(A::year)), link.to == Identity::age(A::year) ? 0.62 : 0.07);

        // An age's share of a source's ribbon sits below the younger ages' shares.
        for (const auto& l : layout.links) {
            // In these links, from.value is an index into the sources and to.value a kind. With
            // shares of 10, 20, 30 and 40 bytes from youngest to oldest, the trace of the oldest
            // has to start at 10 + 20 + 30 = 60 and be 40 long. It has to exist even where that
            // share is 0 bytes.
            if (l.from.kind != Identity::Case::source) continue;
            const auto s = static_cast<std::size_t>(l.from.value);
            const auto c = static_cast<C>(l.to.value);
            const auto t = FlowDrawing::trace(l, Identity::age(A::older), data);
            QVERIFY(t);
            QCOMPARE(t->bytes, data.bytes(s, c, A::older));
            QCOMPARE(t->offset, data.bytes(s, c, A::month) + data.bytes(s, c, A::year) + data.bytes(s, c, A::threeYears));
            QVERIFY(!FlowDrawing::trace(l, Identity::category(C::video), data)); // a kind draws no trace
        }
        // A source's share of a kind's ribbon sits below the earlier sources' shares.
        for (const auto& l : layout.links) {
            // Here from.value is a kind and to.value an age, and the traced share belongs to
            // source 2. If sources 0 and 1 hold 5 and 7 bytes of that kind and age, the trace
            // starts at 12.
            if (l.from.kind != Identity::Case::category) continue;
            const auto c = static_cast<C>(l.from.value);
            const auto a = static_cast<A>(l.to.value);
            const auto t = FlowDrawing::trace(l, Identity::source(2), data);
            QVERIFY(t);
            QCOMPARE(t->offset, data.bytes(0, c, a) + data.bytes(1, c, a));
            QCOMPARE(t->bytes, data.bytes(2, c, a));
        }

        // Hovering the oldest age: sources without old files fade.
        for (std::size_t s = 0; s < data.sources.size(); ++s) {
            // The expectation is summed over the kinds straight from the cells, so it does not
            // lean on the links or on the function being tested.
            std::int64_t old = 0;
            for (const C c : allFileCategories) old += data.bytes(s, c, A::older);
            QCOMPARE(FlowDrawing::isRelated(Identity::source(static_cast<int>(s)), Identity::age(A::older), data), old > 0);
        }
        // Two different bars of one column are not related, though a bar is related to itself.
        // Without the second rule the focused kind would fade together with its neighbours.
        QVERIFY(!FlowDrawing::isRelated(Identity::category(C::apps), Identity::category(C::video), data));
        QVERIFY(FlowDrawing::isRelated(Identity::category(C::video), Identity::category(C::video), data));
    }

    // QColor's equality also compares the colour model, so ring, kind and age colours are expected
    // as HSV values and the fallback grey as an RGB one. The same shade given in the other model
    // would not be equal.
    void colours() {
        FlowDrawing::RingColors rings;
        // Ring colours are keyed by node pointer, and only the first source gets one. Source 1
        // thereby tests a node without an entry, and source 99 an index past the end, which has to
        // give grey instead of reading the list.
        rings[data.sources[0].node.get()] = HSB{0.58, 0.7, 0.9};
        QCOMPARE(FlowDrawing::color(Identity::source(0), data, rings), QColor::fromHsvF(0.58f, 0.7f, 0.9f));
        const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
        QCOMPARE(FlowDrawing::color(Identity::source(1), data, rings), grey); // no ring colour
        QCOMPARE(FlowDrawing::color(Identity::category(C::other), data, rings), grey);
        QCOMPARE(FlowDrawing::color(Identity::source(99), data, rings), grey); // past the sources
        QCOMPARE(FlowDrawing::color(Identity::category(C::apps), data, rings), QColor::fromHsvF(0.58f, 0.66f, 0.88f));
        QCOMPARE(FlowDrawing::color(Identity::age(A::older), data, rings), QColor::fromHsvF(0.0f, 0.70f, 0.86f));

        // More than nine children: the rest merge into one grey source without a node.
        auto wide = root("/w");
        // Twelve children against a limit of 9 leave 8 sources of their own, with indices 0 to 7.
        // The other 12 - 8 = 4 share the ninth place, which is why index 8 is asked for below.
        for (int i = 0; i < 12; ++i) wide->adopt(file("f" + std::to_string(i), 100 + i));
        const FlowData merged = FlowData::build(*wide, 9);
        QCOMPARE(merged.sources.back().name, std::string("4 smaller items"));
        QCOMPARE(FlowDrawing::color(Identity::source(8), merged, rings), grey);
    }

    // The reveal lasts 0.8 seconds and slows towards its end, and a negative time counts as its
    // start. At 0.32 seconds, q = 0.4 of the way, it gives 1 - 0.6³ = 0.784.
    void theRevealFadesBarsInAndWipesRibbons() {
        QCOMPARE(FlowDrawing::reveal(0), 0.0);
        QCOMPARE(FlowDrawing::reveal(0.8), 1.0);
        QCOMPARE(FlowDrawing::reveal(-1), 0.0);
        const double q = 0.4;
        QVERIFY(std::abs(FlowDrawing::reveal(0.8 * q) - (1 - std::pow(1 - q, 3))) < 1e-12);

        const FlowData one = single(1'000);
        const FlowLayout l = laidOut(one);
        const QRectF barRect = FlowDrawing::bar(l.nodes.front(), frame);
        const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
        // The progress goes to draw() directly, without the easing above. The values lie at the
        // start, before the bars are opaque, exactly where they become so, and at the end.
        for (const double p : {0.0, 0.3, 0.625, 1.0}) {
            QImage image = blank();
            QPainter painter(&image);
            FlowDrawing::draw(painter, one, l, frame, {p, std::nullopt, nullptr});
            painter.end();
            const QColor at = image.pixelColor(barRect.center().toPoint());
            if (p >= 0.625) {
                QCOMPARE(at.rgb(), grey.rgb()); // opaque from p = 0.625
            } else {
                QVERIFY(at.rgb() != grey.rgb());
            }
            const QPointF ribbonMiddle((frame.columns[0] + 12 + frame.columns[1]) / 2, barRect.center().y());
            // The wipe's edge runs from the first column to the far side of the age bars: 210 +
            // 854 × p. At p = 0 it stands at 210 and the ribbon's middle, at 426.5, is still bare.
            // At p = 0.3 it has reached 466.2, so the ribbon shows there although the bars are not
            // yet opaque.
            const double wipe = frame.columns[0] + (frame.columns[2] + 12 - frame.columns[0]) * p;
            QCOMPARE(image.pixelColor(ribbonMiddle.toPoint()).rgb() != Theme::background().rgb(), ribbonMiddle.x() < wipe);
        }
    }

    // The home folder at rest and with its oldest files in focus; kept in ZELVANE_SHOTS when set.
    void pictures() {
        for (const auto& [name, focus] : {std::pair<const char*, std::optional<Identity>>{"flow-home-at-rest", std::nullopt},
                                          {"flow-home-older-in-focus", Identity::age(A::older)}}) {
            QImage image = blank();
            QPainter painter(&image);
            FlowDrawing::draw(painter, data, layout, frame, {1, focus, nullptr});
            painter.end();
            // The last node's bar has to be visible in both pictures. This is checked without the
            // environment variable too, so the test does more than write files.
            QVERIFY(image.pixelColor(FlowDrawing::bar(layout.nodes.back(), frame).center().toPoint()).rgb() !=
                    Theme::background().rgb());
            if (const QString dir = qEnvironmentVariable("ZELVANE_SHOTS"); !dir.isEmpty())
                QVERIFY(image.save(dir + "/" + name + ".png"));
        }
    }

    // Frames that differ only in the reveal's edge reuse the ribbons' picture; a new focus, layout
    // or size fills it anew. Every frame gives the pixels of ribbons filled afresh.
    void theRibbonsArePaintedOncePerCause() {
        const FlowData one = single(1'000);
        const QSizeF smaller(900, 600);
        // The builds field is the cache's running total after the step, not the number of builds
        // in it.
        struct Step {
            const char* what;
            double progress;
            std::optional<Identity> focus;
            const FlowData* data;
            QSizeF size;
            int builds;
        };
        // The steps share one cache and only make sense in this order. Progress changes three
        // times while the count stays 1, and then each change of focus, folder or size adds one,
        // up to 5.
        const std::vector<Step> steps{
            {"first frame", 0.2, std::nullopt, &data, area, 1},
            {"reveal moves", 0.5, std::nullopt, &data, area, 1},
            {"reveal ends", 1, std::nullopt, &data, area, 1},
            {"an age in focus", 1, Identity::age(A::older), &data, area, 2},
            {"still in focus", 1, Identity::age(A::older), &data, area, 2},
            {"a source in focus", 1, Identity::source(0), &data, area, 3},
            {"another folder", 0.4, std::nullopt, &one, area, 4},
            {"a smaller view", 0.4, std::nullopt, &one, smaller, 5},
        };
        FlowRibbons kept;
        FlowDrawing::Texts texts;
        for (const Step& step : steps) {
            // The layout is built anew in each step, also where nothing has changed. A count that
            // stays the same therefore shows that an equal layout is recognised although it was
            // rebuilt.
            const FlowLayout l = FlowLayout::build(*step.data, FlowDrawing::Frame::layoutHeight(step.size), 9);
            const auto f = FlowDrawing::Frame::make(step.size);
            auto paint = [&](FlowRibbons* ribbons) {
                QImage image(step.size.toSize(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Theme::background());
                QPainter painter(&image);
                FlowDrawing::draw(painter, *step.data, l, f, {step.progress, step.focus, nullptr, &texts, ribbons});
                return image;
            };
            const QImage reused = paint(&kept);
            QVERIFY2(reused == paint(nullptr), step.what);
            // Guards the comparison above: two pictures without any ink would be equal as well.
            QVERIFY2(reused != [&] {
                QImage image(step.size.toSize(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Theme::background());
                return image;
            }(), step.what);
            QVERIFY2(kept.builds() == step.builds, step.what);
        }
    }

    // The focus moving over the bars changes the ribbons' colours, not their shapes: at most the
    // traces of a bar never focused before are worked out (a trace as large as its ribbon is
    // the ribbon's shape), and every frame has the pixels of ribbons painted afresh.
    void aNewFocusOnlyTintsTheKeptRibbons() {
        // Gives the upper bound for a focus: the links in which it has a share above 0 bytes. An
        // empty share has no shape to work out.
        const auto traces = [&](const Identity& focus) {
            int n = 0;
            for (const auto& link : layout.links)
                if (const auto t = FlowDrawing::trace(link, focus, data); t && t->bytes > 0) ++n;
            return n;
        };
        const int ribbons = static_cast<int>(layout.links.size());
        struct Step {
            const char* what;
            std::optional<Identity> focus;
            int fewest; // shapes worked out for the frame
            int most;
        };
        // One cache lives through the list, so a focus that returns expects no work at all. New
        // ones are given a range, since a trace filling its ribbon needs no shape of its own: with
        // 5 traces of which 2 fill theirs, 3 would be worked out, which lies between 1 and 5.
        const std::vector<Step> steps{
            {"nothing in focus", std::nullopt, ribbons, ribbons},
            {"the oldest files", Identity::age(A::older), 1, traces(Identity::age(A::older))},
            {"nothing again", std::nullopt, 0, 0},
            {"the oldest files again", Identity::age(A::older), 0, 0},
            {"a kind, which draws no traces", Identity::category(C::video), 0, 0},
            {"a source", Identity::source(1), 0, traces(Identity::source(1))},
            {"the year's files", Identity::age(A::year), 0, traces(Identity::age(A::year))},
            {"back to the source", Identity::source(1), 0, 0},
        };
        FlowRibbons kept;
        FlowDrawing::Texts texts;
        for (const Step& step : steps) {
            auto paint = [&](FlowRibbons* ribbons) {
                QImage image = blank();
                QPainter painter(&image);
                FlowDrawing::draw(painter, data, layout, frame, {1, step.focus, nullptr, &texts, ribbons});
                return image;
            };
            // coverages() only counts up, so the work of one frame is the difference. The
            // comparison picture is painted without a cache and leaves this counter alone.
            const int before = kept.coverages();
            const QImage reused = paint(&kept);
            const int worked = kept.coverages() - before;
            QVERIFY2(step.fewest <= worked && worked <= step.most, qPrintable(QString("%1: %2").arg(step.what).arg(worked)));
            QVERIFY2(reused == paint(nullptr), step.what);
        }
    }

    // A new layout's first frames work out only the ribbons the reveal has reached; the others
    // are laid over them when it gets there, with the pixels of ribbons painted afresh.
    void theRevealWorksOutRibbonsAsItReachesThem() {
        const auto fromSources = static_cast<int>(std::count_if(layout.links.begin(), layout.links.end(), [](const auto& link) {
            return link.from.kind == Identity::Case::source;
        }));
        const int all = static_cast<int>(layout.links.size());
        // Without links on both sides of the kinds, the two expected counts would be the same and
        // the loop could not tell a late start from an early one.
        QVERIFY(fromSources > 0 && fromSources < all);
        FlowRibbons kept;
        FlowDrawing::Texts texts;
        // The wipe stands at 210 + 854 × p. That is 252.7 and 466.2 for the first two values,
        // short of the kind bars at 631, so only the sources' ribbons count. At 0.6 it is 722.4,
        // past those bars, and the kinds' ribbons are added. The build count stays 1, as adding
        // ribbons to a picture is no new build.
        for (const auto& [progress, worked] : {std::pair{0.05, fromSources}, {0.3, fromSources}, {0.6, all}, {1.0, all}}) {
            auto paint = [&](FlowRibbons* ribbons) {
                QImage image = blank();
                QPainter painter(&image);
                FlowDrawing::draw(painter, data, layout, frame, {progress, std::nullopt, nullptr, &texts, ribbons});
                return image;
            };
            const QImage reused = paint(&kept);
            QCOMPARE(kept.coverages(), worked);
            QCOMPARE(kept.builds(), 1);
            QCOMPARE(reused, paint(nullptr));
        }
    }

    // A new layout's first frames work out only the slabs of columns the reveal has reached, and
    // each later frame adds those it passes, also when the focus changes on the way; every frame
    // has the pixels of ribbons worked out afresh and of ribbons worked out across the whole
    // chart at once. At twice the pixels as well, where the slabs are of device pixels.
    void theRevealWorksOutOnlyTheColumnsThatShow() {
        // The steps change the focus in both directions while the wipe is still moving, so shapes
        // begun under one focus have to be extended correctly after a spell under the other.
        const std::optional<Identity> year = Identity::age(A::year);
        const std::vector<std::pair<double, std::optional<Identity>>> steps{
            {0.0, year}, {0.02, year}, {0.1, year}, {0.35, std::nullopt}, {0.7, year}, {0.9, year}, {1.0, std::nullopt}};
        for (const double ratio : {1.0, 2.0}) {
            FlowDrawing::Texts texts;
            auto paint = [&](FlowRibbons* ribbons, double progress, const std::optional<Identity>& focus) {
                QImage image((area * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Theme::background());
                QPainter painter(&image);
                FlowDrawing::draw(painter, data, layout, frame, {progress, focus, nullptr, &texts, ribbons});
                return image;
            };
            // This cache is filled at full progress with both focuses used below. When it then
            // paints a partly revealed frame, it holds more columns than show, and the surplus
            // must not appear.
            FlowRibbons whole;
            paint(&whole, 1, std::nullopt);
            paint(&whole, 1, year);
            FlowRibbons growing;
            for (const auto& [progress, focus] : steps) {
                const QImage shown = paint(&growing, progress, focus);
                // The edge in device pixels, rounded up so that a partly covered column counts. At
                // ratio 2 and progress 0.1 it is (210 + 85.4) × 2 = 590.8, hence 591. The cache
                // has to hold at least that many columns and fewer than one slab more.
                const double wipe = std::ceil((frame.columns[0] + (frame.columns[2] + 12 - frame.columns[0]) * progress) * ratio);
                const QString step = QString("ratio %1, progress %2: %3 columns").arg(ratio).arg(progress).arg(growing.columns());
                QVERIFY2(growing.columns() >= std::min(wipe, area.width() * ratio), qPrintable(step));
                QVERIFY2(growing.columns() < wipe + FlowRibbons::slab, qPrintable(step));
                QVERIFY2(shown == paint(nullptr, progress, focus), qPrintable(step));
                QVERIFY2(shown == paint(&whole, progress, focus), qPrintable(step));
            }
            // Both caches have met the same two focuses by now. Equal counts show that extending a
            // shape by further slabs is not counted as another shape.
            QCOMPARE(growing.coverages(), whole.coverages());
        }
    }

    void thinLinksKeepAFloorAndBrokenLinksAreSkipped() {
        // A link 0.1 points thick is drawn 0.6 thick: well over a tenth of a pixel's colour.
        const FlowData one = single(1'000);
        FlowLayout l = laidOut(one);
        QCOMPARE(l.links.size(), std::size_t{2});
        // Only the links are made thin. The bars keep their size, so the ribbon is still where the
        // layout put it.
        for (auto& link : l.links) link.thickness = 0.1;
        QImage image = blank();
        QPainter painter(&image);
        FlowDrawing::draw(painter, one, l, frame, {1, std::nullopt, nullptr});
        painter.end();
        const auto& link = l.links.front();
        const double x = (frame.columns[0] + 12 + frame.columns[1]) / 2;
        const double y = frame.top + (link.fromTop + link.toTop) / 2;
        int brightest = 0;
        // The thin ribbon may lie in one pixel row or be split over two, so the brightest of five
        // rows is taken. Within one row, 0.6 of a pixel at opacity 0.36 gives about 0.22 of the
        // ribbon's colour, while 0.1 would give under 0.04.
        for (int dy = -2; dy <= 2; ++dy) brightest = std::max(brightest, image.pixelColor(int(x), int(y) + dy).red());
        QVERIFY2(brightest - Theme::background().red() > 12, qPrintable(QString::number(brightest)));

        // A link whose end bar is missing, and a source past the data, draw nothing and read nothing.
        FlowLayout broken = laidOut(one);
        // Two different defects are set up. The kind's link to its age loses its end bar, while
        // source 7 gets both a link and a bar although the data hold one source. Finding the bar
        // is thus not enough, and the index has to be checked against the data. The same source is
        // also the focus, which takes the tracing through it as well.
        broken.nodes.pop_back(); // the age bar
        broken.links.push_back({Identity::source(7), Identity::category(C::apps), 10, 0, 0, 5});
        broken.nodes.push_back({Identity::source(7), 0, "gone", 10, 0, 5});
        QImage skipped = blank();
        QPainter p2(&skipped);
        FlowDrawing::draw(p2, one, broken, frame, {1, Identity::source(7), nullptr});
        p2.end();
        // The column at (643 + 1052) / 2 = 847.5 lies between kinds and ages, where only the link
        // without an end bar could leave ink. It is checked from top to bottom.
        const double ageSide = (frame.columns[1] + 12 + frame.columns[2]) / 2;
        for (int y2 = 0; y2 < skipped.height(); ++y2)
            QCOMPARE(skipped.pixelColor(int(ageSide), y2).rgb(), Theme::background().rgb());
    }
};

// The main() made here creates the application object before the test object, so Qt is up when the
// members are built and text is measured.
QTEST_MAIN(FlowDrawingTests)
#include "FlowDrawingTests.moc"
