// The History page: the trend card, the comparison with a chosen earlier scan, the change
// rows and the automatic-scan card.
#include "Zelvane/History/HistoryView.h"

#include "Zelvane/History/ChangeRow.h"
#include "Zelvane/Models/HistoryStore.h"
#include "Zelvane/Models/HistoryWork.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/DateText.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvane {
namespace {

using Typography::TextStyle;

// Width cap of the page's column; the constructor hands any space beyond it to the stretches on
// both sides.
constexpr int columnWidth = 760;
constexpr double barGap = 2;
// Keeps a short history from turning into a few very wide blocks: two bars on a 700 point row
// would otherwise be 349 points each.
constexpr double barWidthLimit = 14;
// The lowest a bar may be, so that a scan lying right on the floor chosen in bars() can still be
// seen.
constexpr double barFloorHeight = 3;

QString dateText(double seconds) { return DateText::mediumDateShortTime(seconds); }

// A byte count in digits of equal width, so the words after it keep their place as it changes.
TextLine* figure(const QString& text, const QFont& font, const QColor& colour) {
    TextLine* line = Label::line(text, font, colour, Qt::ElideNone, true);
    // Fixed both ways, so the layout neither stretches the figure away from its words nor squeezes
    // it; it is never elided either.
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return line;
}

// The bar row: every bar in one widget, with a tooltip for the bar under the pointer.
class TrendBars : public QWidget {
public:
    explicit TrendBars(std::vector<HistoryView::Bar> bars) : bars_(std::move(bars)) {
        setFixedHeight(int(HistoryView::barRowHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName("Used space of the recorded scans");
    }

    // Shared by painting and tooltips, so the two cannot disagree about where a bar is. The row's
    // width is split evenly after the gaps: 30 bars on 200 points get (200 - 58) / 30, about 4.7
    // points each; on 700 points the share of 21.4 is cut to 14, and the bars stay at the left.
    // Below 1 point per bar the width stops shrinking and the last bars run past the edge. The
    // count is a divisor, so this is called only from loops over existing bars.
    QRectF barRect(std::size_t index) const {
        const double count = double(bars_.size());
        const double width = std::min(barWidthLimit, std::max(1.0, (this->width() - barGap * (count - 1)) / count));
        const double x = double(index) * (width + barGap);
        // Bars stand on the bottom edge: y grows downward, so a 10 point bar in the 44 point row
        // starts at 34.
        return {x, HistoryView::barRowHeight - bars_[index].height, width, bars_[index].height};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < bars_.size(); ++i) {
            Paint::card(painter, barRect(i), 1.5, bars_[i].latest ? Theme::accent() : QColor(255, 255, 255, 71));
        }
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            for (std::size_t i = 0; i < bars_.size(); ++i) {
                QRectF column = barRect(i);
                // Stretches the area up to the top of the row while the bottom stays, so a 3 point
                // bar is as easy to hit as a full one.
                column.setTop(0);
                if (column.contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), bars_[i].tooltip, this);
                    return true;
                }
            }
            // The pointer is in a gap or right of the last bar: a tooltip left from another bar
            // has to go, and ignoring the event tells Qt that none was shown.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }

private:
    std::vector<HistoryView::Bar> bars_;
};

} // namespace

// Builds the frame that lasts as long as the page: scroll area, centred column and the empty
// stack_. All later changes go through rebuild(), which empties and refills that stack from
// snapshots_, baselineDate_, loading_ and the schedule setting. Snapshots arrive only by way of
// load(), a background reading, and loaded(). The state is held by reference and has to outlive
// the page.
HistoryView::HistoryView(AppState& state, std::function<void()> openSettings, QWidget* parent)
    : QScrollArea(parent), state_(state), openSettings_(std::move(openSettings)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName("History");
    viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    column_ = new QWidget;
    column_->setMaximumWidth(columnWidth);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack_ = new QVBoxLayout(column_);
    stack_->setContentsMargins(18, 18, 18, 18);
    stack_->setSpacing(12);
    // With a stretch of 100 against 1 on each side, the column takes nearly the whole width until
    // its maximum stops it; only then do the sides grow and centre it.
    centring->addWidget(column_, 100);
    centring->addStretch(1);
    setWidget(holder);

    connect(&state_.navigation(), &NavigationState::historyChanged, this, [this] {
        // A hidden page skips the reading, because showEvent() loads when it appears. The revision
        // check drops signals for a history this page has already asked for.
        if (isVisible() && state_.historyRevision() != loadedRevision_) load();
    });
    connect(&Settings::changes(), &Settings::Changes::changed, this, [this](const QString& key) {
        // The schedule is not part of the history, so redrawing is enough and no file is read.
        if (key == Settings::autoScanSchedule.name) rebuild();
    });
    // Comes last because load() may call rebuild() at once, which needs stack_.
    load();
}

void HistoryView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    load();
}

void HistoryView::load() {
    // Noted before the reading starts: a scan recorded while it runs raises the revision again, so
    // its signal is not mistaken for one already handled.
    loadedRevision_ = state_.historyRevision();
    // Raised even when there turns out to be no source, so that a reading still under way for the
    // previous one is dropped in loaded().
    const int generation = ++loadGeneration_;
    const ScanSession* source = state_.active();
    // Looked up as the recording files it, not by the path as the user wrote it: a source
    // reached through a link, or named in bytes that are not text, keeps its history.
    const std::optional<std::string> path = source ? std::optional(source->historyPath()) : std::nullopt;
    // For the same source the old snapshots stay on screen until the new ones arrive, so the page
    // does not blink. loading_ is left alone too: if a second load overtakes the first, it stays
    // true until the later result clears it.
    if (!path || path != loadedSource_) {
        // Another source's history is not this one's, not even for the moment of reading.
        snapshots_.clear();
        loadedSource_ = path;
        loading_ = path.has_value();
        rebuild();
    }
    if (!path) return;
    QPointer<HistoryView> view(this);
    // The work takes its own copies of the store and the path, so it never touches the page from
    // the other thread; the QPointer is only passed along.
    HistoryWork::run([view, generation, store = HistoryStore::shared(), path = *path] {
        std::vector<ScanSnapshot> read = store.snapshots(path);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        // Posted to the application object, not to the view, which may be deleted while the files
        // are being read.
        QMetaObject::invokeMethod(
            application,
            [view, generation, read = std::move(read)]() mutable {
                // Checked on the main thread, where widgets are deleted, so the view cannot vanish
                // between the check and the call.
                if (view) view->loaded(generation, std::move(read));
            },
            Qt::QueuedConnection);
    });
}

void HistoryView::loaded(int generation, std::vector<ScanSnapshot> snapshots) {
    if (generation != loadGeneration_) return; // a later reading is on its way
    snapshots_ = std::move(snapshots);
    // Cleared before rebuild(), which would otherwise show only the schedule card.
    loading_ = false;
    rebuild();
}

// Expects the snapshots oldest first. With five of them the candidates are 0 to 3 and the default
// is 3.
std::optional<std::size_t> HistoryView::baselineIndex(const std::vector<ScanSnapshot>& snapshots,
                                                      std::optional<double> chosenDate) {
    if (snapshots.size() < 2) return std::nullopt;
    const std::size_t earlier = snapshots.size() - 1;
    if (chosenDate) {
        for (std::size_t i = 0; i < earlier; ++i) {
            // Exact comparison of doubles works because the picker hands back the very value
            // stored in a snapshot. A date that is no longer there, or belongs to another source,
            // falls through to the default.
            if (snapshots[i].date == *chosenDate) return i;
        }
    }
    return earlier - 1;
}

std::vector<HistoryView::Bar> HistoryView::bars(const std::vector<ScanSnapshot>& snapshots) {
    // With 45 snapshots the first bar is number 15; with 30 or fewer it is number 0.
    const std::size_t first = snapshots.size() > barsShown ? snapshots.size() - barsShown : 0;
    std::vector<Bar> made;
    if (first >= snapshots.size()) return made;
    double peak = 1, low = std::numeric_limits<double>::max();
    for (std::size_t i = first; i < snapshots.size(); ++i) {
        const double used = double(snapshots[i].usedBytes());
        peak = std::max(peak, used);
        low = std::min(low, used);
    }
    // The floor lies half the spread below the smallest value, but never below zero. For 100, 110
    // and 120 GB it is 90, and the heights become 44 * 10/30 = 14.7, 29.3 and 44. Drawn from zero,
    // the lowest bar would be 36.7 and the growth hard to see.
    const double floor = std::max(0.0, low - (peak - low) / 2);
    for (std::size_t i = first; i < snapshots.size(); ++i) {
        const double used = double(snapshots[i].usedBytes());
        Bar bar;
        // When all values are equal, peak and floor coincide; the divisor is then held at 1 rather
        // than 0, and the bar gets its minimum height.
        bar.height = std::max(barFloorHeight, barRowHeight * (used - floor) / std::max(1.0, peak - floor));
        bar.latest = i + 1 == snapshots.size();
        bar.tooltip = dateText(snapshots[i].date) + ": " + ScreenText::bytes(snapshots[i].usedBytes());
        made.push_back(bar);
    }
    return made;
}

QString HistoryView::signedBytes(std::int64_t delta) {
    // The magnitude of the most negative number does not fit: it is held one byte short.
    const std::int64_t magnitude = delta < 0 ? (delta == INT64_MIN ? INT64_MAX : -delta) : delta;
    const QString amount = ScreenText::bytes(magnitude);
    if (delta > 0) return "+" + amount;
    if (delta < 0) return QString::fromUtf8("\u2212") + amount;
    return amount;
}

QColor HistoryView::deltaColour(std::int64_t delta) { return delta <= 0 ? Theme::green() : Theme::accent(); }

QString HistoryView::changeWord(std::int64_t delta) {
    if (delta > 0) return "more in use";
    if (delta < 0) return "less in use";
    return "no change";
}

QString HistoryView::scansText(std::size_t count) { return QString::number(count) + " scan" + (count == 1 ? "" : "s"); }

QString HistoryView::scheduleText(AutoScan::Schedule schedule) {
    if (schedule == AutoScan::Schedule::off) return "Automatic scans are off";
    // Lowercased because the title continues the sentence.
    return "Scanning the startup disk " + AutoScan::title(schedule).toLower();
}

QString HistoryView::noChangeText() {
    return "No folder changed by more than " + ScreenText::bytes(changeMinimum) + ".";
}

void HistoryView::chooseBaseline(double date) {
    // Kept as a date, not an index: a new reading may add or drop snapshots and shift every
    // position, while the date still finds the same scan.
    baselineDate_ = date;
    rebuild();
}

// Redraws the whole page from the current fields. Run it on the main thread after changing any of
// them; every pointer to an earlier card, row or picker is stale afterwards.
void HistoryView::rebuild() {
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the page at once; deleted later, as the press that rebuilt it may be its own.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // An item taken from a layout belongs to the caller, and deleting it does not delete its
        // widget. Spacings and stretches have no widget, so this is all they need.
        delete item;
    }
    // The old picker goes with its comparison widget, so picker() must not hand it out while no
    // new one exists.
    picker_ = nullptr;
    shownBars_.clear();

    if (loading_) {
        // Nothing yet: "No scans recorded yet." would be wrong for a history still being read.
    } else if (snapshots_.empty()) {
        stack_->addWidget(Label::plain("No scans recorded yet.", Typography::font(TextStyle::body), Theme::secondary()));
    } else {
        const ScanSnapshot& latest = snapshots_.back();
        auto* trend = new Card(nullptr, 10);
        trend->setFill(Theme::panel());
        trend->setStroke({});
        auto* trendColumn = new QVBoxLayout(trend);
        trendColumn->setContentsMargins(10, 10, 10, 10);
        trendColumn->setSpacing(6);
        auto* head = new QHBoxLayout;
        auto* used = figure(ScreenText::bytes(latest.usedBytes()), Typography::system(20, QFont::DemiBold), Theme::label());
        head->addWidget(used, 0, Qt::AlignBaseline);
        head->addWidget(Label::plain("used", Typography::font(TextStyle::body), Theme::secondary()), 0, Qt::AlignBaseline);
        head->addStretch(1);
        head->addWidget(Label::plain(scansText(snapshots_.size()), Typography::font(TextStyle::caption), Theme::secondary()), 0,
                        Qt::AlignBaseline);
        trendColumn->addLayout(head);
        shownBars_ = bars(snapshots_);
        trendColumn->addWidget(new TrendBars(shownBars_));
        stack_->addWidget(trend);

        const auto baseline = baselineIndex(snapshots_, baselineDate_);
        if (!baseline) {
            auto* first = Label::plain("History starts with this scan. Scan again later to see what grew and what shrank.",
                                Typography::font(TextStyle::callout), Theme::secondary());
            first->setWordWrap(true);
            stack_->addWidget(first);
        } else {
            // The index is always below the last one, so a scan is never compared with itself.
            const ScanSnapshot& from = snapshots_[*baseline];
            auto* comparison = new QWidget;
            auto* parts = new QVBoxLayout(comparison);
            parts->setContentsMargins(0, 0, 0, 0);
            parts->setSpacing(8);

            auto* since = new QHBoxLayout;
            since->setSpacing(6);
            since->addWidget(Label::plain("Since", Typography::font(TextStyle::callout), Theme::label()));
            picker_ = new QComboBox;
            picker_->setAccessibleName("Compare with");
            picker_->setFont(Typography::font(TextStyle::callout));
            // The test reads i before lowering it, so the latest scan is skipped and index 0 is
            // still reached without wrapping: four snapshots list 2, 1, 0, the newest earlier one
            // on top.
            for (std::size_t i = snapshots_.size() - 1; i-- > 0;) {
                picker_->addItem(dateText(snapshots_[i].date), snapshots_[i].date);
                // The item just added is the last in the picker; its position runs opposite to the
                // snapshot index.
                if (i == *baseline) picker_->setCurrentIndex(picker_->count() - 1);
            }
            // activated comes only from the user's choice, so setting the current index above does
            // not start another rebuild.
            connect(picker_, &QComboBox::activated, this, [this](int index) {
                // Rebuilding replaces the picker: choose once the signal has returned.
                const double date = picker_->itemData(index).toDouble();
                QMetaObject::invokeMethod(this, [this, date] { chooseBaseline(date); }, Qt::QueuedConnection);
            });
            since->addWidget(picker_);
            since->addStretch(1);
            parts->addLayout(since);

            // Latest first, so a positive difference means more space in use now: 120 GB against
            // 100 GB gives +20 GB.
            const std::int64_t delta = clampedDifference(latest.usedBytes(), from.usedBytes());
            auto* summary = new QHBoxLayout;
            summary->addWidget(figure(signedBytes(delta), Typography::system(18, QFont::DemiBold), deltaColour(delta)), 0,
                               Qt::AlignBaseline);
            summary->addWidget(Label::plain(changeWord(delta), Typography::font(TextStyle::body), Theme::secondary()), 0,
                               Qt::AlignBaseline);
            summary->addStretch(1);
            parts->addLayout(summary);

            // The same minimum is named in noChangeText(), so the sentence shown for an empty list
            // stays true if the constant changes.
            const auto changes = ScanComparison::changes(from, latest, changeMinimum, changeLimit);
            if (changes.empty()) {
                parts->addWidget(Label::plain(noChangeText(), Typography::font(TextStyle::callout), Theme::secondary()));
            } else {
                for (const auto& change : changes) parts->addWidget(new ChangeRow(state_, change));
            }
            stack_->addWidget(comparison);
        }
    }

    stack_->addSpacing(4);
    auto* card = new QWidget;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Read afresh on each rebuild; the constructor's connection to the settings brings a change
    // here. This card is shown in every state, even while loading or without any scan.
    const AutoScan::Schedule schedule = AutoScan::scheduleFrom(Settings::value(Settings::autoScanSchedule));
    const bool on = schedule != AutoScan::Schedule::off;
    row->addWidget(new SymbolView(on ? "clock.badge.checkmark" : "clock.badge.xmark",
                                  Typography::spec(TextStyle::caption).points, on ? Theme::green() : Theme::secondary()));
    row->addWidget(Label::plain(scheduleText(schedule), Typography::font(TextStyle::caption), Theme::secondary()));
    row->addStretch(1);
    auto* setUp = Buttons::make(QString::fromUtf8("Set Up\u2026"), Buttons::Look::link, card, {}, Buttons::Size::small);
    connect(setUp, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (openSettings_) openSettings_();
    });
    row->addWidget(setUp);
    scheduleCard_ = card;
    stack_->addWidget(card);
    // Takes up the spare height, so the cards stay together at the top of the column.
    stack_->addStretch(1);
}

QStringList HistoryView::shownTexts() const {
    QStringList texts;
    for (const QWidget* shown : column_->findChildren<QWidget*>()) {
        // Asks for the widget's own hidden state, not isVisible(), which is also false whenever
        // the window itself is not on screen. Widgets thrown out by rebuild() do not turn up, as
        // they no longer have the column as an ancestor.
        if (shown->isHidden()) continue;
        if (const auto* label = qobject_cast<const QLabel*>(shown)) texts << label->text();
        else if (const auto* line = qobject_cast<const TextLine*>(shown)) texts << line->text();
    }
    return texts;
}

// The rows belong to the page and last only until the next rebuild, so callers should not keep the
// pointers.
std::vector<ChangeRow*> HistoryView::changeRows() const {
    std::vector<ChangeRow*> rows;
    for (ChangeRow* row : column_->findChildren<ChangeRow*>()) {
        if (!row->isHidden()) rows.push_back(row);
    }
    return rows;
}

} // namespace zelvane
