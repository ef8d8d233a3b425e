// The strip across the top of the report screen: back and forward, the breadcrumb of the
// current folder, the chart kind and tilt while a chart shows, and at the right end either the
// running scan with its "Cancel", the folder rescan, or the Rescan menu. It keeps no state of its
// own: it reads the app state and sends every action there.
#pragma once

#include "Zelvane/State/AppState.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zelvane {

class TextLine;

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 46;

    struct Crumb {
        FileNode::Ptr node;
        QString title;
        bool isCurrent = false;
    };

    // What the right end shows, from the active source's scan and the folder rescan.
    struct Status {
        bool scanning = false;
        bool adminScan = false;
        bool rescanningFolder = false;
    };
    enum class RightEnd { scanning, rescanning, rescanMenu };
    struct RightEndForm {
        RightEnd end = RightEnd::rescanMenu;
        QString text;
        bool operator==(const RightEndForm&) const = default;
    };

    enum class RescanItem { again, rescan, currentFolder, asAdministrator, exportCSV, spaceSheet };
    // A menu item, or a divider when it has no item.
    struct MenuEntry {
        QString title;
        std::optional<RescanItem> item;
        bool enabled = true;
        bool operator==(const MenuEntry&) const = default;
    };

    static inline const QString scanningHelp = "The other views unlock when the scan finishes";
    static inline const QString pickerHelp =
        QString("Sunburst and treemap morph into each other (Ctrl+T). Flow shows kinds and ages.");
    static inline const QString tiltHelp = QString("Tilt the sunburst and raise its rings (Ctrl+3)");

    explicit NavigationBar(AppState& state, QWidget* parent = nullptr);

    static std::vector<Crumb> crumbs(const FileNode::Ptr& current, const ScanSession* active);
    static RightEndForm rightEnd(const Status& status);
    static Status status(const AppState& state);
    // The Rescan menu (the button's face is `again`, not listed).
    static std::vector<MenuEntry> rescanMenu(const ScanSession* active, const FileNode::Ptr& current);

    void perform(RescanItem item);

    // How long after a scan ends the Rescan button, now where Cancel was, lets clicks pass: a
    // click meant to stop the scan that lands just after its end must not start it again.
    static constexpr qint64 lateCancelMilliseconds = 500;
    // The monotonic time in milliseconds; tests hand their own.
    std::function<qint64()> now;

    // The parts, for tests and the report screen.
    QPushButton* backButton() const { return back_; }
    QPushButton* forwardButton() const { return forward_; }
    QList<QPushButton*> crumbButtons() const;
    // Stands for the crumbs left out when the path is too long for the bar; its menu holds them.
    QToolButton* ellipsisCrumb() const { return ellipsis_; }
    QWidget* chartControls() const { return chartControls_; }
    QList<QPushButton*> pickerButtons() const;
    QPushButton* tiltButton() const { return tilt_; }
    RightEnd shownRightEnd() const;
    QToolButton* rescanButton() const { return rescan_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The Rescan menu as it opens now.
    QMenu* rescanMenuNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildCrumbs(const std::vector<Crumb>& crumbs);
    // Shows the crumbs that fit, the current folder's last: those left out give way to the
    // ellipsis crumb, after the first crumb while that fits too.
    void fitCrumbs();
    void followActive();

    AppState& state_;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QScrollArea* crumbArea_ = nullptr;
    QWidget* crumbRow_ = nullptr;
    QHBoxLayout* crumbLayout_ = nullptr;
    std::vector<std::pair<const FileNode*, QString>> shownCrumbs_;
    std::vector<Crumb> crumbs_;
    std::vector<QWidget*> crumbWidgets_; // one a crumb, in order
    std::vector<QWidget*> chevrons_;     // before each crumb; none before the first
    QWidget* ellipsisChevron_ = nullptr; // between the first crumb and the ellipsis
    QToolButton* ellipsis_ = nullptr;
    QWidget* chartControls_ = nullptr;
    QButtonGroup* picker_ = nullptr;
    QWidget* pickerBox_ = nullptr;
    QPushButton* tilt_ = nullptr;
    QWidget* scanningEnd_ = nullptr;
    QWidget* rescanningEnd_ = nullptr;
    TextLine* scanningText_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QToolButton* rescan_ = nullptr;
    QMenu* menu_ = nullptr;
    QPointer<ScanSession> followed_;
    QMetaObject::Connection followedChanged_;
    RightEnd shownEnd_ = RightEnd::rescanMenu;
    std::optional<qint64> scanEndedAt_;
};

} // namespace zelvane
