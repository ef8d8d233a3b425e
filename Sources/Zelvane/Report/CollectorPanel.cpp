// The collector panel: header, list or note, and the strip.
#include "Zelvane/Report/CollectorPanel.h"

#include "Zelvane/Report/CollectedItemList.h"
#include "Zelvane/Report/CollectorView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Separator.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvane {
// Stacks a header, either a note or the item list, and the collector strip, and switches their
// visibility as the state changes. The constructor builds every part first, then connects the
// collector's change signal to `refresh` and calls it once, since `refresh` uses the stored widget
// pointers and the first state arrives without a signal. `refresh` reads everything anew from
// `AppState`, so no copy of the collector is kept here. "Remove All" only asks the state to empty
// the collector.
CollectorPanel::CollectorPanel(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setAccessibleName("Collector");
    auto* column = new QVBoxLayout(this);
    // The content starts past the leading hairline, so nothing covers it.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(headerHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    auto* title = Label::plain("Collector", Typography::system(13, QFont::DemiBold), {});
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto* removeAll = Buttons::make("Remove All", Buttons::Look::link, header);
    removeAll->setFont(Typography::font(Typography::TextStyle::caption));
    connect(removeAll, &QPushButton::clicked, this, [this] { state_.emptyCollector(); });
    removeAll_ = removeAll;
    headerRow->addWidget(removeAll);
    column->addWidget(header);
    column->addWidget(Separator::horizontal());

    auto* note = Label::paragraph("What you collect waits here until you press Delete. Nothing is touched on disk before then.",
                                  Typography::font(Typography::TextStyle::callout), Theme::secondary());
    note->setAlignment(Qt::AlignCenter);
    note->setContentsMargins(20, 20, 20, 20);
    emptyNote_ = note;
    column->addWidget(note, 1);

    list_ = new CollectedItemList(state_, 0, this);
    column->addWidget(list_, 1);

    stripSeparator_ = Separator::horizontal();
    column->addWidget(stripSeparator_);
    strip_ = new CollectorView(state_, this);
    column->addWidget(strip_);

    connect(&state_.collecting(), &CollectorState::changed, this, &CollectorPanel::refresh);
    refresh();
}

// An empty collector alone does not hide the strip: with (true, false, true) it stays, so the
// progress of a running deletion remains visible.
bool CollectorPanel::showsStrip(bool collectorEmpty, bool countdownRuns, bool isDeleting) {
    return !collectorEmpty || countdownRuns || isDeleting;
}

// Note and list have the same stretch in the column, so exactly one of them may be visible;
// together they would split the space. The separator follows the strip, or a stray line would stay
// at the foot.
void CollectorPanel::refresh() {
    const bool empty = state_.collector().empty();
    removeAll_->setVisible(!empty);
    emptyNote_->setVisible(empty);
    list_->setVisible(!empty);
    const bool strip = showsStrip(empty, state_.countdown().has_value(), state_.isDeleting());
    stripSeparator_->setVisible(strip);
    strip_->setVisible(strip);
}

void CollectorPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Adding 0.5 before the cut to int rounds to the nearest alpha: 0.22 * 255 = 56.1, which gives
    // 56. The hairline is painted afterwards so that it lies on top of the tint.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.22 * 255 + 0.5)));
    Paint::hairline(painter, rect(), Qt::LeftEdge);
}

} // namespace zelvane
