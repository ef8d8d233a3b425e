// The live picture of a running scan: the source's name, a ring that grows by one arc for each
// finished top-level folder, a wire globe whose tiles light up with the progress, particles
// falling to the ring's growing end, the byte and file counter, the path being read and the
// last finished folders. A folder's arc and dot have the colour its slice has in the chart,
// its row in the sidebar and its bar in the flow diagram.
#pragma once

#include "Zelvane/Start/ArcAnimator.h"
#include "Zelvane/State/ScanSession.h"
#include "Zelvane/Visualization/RingGeometry.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"
#include "ZelvaneCore/DiskModel/Volumes.h"
#include "ZelvaneCore/Layout/HSB.h"

#include <QColor>
#include <QPointer>
#include <QPolygonF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QLabel;
class QPainter;

namespace zelvane {

class ScanningView : public QWidget {
    Q_OBJECT
public:
    // What the view shows of a scan session.
    struct Source {
        QString name;
        ScanSession::Kind kind = ScanSession::Kind::folder;
        std::optional<VolumeInfo> volume;
        bool isAdminScan = false;
        ScanProgress::Snapshot snapshot;
        // The live tree the finished folders join. The chart colours a folder by its place
        // among the root's children, largest first, not by when it finished; a folder not in
        // the tree (or with no tree at all) is coloured as the chart colours the child at its
        // place among the finished folders.
        FileNode::ConstWeak root;

        static Source of(const ScanSession& session);
        // Brings this source up to date with `session`, which it was read from before: of the
        // finished folders only those finished since are copied, unless a new scan began.
        void follow(const ScanSession& session);
    };

    // One arc of the ring.
    struct Part {
        static constexpr std::size_t looseFiles = std::size_t(-1);
        std::size_t folder = looseFiles; // its place in `snapshot.completed`, or the root's loose files
        std::int64_t bytes = 0;
        double width = 0; // target width, fraction of a turn
    };

    struct Layout {
        std::vector<Part> parts;
        double built = 0;   // the part of the ring that belongs to finished work
        double pending = 0; // how far the scan has reached
    };

    struct RecentRow {
        QString name;
        std::int64_t bytes = 0;
        HSB color; // its arc's
        double opacity = 1;
    };

    // One tile of the globe as painted: its corners, fill (if lit) and outline.
    struct Tile {
        int index = 0;
        QPolygonF corners;
        std::optional<QColor> fill;
        QColor stroke;
        double strokeWidth = 0;
    };

    struct Particle {
        QPointF centre;
        double diameter = 0;
        double opacity = 0;
    };

    // The top ring's hues of the chart, in order.
    static const std::array<double, 8>& hues();
    // The colour of the finished folder at `index` in `source.snapshot.completed`.
    static HSB folderColor(const Source& source, std::size_t index);
    // The colours of the finished folders at `indices`, each as `folderColor` gives it, in that
    // order, looking through the whole tree at most once.
    static std::vector<HSB> folderColors(const Source& source, const std::vector<std::size_t>& indices);
    // An arc's name, "files" for the loose files, and colour, none for the loose files (grey).
    static QString name(const Source& source, const Part& part);
    static std::optional<HSB> color(const Source& source, const Part& part);
    static constexpr int tileCount = 170;
    static constexpr int particleCount = 44;
    static constexpr int recentCount = 5;

    static Layout layout(const Source& source);
    // The same into `into`, reusing its room.
    static void layout(const Source& source, Layout& into);
    // The pitch of the arrival tick: 7.99 × built, cut to a whole step from 0 to 7.
    static int tickStep(double built);
    static std::vector<RecentRow> recent(const Source& source);
    // One half of the globe; `lit` is the lit fraction, none during an administrator scan.
    static std::vector<Tile> tiles(const RingGeometry& geometry, double time, std::optional<double> lit, bool front);
    static std::vector<Particle> particles(const RingGeometry& geometry, double time, double pending, bool adminScan);
    // The centre label: the bytes and files read so far, none (the open lock) for an administrator scan.
    static std::optional<std::pair<QString, QString>> counter(const Source& source);

    explicit ScanningView(ScanSession& session, QWidget* parent = nullptr);
    // Shown without a session: the tests and the benchmark hand it the facts directly.
    explicit ScanningView(QWidget* parent = nullptr);
    ~ScanningView() override;

    void setSource(const Source& source);
    const Source& source() const { return source_; }

    // Moves the ring to `now`: eases the arcs and plays the tick when arcs arrived. The frame
    // clock calls it on every frame while the view is shown.
    void advance(double now);
    const ArcAnimator& animator() const { return animator_; }
    // Plays the arrival tick; the shared sound player unless replaced.
    std::function<void(int step)> playTick;

    // Paints the ring area of `size` as of the last `advance`.
    void drawRing(QPainter& painter, QSizeF size) const;
    QWidget* ringArea() const { return ringArea_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What a frame keeps of the last: the still parts of the ring area and the globe's layer.
    struct Pictures;

    void build();
    // Lays out the ring and reads what its frames need from the source just changed.
    void sourceChanged();
    void refreshTexts();

    QPointer<ScanSession> session_;
    Source source_;
    Layout layout_;
    std::vector<double> targets_; // the parts' widths, handed to the animator on every frame
    // The colours of the parts that can be painted before the source next changes, by part.
    std::unordered_map<std::size_t, HSB> colors_;
    std::vector<RecentRow> recent_;
    ArcAnimator animator_;
    double now_ = 0;
    QLabel* title_ = nullptr;
    QLabel* path_ = nullptr;
    QWidget* ringArea_ = nullptr;
    std::unique_ptr<Pictures> pictures_;
};

} // namespace zelvane
