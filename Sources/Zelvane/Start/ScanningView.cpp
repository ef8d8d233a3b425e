/*
 * Draws a running scan as a ring of arcs, one for each finished folder, inside a turning globe of
 * tiles with falling particles. Progress goes from the session into a Source, which layout() turns
 * into parts with target widths; the animator eases the painted widths towards them, and
 * drawRing() paints the result. Two things drive this: a change in the session lays everything out
 * again, while the frame clock only moves the animation on. The parts, the targets, the animator's
 * widths and the keys of the colour map share one index, so they must stay in the same order.
 */
#include "Zelvane/Start/ScanningView.h"

#include "Zelvane/Services/SoundPlayer.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/PolygonLayer.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/StillPicture.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>

namespace zelvane {

namespace {

constexpr double pi = std::numbers::pi;
// This is pi × (3 − √5). Turning by it from one tile to the next spreads the tiles evenly over the
// globe, without lining them up in columns.
constexpr double goldenAngle = 2.399963229728653;
// This and the next value are the cosine and sine of the same angle and must change together, or
// the globe is distorted.
constexpr double cosTilt = 0.9130889403123083; // the globe leans 0.42 rad towards the viewer
constexpr double sinTilt = 0.40776045305957015;
// On a circle of radius 300 this is 0.0004 × 2 pi × 300, about 0.75 pixels. Choosing the colours
// and painting the arcs both use this limit, so that an arc about to be painted has its colour
// ready.
constexpr double paintedWidth = 0.0004; // an arc narrower than this is not painted

// The hue wraps round, as fromHsvF accepts only 0 to 1: 1.1 becomes 0.1 and −0.1 becomes 0.9.
QColor hsb(double hue, double saturation, double brightness, double alpha = 1) {
    return QColor::fromHsvF(float(hue - std::floor(hue)), float(saturation), float(brightness),
                            float(std::clamp(alpha, 0.0, 1.0)));
}

QColor withAlpha(const QColor& colour, double alpha) {
    QColor c = colour;
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// A fraction of a turn on screen: 0 straight up, growing clockwise.
double angleOf(double fraction) {
    // Screen y grows downwards, so −pi/2 points up: 0 gives −pi/2, and 0.25 gives 0, which points
    // right.
    return fraction * 2 * pi - pi / 2;
}

// The annular sector from fraction a to b between two radii, its arcs cut into chords of 0.03 rad,
// which stray less than a tenth of a pixel from the circle on any ring a window holds.
QPolygonF sector(QPointF centre, double a, double b, double inner, double outer) {
    const double from = angleOf(a);
    const double to = angleOf(b);
    // A quarter turn is 1.571 rad, and 1.571 / 0.03 = 52.4 gives 53 chords and 108 points. At
    // least one chord is kept, so even the thinnest arc has four corners.
    const int steps = std::clamp(static_cast<int>(std::ceil(std::abs(to - from) / 0.03)), 1, 1000);
    QPolygonF points;
    points.reserve(2 * steps + 2);
    for (int i = 0; i <= steps; ++i) {
        const double angle = from + (to - from) * i / steps;
        points << centre + outer * QPointF(std::cos(angle), std::sin(angle));
    }
    // The inner arc runs backwards, so the outline closes without crossing itself.
    for (int i = steps; i >= 0; --i) {
        const double angle = from + (to - from) * i / steps;
        points << centre + inner * QPointF(std::cos(angle), std::sin(angle));
    }
    return points;
}

// A particle's round as a polygon: sixteen corners are a circle at the few pixels it spans.
QPolygonF circle(QPointF centre, double radius) {
    QPolygonF round;
    round.reserve(16);
    for (int i = 0; i < 16; ++i) round << centre + radius * QPointF(std::cos(i * pi / 8), std::sin(i * pi / 8));
    return round;
}

void fillCircle(QPainter& painter, QPointF centre, double radius, const QBrush& brush) {
    QPainterPath circle;
    circle.addEllipse(centre, radius, radius);
    painter.fillPath(circle, brush);
}

// Places points of a unit sphere on screen: they are spun about the vertical axis, tilted towards
// the viewer and projected without perspective. A depth of zero or more is the half facing the
// viewer. The pole (0, 1, 0) has depth 0.41 and appears 0.91 radii above the centre. The two spin
// values must belong to one angle.
struct Globe {
    double spinCos;
    double spinSin;
    double radius;
    QPointF centre;
    double depth(double x, double y, double z) const {
        const double turnedZ = z * spinCos - x * spinSin;
        return turnedZ * cosTilt + y * sinTilt;
    }
    QPointF project(double x, double y, double z) const {
        const double turnedX = x * spinCos + z * spinSin;
        const double turnedZ = z * spinCos - x * spinSin;
        return {centre.x() + radius * turnedX, centre.y() - radius * (y * cosTilt - turnedZ * sinTilt)};
    }
};

// The ring area: the canvas, the counter over its centre and the recent folders in its corner.
class RingArea : public QWidget {
public:
    explicit RingArea(ScanningView* view) : QWidget(view), view_(view) {
        setObjectName("ringArea");
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The area keeps no picture state of its own; the view holds everything that is drawn, so
        // calling update() here repaints what the view last worked out.
        QPainter painter(this);
        view_->drawRing(painter, size());
    }

private:
    ScanningView* view_;
};

} // namespace

const std::array<double, 8>& ScanningView::hues() {
    return SunburstLayout::hues;
}

ScanningView::Source ScanningView::Source::of(const ScanSession& session) {
    Source source;
    source.follow(session);
    return source;
}

// Brings an existing source up to date without building it anew. The tree is held weakly, so a
// source does not keep a closed scan's tree in memory.
void ScanningView::Source::follow(const ScanSession& session) {
    name = session.name();
    kind = session.kind();
    volume = session.volume();
    isAdminScan = session.isAdminScan();
    // Each scan grows a tree of its own: the folders finished in an earlier one are not kept.
    const FileNode::Ptr& tree = session.root();
    // The list is cleared before the new progress is taken in, so folders of two scans never mix.
    // A tree that is gone locks to null and therefore differs from a new one.
    if (tree != root.lock()) snapshot.completed.clear();
    snapshot.catchUp(session.snapshot());
    root = tree;
}

// Gives one colour per index, in the order asked for. It starts with a colour derived from the
// index alone, then replaces it with the colour the chart gives the folder at its real place among
// the root's children. That place is first sought by size, and only the folders missed there cost
// a pass over the children.
std::vector<HSB> ScanningView::folderColors(const Source& source, const std::vector<std::size_t>& indices) {
    const std::vector<ScanProgress::Completed>& finished = source.snapshot.completed;
    std::vector<HSB> colors;
    colors.reserve(indices.size());
    std::vector<std::size_t> lost; // positions in `colors` of folders not found where their size puts them
    const FileNode::ConstPtr root = source.root.lock();
    for (const std::size_t index : indices) {
        colors.push_back(SunburstLayout::colorOf(FileNode::Kind::folder, SunburstLayout::topRingHue(index), 0));
        // Without a tree, or for an index beyond the finished folders, the provisional colour
        // stands.
        if (!root || index >= finished.size()) continue;
        // The children are kept largest first, ties in order of arrival: a folder lies among
        // those of the size it finished with, and a folder that finished lately near their end.
        const ScanProgress::Completed& folder = finished[index];
        const auto& children = root->children;
        // Two binary searches bracket the children of exactly this size. With sizes 90, 50, 50, 20
        // and a folder of 50, they stop at positions 1 and 3, so positions 2 and 1 are compared.
        // This works only while the children are sorted largest first.
        const auto first = std::partition_point(children.begin(), children.end(),
                                                [&](const FileNode::Ptr& c) { return c->size > folder.bytes; });
        auto child = std::partition_point(first, children.end(),
                                          [&](const FileNode::Ptr& c) { return c->size >= folder.bytes; });
        bool found = false;
        while (!found && child != first) {
            --child;
            found = (*child)->kind == FileNode::Kind::folder && (*child)->name == folder.name && (*child)->size == folder.bytes;
        }
        if (found) {
            colors.back() = SunburstLayout::topRingColor(**child, std::size_t(child - children.begin()));
        } else {
            lost.push_back(colors.size() - 1);
        }
    }
    // Entries reach this list only when there is a root, so returning here also covers a missing
    // root, and the code below may use it unchecked.
    if (lost.empty()) return colors;
    // Its size changed since it finished (something in it was deleted), or the user collected
    // it: one look through all the children finds those still there.
    std::unordered_map<std::string_view, std::vector<std::size_t>> sought;
    // The keys are views into the names of the finished folders, which stay unchanged during this
    // call. One name may stand for several positions, and all of them get the colour found.
    for (const std::size_t at : lost) sought[finished[indices[at]].name].push_back(at);
    for (std::size_t place = 0; place < root->children.size(); ++place) {
        const FileNode& child = *root->children[place];
        if (child.kind != FileNode::Kind::folder) continue;
        const auto found = sought.find(child.name);
        if (found == sought.end()) continue;
        for (const std::size_t at : found->second) colors[at] = SunburstLayout::topRingColor(child, place);
        sought.erase(found); // the first folder of that name, as the chart's own lookup finds
    }
    return colors;
}

HSB ScanningView::folderColor(const Source& source, std::size_t index) {
    return folderColors(source, {index}).front();
}

// The marker for loose files is not an index, so it has to be tested before the list of finished
// folders is read.
QString ScanningView::name(const Source& source, const Part& part) {
    if (part.folder == Part::looseFiles) return "files";
    return ScreenText::name(source.snapshot.completed[part.folder].name);
}

// No value means the part has no folder colour; drawRing() paints such an arc grey.
std::optional<HSB> ScanningView::color(const Source& source, const Part& part) {
    if (part.folder == Part::looseFiles) return std::nullopt;
    return folderColor(source, part.folder);
}

ScanningView::Layout ScanningView::layout(const Source& source) {
    Layout result;
    layout(source, result);
    return result;
}

// Refills a layout the caller keeps, so the memory of its parts is used again from one change to
// the next. The widths of the parts add up to the built share of the ring.
void ScanningView::layout(const Source& source, Layout& result) {
    const ScanProgress::Snapshot& snapshot = source.snapshot;
    // Only numbers, no text: laid out ten times a second over every finished folder.
    result.parts.clear();
    // Room for the whole scan's parts at once, not a larger copy every time the list outgrows it.
    const std::size_t expected = std::max(snapshot.completed.size(), std::size_t(std::max<std::int64_t>(snapshot.topLevelFolders, 0))) + 1;
    // The extra place is for the loose files. A negative folder count is raised to zero before it
    // is made unsigned, where it would otherwise become an enormous number.
    if (result.parts.capacity() < expected) result.parts.reserve(expected);
    // Loose files come first, so when there are some the folders sit one place later here than in
    // the finished list. This is why a part carries its folder's index.
    if (snapshot.looseBytes >= 1) result.parts.push_back({Part::looseFiles, snapshot.looseBytes, 0});
    for (std::size_t k = 0; k < snapshot.completed.size(); ++k) result.parts.push_back({k, snapshot.completed[k].bytes, 0});
    double sum = 0;
    for (const Part& part : result.parts) sum += double(part.bytes);

    const double used = source.volume ? double(source.volume->used()) : 0;
    // On a volume the ring stands for the used space. With 500 GB used, 200 GB in finished parts
    // and 250 GB read, built is 0.4 and pending 0.5. The limit of 1 holds when the scan counts
    // more than the volume reports, and a used size of zero is kept out of the division.
    if (source.volume && source.kind == ScanSession::Kind::volume && used > 0) {
        result.built = std::min(1.0, sum / used);
        result.pending = std::min(1.0, double(snapshot.bytes) / used);
    } else if (snapshot.topLevelFolders >= 1) {
        // Without a usable volume size, progress is counted in top-level folders, and the one
        // under way counts for 0.6. With 4 of 10 finished, built is 0.4 and pending 0.46.
        const double folders = double(snapshot.topLevelFolders);
        result.built = double(snapshot.completed.size()) / folders;
        result.pending = std::min(1.0, result.built + 0.6 / folders);
    } else {
        // With nothing to measure against, the ring is full as soon as there are bytes and empty
        // before.
        result.built = result.pending = sum > 0 ? 1 : 0;
    }
    // Parts of 30 and 10 bytes with built at 0.4 get widths of 0.3 and 0.1. A sum below 1 would
    // mean dividing by zero, so the widths are then 0.
    for (Part& part : result.parts) part.width = sum >= 1 ? double(part.bytes) * result.built / sum : 0;
}

// Maps the share built to one of eight steps: 0.5 gives 3.995 and so step 3, and 1 gives step 7.
int ScanningView::tickStep(double built) {
    return std::clamp(static_cast<int>(std::trunc(7.99 * built)), 0, 7);
}

// Takes the folders that finished last, oldest first, so the newest ends up in the bottom row.
// Opacity rises with the row: of five, the first has 0.13 + 0.35 = 0.48 and the last 1. With no
// finished folder the loops do not run, and nothing is divided by zero.
std::vector<ScanningView::RecentRow> ScanningView::recent(const Source& source) {
    const ScanProgress::Snapshot& snapshot = source.snapshot;
    const std::size_t total = snapshot.completed.size();
    const std::size_t n = std::min<std::size_t>(recentCount, total);
    const std::size_t offset = total - n;
    std::vector<std::size_t> indices(n);
    for (std::size_t i = 0; i < n; ++i) indices[i] = offset + i;
    const std::vector<HSB> colors = folderColors(source, indices);
    std::vector<RecentRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ScanProgress::Completed& folder = snapshot.completed[offset + i];
        rows.push_back({ScreenText::name(folder.name), folder.bytes, colors[i], double(i + 1) * 0.65 / double(n) + 0.35});
    }
    return rows;
}

// Gives the tiles of one half of the globe, so that drawRing() can paint the far half under the
// arcs and the near half over them. The tiles depend only on the arguments, and an index stays
// with its tile as the globe turns.
std::vector<ScanningView::Tile> ScanningView::tiles(const RingGeometry& geometry, double time,
                                                    std::optional<double> lit, bool front) {
    std::vector<Tile> result;
    if (geometry.rings.empty()) return result;
    const double innerOuter = geometry.rings.front().outer;
    const Globe globe{std::cos(0.22 * time), std::sin(0.22 * time), 0.99 * geometry.rings.back().outer, geometry.center};
    // The first tiles are lit, and the numbering starts at the top, so the light runs down the
    // globe as the scan proceeds. A lit share of 0.25 lights a quarter of the tiles.
    const long litCount = lit ? std::lround(tileCount * *lit) : 0;
    result.reserve(tileCount / 2 + 8);
    for (int k = 0; k < tileCount; ++k) {
        // Equal steps in height cut a sphere into bands of equal area, so the tiles are spread
        // evenly. The half step at either end keeps them off the poles.
        const double y = 1 - (2.0 * k + 1) / tileCount;
        const double rho = std::sqrt(std::max(0.0, 1 - y * y));
        const double phi = goldenAngle * k;
        const double px = rho * std::cos(phi);
        const double pz = rho * std::sin(phi);
        const double d = globe.depth(px, y, pz);
        if ((d >= 0) != front) continue;

        Tile tile;
        tile.index = k;
        // Two unit vectors that touch the sphere at the tile's centre, at right angles to each
        // other: the first runs along the parallel, the second towards the upper pole.
        const double t1x = -std::sin(phi), t1z = std::cos(phi);
        const double t2x = -y * std::cos(phi), t2y = rho, t2z = -y * std::sin(phi);
        // Each corner lies 0.082 along both vectors, so a tile is a flat square 0.164 radii wide.
        // Its corners are √(1 + 2 × 0.082²), about 1.007 radii from the centre, within the 1.01
        // that drawRing() reserves for the layer.
        for (const auto [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            tile.corners << globe.project(px + 0.082 * (sx * t1x + sy * t2x), y + 0.082 * (sy * t2y),
                                          pz + 0.082 * (sx * t1z + sy * t2z));
        }
        double fade = 1;
        if (front) {
            const QPointF c = globe.project(px, y, pz) - geometry.center;
            const double dist = std::hypot(c.x(), c.y());
            // Near tiles fade towards the middle, where they would cover the counter. They stay at
            // 0.12 up to 0.96 of the first ring's outer radius and reach full strength at 1.4
            // times that radius.
            fade = std::clamp(2 * (dist / innerOuter - 0.9), 0.12, 1.0);
        }
        // A tile facing the viewer has the full value, while one at the globe's edge falls to
        // 0.35.
        const double alpha = (0.35 + 0.65 * std::abs(d)) * fade;
        if (k < litCount) {
            // The three tiles lit last are brighter, which marks how far the light has come.
            const double fresh = k >= litCount - 3 ? 1 : 0;
            tile.fill = hsb(0.09 + 0.03 * std::sin(0.7 * k), 0.72, 1, (0.25 * fresh + (front ? 0.13 : 0.26)) * alpha);
            tile.stroke = withAlpha(Theme::accent(), 0.3 * fresh + alpha * (front ? 0.5 : 0.3));
            tile.strokeWidth = 0.8;
        } else {
            // Without a known share the unlit outlines shimmer between 0.07 and 0.17, each tile
            // slightly out of step with its neighbour in number.
            const double o = lit ? 0.07 : 0.07 + 0.05 * (1 + std::sin(0.21 * k + 2.2 * time));
            tile.stroke = withAlpha(Qt::white, alpha * o);
            tile.strokeWidth = 0.6;
        }
        result.push_back(std::move(tile));
    }
    return result;
}

// Works out each particle from its number and the time alone, so nothing is stored between frames.
// A particle starts 30 pixels beyond the outermost ring and falls to the middle of the first one,
// then begins again.
std::vector<ScanningView::Particle> ScanningView::particles(const RingGeometry& geometry, double time, double pending,
                                                            bool adminScan) {
    std::vector<Particle> result;
    if (geometry.rings.empty()) return result;
    const double middle = (geometry.rings.front().inner + geometry.rings.front().outer) / 2;
    const double start = geometry.rings.back().outer + 30;
    const double span = start - middle;
    result.reserve(particleCount);
    for (int k = 0; k < particleCount; ++k) {
        // The offset spreads the starts, and the seven speeds, 0.32 to 0.446 falls per second,
        // make a fall last from 3.1 down to 2.2 seconds. Only the fractional part counts, as the
        // progress of the current fall.
        const double b = 0.618 * k + (0.32 + 0.021 * (k % 7)) * time;
        const double f = b - std::trunc(b);
        // Normally the scatter of up to 0.11 of a turn shrinks to nothing during the fall, so the
        // particles meet where the pending share ends. An administrator scan has no such point:
        // its particles come from all round and drift by 0.03 of a turn per second.
        const double fraction = adminScan ? double(k) / particleCount + 0.03 * time
                                          : pending + 0.11 * (1 - f) * std::sin(12.9898 * k);
        const double theta = angleOf(fraction);
        // The square makes the fall start slowly and gather speed.
        const double r = start - span * f * f;
        // The opacity is zero at both ends of the fall, which hides the jump back to the start.
        result.push_back({geometry.center + QPointF(r * std::cos(theta), r * std::sin(theta)), 1.4 + 1.8 * f,
                          0.75 * std::sin(pi * f)});
    }
    return result;
}

// No value during an administrator scan, when drawRing() puts an open lock in the counter's place.
std::optional<std::pair<QString, QString>> ScanningView::counter(const Source& source) {
    if (source.isAdminScan) return std::nullopt;
    return std::pair{ScreenText::bytes(source.snapshot.bytes),
                     QString::fromStdString(Format::items(source.snapshot.files))};
}

struct ScanningView::Pictures {
    // The texts' fonts, looked up once: a font and its metrics cost more to find than to use.
    QFont bytesFont = Typography::system(15, QFont::DemiBold);
    // Fonts are declared before the metrics, because members are initialised in the order of
    // declaration and the metrics are made from the fonts.
    QFont filesFont = Typography::system(11);
    QFont rowFont = Typography::system(12);
    QFontMetricsF bytesMetrics{bytesFont};
    QFontMetricsF filesMetrics{filesFont};
    QFontMetricsF rowMetrics{rowFont};
    StillPicture track;
    StillPicture halo;
    StillPicture core;
    StillPicture counter;
    StillPicture recent;
    PolygonLayer globe;
};

// Defined here because the owning pointer needs the complete Pictures type to delete it.
ScanningView::~ScanningView() = default;

ScanningView::ScanningView(QWidget* parent) : QWidget(parent), pictures_(std::make_unique<Pictures>()) {
    // The sound sits in a replaceable function, and advance() tolerates an empty one.
    playTick = [](int step) { SoundPlayer::shared().play(SoundPlayer::Sound::tick(step)); };
    build();
}

ScanningView::ScanningView(ScanSession& session, QWidget* parent) : ScanningView(parent) {
    session_ = &session;
    setSource(Source::of(session));
    // The view is the connection's context, so no change reaches it once it is destroyed.
    connect(&session, &ScanSession::changed, this, [this] {
        if (!session_) return;
        // Ten times a second during a scan that may finish hundreds of thousands of folders:
        // only what changed since the last time is read.
        source_.follow(*session_);
        sourceChanged();
    });
}

void ScanningView::build() {
    setObjectName("scanningView");
    setAccessibleName("Scan in progress");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    title_ = Label::plain({}, Typography::system(20, QFont::DemiBold), {}, this);
    title_->setObjectName("title");
    title_->setAlignment(Qt::AlignCenter);
    title_->setContentsMargins(0, 18, 0, 0);
    column->addWidget(title_);

    auto* subtitle = Label::plain("Finished folders appear in the list on the right. You can open, collect and delete them now.",
                                  Typography::font(Typography::TextStyle::callout), Theme::secondary(), this);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setContentsMargins(0, 3, 0, 0);
    column->addWidget(subtitle);

    ringArea_ = new RingArea(this);
    // The ring takes all spare height; the labels keep theirs.
    column->addWidget(ringArea_, 1);

    path_ = Label::plain({}, Typography::monospaced(11), Theme::secondary(), this);
    path_->setObjectName("path");
    path_->setAlignment(Qt::AlignCenter);
    // The fixed height keeps the ring from shifting as paths come and go. The width limit below is
    // also used in refreshTexts() to shorten the path, and the two must agree.
    path_->setFixedHeight(16);
    path_->setMaximumWidth(620);
    column->addWidget(path_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
}

void ScanningView::setSource(const Source& source) {
    source_ = source;
    sourceChanged();
}

// Works out once per change what the frames then only read: parts, targets, colours, recent rows
// and texts. The layout has to come first, since the rest follows its order.
void ScanningView::sourceChanged() {
    // Laid out when the progress changes (ten times a second), not on every frame: a folder
    // of a hundred thousand finished subfolders is that many parts.
    layout(source_, layout_);
    if (targets_.capacity() < layout_.parts.capacity()) targets_.reserve(layout_.parts.capacity());
    // The targets match the parts by index. When there are fewer than before, the animator starts
    // the whole ring again.
    targets_.resize(layout_.parts.size());
    for (std::size_t i = 0; i < layout_.parts.size(); ++i) targets_[i] = layout_.parts[i].width;
    // Colours only for the arcs wide enough to be painted, now or as they ease towards their
    // widths until the next change: of many folders, few are.
    std::vector<std::size_t> painted;
    std::vector<std::size_t> folders;
    for (std::size_t i = 0; i < layout_.parts.size(); ++i) {
        const Part& part = layout_.parts[i];
        const bool wide = part.width > paintedWidth || (i < animator_.widths.size() && animator_.widths[i] > paintedWidth);
        if (!wide || part.folder == Part::looseFiles) continue;
        painted.push_back(i);
        folders.push_back(part.folder);
    }
    const std::vector<HSB> colors = folderColors(source_, folders);
    colors_.clear();
    // The key is the part's index, not the folder's; the two differ by one when loose files lead
    // the list.
    for (std::size_t k = 0; k < painted.size(); ++k) colors_.emplace(painted[k], colors[k]);
    recent_ = recent(source_);
    refreshTexts();
    // Every paint draws what the session says, not what it said at the last frame: frames lag
    // behind under load, and the arcs of the folders finished meanwhile arrive now, at the
    // clock's time, rather than at whichever frame comes next. The view's time never goes back.
    if (isVisible()) {
        advance(std::max(now_, FrameClock::shared().now()));
    } else {
        // A hidden view takes no step, so new arcs wait and arrive, with their tick, at the first
        // frame after it is shown.
        ringArea_->update();
    }
}

void ScanningView::refreshTexts() {
    title_->setText("Scanning “" + source_.name + "”");
    const QString path =
        source_.isAdminScan ? QString("scanning as administrator…") : ScreenText::path(source_.snapshot.currentPath);
    // Before the view has a size its width may be 0, so at least 1 is used. The tooltip holds the
    // path unshortened.
    path_->setText(Paint::elided(path, QFontMetricsF(path_->font()), std::min(620, std::max(width(), 1)), Qt::ElideMiddle));
    path_->setToolTip(path);
}

// Takes one step of the animation. However many arcs a step adds, one tick sounds, and clearing
// the flag keeps it from sounding again in the next frame.
void ScanningView::advance(double now) {
    animator_.step(targets_, now);
    now_ = now;
    if (animator_.hasArrival) {
        animator_.hasArrival = false;
        if (playTick) playTick(tickStep(layout_.built));
    }
    ringArea_->update();
}

// Paints from back to front: far tiles, track, pending share, arcs, particles, halo and core, then
// near tiles, and over them the counter and recent folders. It reads the state that advance() and
// sourceChanged() left and moves no animation itself, so an extra repaint at the same time shows
// the same picture.
void ScanningView::drawRing(QPainter& painter, QSizeF size) const {
    const RingGeometry geometry(size);
    // An area without rings has nothing to draw, and the calls to front() and back() below need at
    // least one ring.
    if (geometry.rings.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = now_;
    const QPointF c = geometry.center;
    const double core = geometry.coreRadius;
    const RingGeometry::Ring first = geometry.rings.front();
    const double middle = (first.inner + first.outer) / 2;
    const std::optional<double> lit = source_.isAdminScan ? std::nullopt : std::optional(layout_.pending);
    const auto around = [&](double radius) { return QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius); };

    // The globe and all it holds go through one layer of device pixels, laid down once: its many
    // thin tiles cost a tenth of what the toolkit's rasteriser takes for them.
    const double reach = 1.01 * 0.99 * geometry.rings.back().outer + 2; // the globe's tiles
    // The layer is a square, so each axis is tested on its own. The particle's radius and one more
    // pixel are taken off, so a particle painted into the layer is not cut at its edge.
    const auto inLayer = [&](const Particle& particle) {
        const double margin = reach - particle.diameter / 2 - 1;
        return std::abs(particle.centre.x() - c.x()) < margin && std::abs(particle.centre.y() - c.y()) < margin;
    };
    PolygonLayer& layer = pictures_->globe;
    layer.begin(painter, around(reach));
    const auto drawTiles = [&](bool front) {
        for (const Tile& tile : tiles(geometry, t, lit, front)) {
            if (tile.fill) layer.fill(tile.corners, *tile.fill);
            layer.outline(tile.corners, tile.stroke, tile.strokeWidth);
        }
    };
    drawTiles(false);

    // The track is 3 pixels narrower than the ring, 1.5 on either side; in a very narrow ring it
    // shrinks to 0 rather than below.
    const double trackWidth = std::max(0.0, first.outer - first.inner - 3);
    layer.paint([&](QPainter& under) {
        pictures_->track.draw(under, around(middle + trackWidth / 2 + 1), {}, [&](QPainter& still) {
            QPainterPath track;
            track.addEllipse(c, middle, middle);
            still.strokePath(track, QPen(withAlpha(Qt::white, 0.05), trackWidth));
        });
    });

    // The share being read pulses in strength between 0.03 and 0.17, and is left out when it is
    // too thin to see.
    if (layout_.pending > layout_.built + 0.0005) {
        layer.fill(sector(c, layout_.built, layout_.pending, first.inner, first.outer),
                   withAlpha(Theme::accent(), 0.1 + 0.07 * std::sin(3 * t)));
    }

    double start = 0;
    // After a change while hidden the parts may outnumber the widths, so only arcs the animator
    // knows are drawn.
    const std::size_t arcs = std::min(layout_.parts.size(), animator_.widths.size());
    for (std::size_t i = 0; i < arcs; ++i) {
        const double w = animator_.widths[i];
        if (w > paintedWidth) {
            // An arc lands over 0.55 seconds, slowing as it arrives. Halfway, left is 0.125, so it
            // sits 46 × 0.125 = 5.75 pixels outside its place, at 0.875 opacity, under a white
            // flash of 0.25.
            const double p = std::min(1.0, (t - animator_.landed[i]) / 0.55);
            const double left = (1 - p) * (1 - p) * (1 - p);
            const double drop = 46 * left;
            const Part& part = layout_.parts[i];
            QColor colour = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
            if (part.folder != Part::looseFiles) {
                const auto known = colors_.find(i);
                // Should an arc have no colour ready, it is looked up on the spot.
                colour = Theme::colour(known != colors_.end() ? known->second : folderColor(source_, part.folder));
            }
            const QPolygonF arc = sector(c, start, start + w, first.inner + drop, first.outer + drop);
            layer.fill(arc, withAlpha(colour, 1 - left));
            layer.outline(arc, Theme::background(), 0.8);
            if (p < 1) layer.fill(arc, withAlpha(Qt::white, 0.5 * (1 - p)));
        }
        // Arcs too narrow to paint still take up their width; otherwise those after them would sit
        // too far back on the ring.
        start += w;
    }

    const std::vector<Particle> falling = particles(geometry, t, layout_.pending, source_.isAdminScan);
    for (const Particle& particle : falling) {
        if (inLayer(particle))
            layer.fill(circle(particle.centre, particle.diameter / 2), withAlpha(Theme::accent(), particle.opacity));
    }

    layer.paint([&](QPainter& over) {
        // The halo breathes by 4.5 %: one picture at its widest, laid down smaller. It fades
        // linearly to nothing at its rim, so the scaled ramp differs from a new gradient by under
        // 1/50 of its opacity, and only beyond the core, which covers its middle.
        const double widest = 1.5 * core * 1.045;
        if (widest > 0) {
            pictures_->halo.draw(over, around(widest), {}, [&](QPainter& still) {
                QRadialGradient glow(c, widest);
                glow.setColorAt(std::clamp(0.5 * core / widest, 0.0, 1.0), withAlpha(Theme::accent(), 0.5));
                glow.setColorAt(1, withAlpha(Theme::accent(), 0));
                fillCircle(still, c, widest, glow);
            }, (1 + 0.045 * std::sin(2.2 * t)) / 1.045);
        }
        if (core > 0) {
            pictures_->core.draw(over, around(core + 1), {}, [&](QPainter& still) {
                QRadialGradient disc(c, core);
                disc.setColorAt(0, QColor::fromRgbF(0.26f, 0.20f, 0.15f));
                disc.setColorAt(1, QColor::fromRgbF(0.09f, 0.09f, 0.12f));
                fillCircle(still, c, core, disc);
                QPainterPath rim;
                rim.addEllipse(c, core, core);
                still.strokePath(rim, QPen(withAlpha(Theme::accent(), 0.6), 1.2));
            });
        }
    });
    drawTiles(true);
    // The layer has to be finished before the texts are painted, so that they lie on top of it.
    layer.end(painter);
    // Particles start beyond the globe, where nothing else is painted: the layer stays the globe's size.
    for (const Particle& particle : falling) {
        if (!inLayer(particle))
            fillCircle(painter, particle.centre, particle.diameter / 2, withAlpha(Theme::accent(), particle.opacity));
    }

    // The counter, centred on the ring, 1.7 × the core wide.
    const double counterWidth = 1.7 * core;
    if (const auto text = counter(source_)) {
        const QFont& bytesFont = pictures_->bytesFont;
        const QFont& filesFont = pictures_->filesFont;
        const QFontMetricsF& bytesMetrics = pictures_->bytesMetrics;
        const QFontMetricsF& filesMetrics = pictures_->filesMetrics;
        const double height = bytesMetrics.height() + 3 + filesMetrics.height();
        const double top = c.y() - height / 2;
        pictures_->counter.draw(painter, QRectF(c.x() - counterWidth / 2, top, counterWidth, height).adjusted(-1, -1, 1, 1),
                                text->first + '\n' + text->second, [&](QPainter& still) {
            Paint::line(still, QRectF(c.x() - counterWidth / 2, top, counterWidth, bytesMetrics.height()), text->first,
                        bytesFont, Theme::label(), Qt::AlignCenter, Qt::ElideRight, true);
            Paint::line(still, QRectF(c.x() - counterWidth / 2, top + bytesMetrics.height() + 3, counterWidth, filesMetrics.height()),
                        text->second, filesFont, Theme::secondary(), Qt::AlignCenter, Qt::ElideRight, true);
        });
    } else {
        const QRectF box(c.x() - counterWidth / 2, c.y() - 12, counterWidth, 24);
        pictures_->counter.draw(painter, box.adjusted(-1, -1, 1, 1), "lock.open.fill", [&](QPainter& still) {
            Paint::symbol(still, box, "lock.open.fill", 13, Theme::accent());
        });
    }

    // The last finished folders, newest at the bottom, in the lower leading corner.
    const std::vector<RecentRow>& rows = recent_;
    if (!rows.empty()) {
        const QFont& rowFont = pictures_->rowFont;
        const QFontMetricsF& rowMetrics = pictures_->rowMetrics;
        const double rowHeight = std::ceil(rowMetrics.height());
        // Rows are 4 pixels apart with no gap under the last, hence the 4 added back: five rows 15
        // high take 5 × 19 − 4 = 91 pixels from the bottom.
        const double top = size.height() - double(rows.size()) * (rowHeight + 4) + 4;
        // The key spells out the row values that the drawing uses. A further value drawn there
        // belongs in the key as well.
        QString key;
        for (const RecentRow& row : rows)
            key += row.name + '\n' + QString::number(row.bytes) + ' ' + Theme::colour(row.color).name() + ' ' +
                   QString::number(row.opacity) + '\n';
        pictures_->recent.draw(painter, QRectF(0, top - 1, 28 + 260 + 2, size.height() - top + 2), key, [&](QPainter& still) {
            double y = top;
            for (const RecentRow& row : rows) {
                still.save();
                still.setOpacity(row.opacity);
                double x = 28;
                fillCircle(still, QPointF(x + 4, y + rowHeight / 2), 4, Theme::colour(row.color));
                x += 8 + 7;
                const QString bytes = ScreenText::bytes(row.bytes);
                const double bytesWidth = Typography::equalDigitsWidth(bytes, rowMetrics);
                // A row is 260 wide, of which the dot and its gap take 15 and the gap before the
                // size 7. With a size 60 wide, the name gets at most 178. A very wide size can
                // make this negative, so it is raised to 0 where it is used.
                const double nameWidth = std::min(rowMetrics.horizontalAdvance(row.name), 260 - 15 - 7 - bytesWidth);
                Paint::line(still, QRectF(x, y, std::max(0.0, nameWidth), rowHeight), row.name, rowFont, Theme::label());
                x += std::max(0.0, nameWidth) + 7;
                Paint::line(still, QRectF(x, y, bytesWidth + 1, rowHeight), bytes, rowFont, Theme::secondary(),
                            Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight, true);
                still.restore();
                y += rowHeight + 4;
            }
        });
    }
    painter.restore();
}

void ScanningView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Frames are asked for only while the view is shown; hideEvent() leaves the clock again, so a
    // hidden view does no work per frame.
    FrameClock::shared().join(this, [this] { advance(FrameClock::shared().now()); });
}

void ScanningView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FrameClock::shared().leave(this);
}

} // namespace zelvane
