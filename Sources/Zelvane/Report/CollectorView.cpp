// The collector strip: its three rows, the summary, the popover list and the drop rule.
#include "Zelvane/Report/CollectorView.h"

#include "Zelvane/Report/CollectedItemList.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/FocusRing.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/NodeDrag.h"
#include "Zelvane/UI/Popover.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Separator.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zelvane {
namespace {

using Typography::TextStyle;

// The summary's two lines as one flat button: pressing it opens the list of items.
class SummaryButton : public QAbstractButton {
public:
    explicit SummaryButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // The height is fixed to the two lines, while the width may shrink below the hint down to
        // `minimumSizeHint`.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The texts are painted by hand, so the accessible name has to be set along with them.
    // `updateGeometry` is needed because `sizeHint` depends on the texts; `update` alone would
    // repaint at the old width.
    void setSummary(const CollectorView::Summary& summary) {
        summary_ = summary;
        setAccessibleName(summary.total + ", " + summary.items);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF first(firstFont()), second(secondFont());
        const double width = std::max(first.horizontalAdvance(summary_.total), second.horizontalAdvance(summary_.items));
        // The wider line decides: 101.3 gives 102 + 1 = 103. Lines of 16 and 13 with the gap of 1
        // give a height of 30. `paintEvent` repeats the same gap, so the two must change together.
        return {int(std::ceil(width)) + 1, int(std::ceil(first.height() + 1 + second.height()))};
    }
    // In a narrow strip the button may shrink to 40 wide; `paintEvent` then elides both lines.
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetricsF first(firstFont()), second(secondFont());
        painter.setFont(firstFont());
        // Only the first line dims while pressed; the second keeps its colour, which says whether
        // something needs checking.
        painter.setPen(isDown() ? Theme::secondary() : Theme::label());
        painter.drawText(QRectF(0, 0, width(), first.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         first.elidedText(summary_.total, Qt::ElideRight, width()));
        painter.setFont(secondFont());
        painter.setPen(summary_.needsCheck ? Theme::accent() : Theme::secondary());
        painter.drawText(QRectF(0, first.height() + 1, width(), second.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         second.elidedText(summary_.items, Qt::ElideRight, width()));
        if (FocusRing::shows(*this)) FocusRing::paint(painter, rect(), 4);
    }

private:
    static QFont firstFont() { return Typography::font(TextStyle::body, QFont::DemiBold); }
    static QFont secondFont() { return Typography::font(TextStyle::caption); }
    CollectorView::Summary summary_;
};


} // namespace

// Builds the three rows, subscribes to the state and fills the rows with a first `refresh`. The
// rows must exist before that call, because it writes through the widget pointers the `make`
// methods set. From then on every relevant signal leads back to `refresh`, which reads the state
// from scratch.
CollectorView::CollectorView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setAcceptDrops(true);
    setMinimumHeight(66);
    setAccessibleName("Collector");
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(14, 14, 14, 14);
    frame->setSpacing(9);
    auto* holder = new QWidget;
    rows_ = new QStackedLayout(holder);
    // The order gives the stack its indices: 0 summary, 1 countdown, 2 deleting. `refresh` selects
    // by these numbers.
    rows_->addWidget(makeSummaryRow());
    rows_->addWidget(makeCountdownRow());
    rows_->addWidget(makeDeletingRow());
    frame->addWidget(holder);

    connect(&state_.navigation(), &NavigationState::changed, this, &CollectorView::refresh);
    connect(&state_.collecting(), &CollectorState::changed, this, &CollectorView::refresh);
    // Of the settings only this one affects the strip, and only in the countdown's wording, so a
    // full `refresh` is not needed.
    connect(&Settings::changes(), &Settings::Changes::changed, this, [this](const QString& key) {
        if (key == Settings::deletePermanently.name) refreshCountdownText();
    });
    refresh();
}

// What counts is whether a countdown is present, not its value: 0 seconds left is still the
// countdown row. Without one, `isDeleting` decides between the other two.
CollectorView::Mode CollectorView::mode(std::optional<int> countdown, bool isDeleting) {
    if (countdown) return Mode::countdown;
    return isDeleting ? Mode::deleting : Mode::summary;
}

CollectorView::Mode CollectorView::mode() const { return mode(state_.countdown(), state_.isDeleting()); }

// Items with sizes 10 and 5 whose `frees` gives 10 and 0 total 10, not 15. An item without a
// report, or with any verdict other than check and blocked, is counted as an item but not as one
// to check.
CollectorView::Summary CollectorView::summary(
    const std::vector<FileNode::Ptr>& items,
    const std::function<std::optional<SafetyReport>(const FileNode::Ptr&)>& safety,
    const std::function<std::int64_t(const FileNode::Ptr&)>& frees) {
    std::int64_t total = 0;
    std::size_t toCheck = 0;
    for (const auto& item : items) {
        total += frees ? frees(item) : item->size;
        const auto report = safety(item);
        if (report && (report->verdict == SafetyReport::Verdict::check ||
                       report->verdict == SafetyReport::Verdict::blocked)) {
            ++toCheck;
        }
    }
    Summary summary;
    summary.total = ScreenText::bytes(total) + " collected";
    // One item with nothing to check reads "1 item — click to review"; only a count of exactly 1
    // drops the "s".
    summary.items = QString::number(items.size()) + " item" + (items.size() == 1 ? "" : "s") + QString::fromUtf8(" \u2014 ") +
                    (toCheck > 0 ? QString::number(toCheck) + " to check first" : QString("click to review"));
    summary.needsCheck = toCheck > 0;
    return summary;
}

// Written to follow the number of seconds, which has its own label: "5" and then "seconds to
// start."
QString CollectorView::countdownMessage(bool deletePermanently) {
    return deletePermanently ? "seconds to start. The files will be deleted forever!"
                             : "seconds to start. The files will be moved to the Trash.";
}

// `toStdString` encodes as UTF-8, so a name stored in other bytes may not survive this route; the
// overload below takes the bytes as they are.
std::vector<FileNode::Ptr> CollectorView::dropCandidates(const QStringList& texts, const AppState& state) {
    std::vector<std::string> paths;
    for (const QString& text : texts) paths.push_back(text.toStdString());
    return dropCandidates(paths, state);
}

// Each path is looked up in the active scan's tree, not on disk, and a path that fails a test is
// skipped without stopping the rest. Order is kept, and a path given twice yields its node twice.
std::vector<FileNode::Ptr> CollectorView::dropCandidates(const std::vector<std::string>& paths, const AppState& state) {
    std::vector<FileNode::Ptr> candidates;
    for (const std::string& path : paths) {
        const ScanSession* source = state.active();
        if (!source || !source->root()) continue;
        const FileNode::Ptr node = source->root()->node(path);
        if (!node || !node->isReal()) continue;
        // The scan's root has no parent and so cannot be collected; a node no longer attached to
        // the tree is turned away too.
        if (!node->parent.lock() || !node->isAttached()) continue;
        if (state.isDeleting()) continue;
        const FileNode::Ptr& current = state.current();
        // The folder on show and the folders above it are refused: with /a/b on show, /a and /a/b
        // are skipped, while /a/b/c passes.
        if (current && (current == node || current->isDescendant(*node))) continue;
        candidates.push_back(node);
    }
    return candidates;
}

bool CollectorView::drop(const QStringList& texts) {
    std::vector<std::string> paths;
    for (const QString& text : texts) paths.push_back(text.toStdString());
    return drop(paths);
}

// All candidates are settled before the first `collect`, so collecting one node cannot change the
// test of the next.
bool CollectorView::drop(const std::vector<std::string>& paths) {
    const auto candidates = dropCandidates(paths, state_);
    for (const auto& node : candidates) state_.collect(node);
    return !candidates.empty();
}

// The note and the summary button share the stretching space beside the tray. `refresh` shows one
// of them, and the delete button only along with the summary.
QWidget* CollectorView::makeSummaryRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    tray_ = new SymbolView("tray", Typography::spec(TextStyle::title2).points, Theme::secondary());
    layout->addWidget(tray_);
    auto* note = Label::line("Drag and drop files here to collect them",
                             Typography::font(TextStyle::callout), Theme::secondary());
    emptyNote_ = note;
    layout->addWidget(note, 1);
    auto* button = new SummaryButton(row);
    // The button toggles: a press while the list is open closes it.
    connect(button, &QAbstractButton::clicked, this, [this] { setShowsItems(!showsItems()); });
    summaryButton_ = button;
    layout->addWidget(button, 1);
    auto* remove = Buttons::make("Delete", Buttons::Look::prominent, row, {}, Buttons::Size::regular);
    Buttons::style(remove, Buttons::Look::prominent, Buttons::Size::regular, Theme::red());
    // Nothing is deleted from here directly; the press only starts the countdown, which "Stop" can
    // cancel.
    connect(remove, &QPushButton::clicked, this, [this] { state_.startDeletionCountdown(false); });
    deleteButton_ = remove;
    layout->addWidget(remove);
    return row;
}

// Both labels start empty and are filled by `refresh`. The number's fixed width keeps the message
// from shifting when, say, 10 becomes 9.
QWidget* CollectorView::makeCountdownRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    seconds_ = Label::plain({}, Typography::system(26, QFont::Bold), Theme::red());
    seconds_->setAlignment(Qt::AlignCenter);
    seconds_->setFixedWidth(30);
    layout->addWidget(seconds_);
    message_ = Label::plain({}, Typography::font(TextStyle::callout), Theme::label());
    message_->setWordWrap(true);
    layout->addWidget(message_, 1);
    auto* stop = Buttons::make("Stop", Buttons::Look::standard, row);
    stop->setShortcut(Qt::Key_Escape); // only while this row shows: a hidden button takes no keys
    connect(stop, &QPushButton::clicked, this, [this] { state_.cancelDeletionCountdown(); });
    stopButton_ = stop;
    layout->addWidget(stop);
    return row;
}

// Its content is fixed, so no pointers are kept and `refresh` only has to select the row.
QWidget* CollectorView::makeDeletingRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new Spinner(row));
    layout->addWidget(Label::plain(QString::fromUtf8("Deletion in progress\u2026"), Typography::font(TextStyle::body), Theme::label()), 1);
    return row;
}

// Joins what the labels hold, not the state. The number is only written while a countdown runs, so
// afterwards the last one stays, and before the first countdown the text starts with a space.
QString CollectorView::countdownText() const {
    return seconds_->text() + " " + message_->text();
}

void CollectorView::refreshCountdownText() {
    message_->setText(countdownMessage(Settings::value(Settings::deletePermanently)));
}

// Runs on each change of navigation or collector and may be called at any time: it compares with
// what was shown last only to decide on the bounce, and rewrites the rest.
void CollectorView::refresh() {
    const Mode now = mode();
    rows_->setCurrentIndex(now == Mode::summary ? 0 : now == Mode::countdown ? 1 : 2);
    if (const auto seconds = state_.countdown()) seconds_->setText(QString::number(*seconds));
    refreshCountdownText();

    const auto& items = state_.collector();
    const bool empty = items.empty();
    tray_->setName(empty ? "tray" : "tray.full.fill");
    tray_->setColour(empty ? Theme::secondary() : Theme::accent());
    // The first call has no earlier count, so a strip created with items does not bounce. Going
    // from 2 to 3 or from 3 to 2 does; swapping one item for another leaves the count equal and
    // does not. The new count must be stored after this test.
    if (shownCount_ && *shownCount_ != items.size()) {
        tray_->bounce();
        ++bounces_;
    }
    shownCount_ = items.size();
    emptyNote_->setVisible(empty);
    summaryButton_->setVisible(!empty);
    deleteButton_->setVisible(!empty);
    if (!empty) {
        shownSummary_ = summary(
            items, [this](const FileNode::Ptr& node) { return state_.safety(node); },
            [this](const FileNode::Ptr& node) { return state_.collecting().frees(node); });
        static_cast<SummaryButton*>(summaryButton_)->setSummary(shownSummary_);
    } else {
        shownSummary_ = {};
        // The popover hangs on the summary button, which has just been hidden, and its list would
        // be empty, so it is closed.
        setShowsItems(false);
    }
}

// Both tests are needed: `popover_` turns null once the popover is destroyed, but a closed one can
// still exist for a while because its deletion is deferred.
bool CollectorView::showsItems() const { return popover_ && popover_->isVisible(); }

void CollectorView::setShowsItems(bool shows) {
    // Besides skipping needless work, this guarantees that `popover_` is not null when closing:
    // hiding gets past here only if the popover is visible.
    if (shows == showsItems()) return;
    if (!shows) {
        popover_->close();
        return;
    }
    openPopover();
}

void CollectorView::openPopover() {
    // Reached only when no popover is visible, so one still here has been closed and is waiting
    // for deletion, or is hidden. Each opening builds a new one.
    if (popover_) popover_->deleteLater();
    auto* popover = new Popover(this);
    // Closing, by whatever means, destroys the popover, and the QPointer then clears itself.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedWidth(400);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = Label::plain("Collected items", Typography::font(TextStyle::headline), Theme::label());
    title->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(title);
    layout->addWidget(Separator::horizontal());
    layout->addWidget(new CollectedItemList(state_, 300, popover));
    layout->addWidget(Separator::horizontal());
    auto* removeAll = Buttons::make("Remove All Items from Collector", Buttons::Look::standard, popover);
    connect(removeAll, &QPushButton::clicked, this, [this] { state_.emptyCollector(); });
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->addWidget(removeAll);
    footer->addStretch(1);
    layout->addLayout(footer);
    popover_ = popover;
    // The size is settled from the layout before the popover is placed at the button.
    popover->adjustSize();
    popover->popUp(summaryButton_);
}

// Only the presence of a path is checked, so the tint can also appear for an item that the drop
// will refuse. Without accepting here, Qt would deliver no drop to this widget.
void CollectorView::dragEnterEvent(QDragEnterEvent* event) {
    if (!NodeDrag::carriesPath(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    isTargeted_ = true;
    update();
}

void CollectorView::dragLeaveEvent(QDragLeaveEvent*) {
    isTargeted_ = false;
    update();
}

// Qt sends no leave event after a drop, so the tint has to be cleared here too, before any early
// return.
void CollectorView::dropEvent(QDropEvent* event) {
    isTargeted_ = false;
    update();
    const auto path = NodeDrag::path(*event->mimeData());
    if (!path) {
        event->ignore();
        return;
    }
    // The explicit vector picks the overload for raw bytes, so the path is not converted through
    // QString. When no candidate comes of it, the event is ignored and the drag's source learns
    // that nothing was taken.
    if (drop(std::vector<std::string>{*path})) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CollectorView::paintEvent(QPaintEvent*) {
    // Only the tint is painted here; the rows are child widgets and are drawn on top of it.
    if (!isTargeted_) return;
    QPainter painter(this);
    painter.fillRect(rect(), Theme::faded(Theme::accent(), 0.14));
}

} // namespace zelvane
