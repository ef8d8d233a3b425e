/*
 * Draws the column of section buttons at the report's side and keeps it in step with the app
 * state. The constructor builds the column from top to bottom, collecting the section items in
 * items_; refresh() then sets each item's enabled state, selection and tip, at the start and
 * whenever the navigation or the list of sessions changes. A click only asks the state to show a
 * section, and the highlight moves when the navigation's signal returns. The items and the gear
 * paint themselves.
 */
#include "Zelvane/Report/NavigationRail.h"

#include "Zelvane/Report/RailCat.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QAction>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvane {

namespace {

using Section = AppState::Section;

// An item is a symbol frame with the label under it. The frame is centred: (70 - 46) / 2 leaves 12
// on each side.
constexpr int itemWidth = 70;
constexpr QSize symbolFrame{46, 34};
constexpr double symbolPoints = 17;
constexpr double labelPoints = 10.5;
constexpr int labelGap = 4;

QFont labelFont(bool selected) {
    return Typography::system(labelPoints, selected ? QFont::DemiBold : QFont::Normal);
}

// The gear at the bottom: the symbol alone, its whole frame clickable.
class GearButton : public QAbstractButton {
public:
    explicit GearButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(44, 34);
        setCursor(Qt::ArrowCursor);
        // Like the section items, the gear stays out of the Tab order and a click on it leaves the
        // keyboard's focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setToolTip("Settings (Ctrl+,)");
        setAccessibleName("Settings");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::symbol(painter, rect(), "gearshape", 16, Theme::secondary());
    }
};

} // namespace

NavigationRail::Item::Item(Section section, const QString& icon, QWidget* parent)
    : QAbstractButton(parent), section_(section), icon_(icon) {
    setFocusPolicy(Qt::NoFocus);
    setText(title(section));
    setAccessibleName(text());
    // Fixed once here, so the text has to be final before this line or the constructor must change
    // with it.
    setFixedSize(sizeHint());
}

QSize NavigationRail::Item::sizeHint() const {
    // Measured with the heavier font of a selected item, so a change of selection needs no new
    // size. A label 12.3 high would give 34 + 4 + 13 = 51.
    const QFontMetricsF metrics(labelFont(true));
    return {itemWidth, symbolFrame.height() + labelGap + int(std::ceil(metrics.height()))};
}

void NavigationRail::Item::setSelected(bool selected) {
    // refresh() sets this on all items at each change; without the test each of them would repaint
    // every time.
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void NavigationRail::Item::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to all that follows, so a disabled item fades as a whole, its card
    // included.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QColor colour = selected_ ? Theme::accent() : Theme::secondary();
    const QRectF symbolRect((width() - symbolFrame.width()) / 2.0, 0, symbolFrame.width(), symbolFrame.height());
    if (selected_) Paint::card(painter, symbolRect, 10, Theme::faded(Theme::accent(), 0.16));
    Paint::symbol(painter, symbolRect, icon_, symbolPoints, colour, selected_);
    const QRectF labelRect(0, symbolFrame.height() + labelGap, width(), height() - symbolFrame.height() - labelGap);
    Paint::line(painter, labelRect, text(), labelFont(selected_), colour, Qt::AlignHCenter | Qt::AlignVCenter);
}

NavigationRail::NavigationRail(AppState& state, QAction* settings, QWidget* parent)
    : QWidget(parent), state_(state), settings_(settings), cat_(new RailCat(this)), gear_(new GearButton(this)) {
    setObjectName("rail");
    setFixedWidth(railWidth);
    setAccessibleName("Sections");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 14);
    // The layout adds no gaps of its own; each is added by hand because they differ: 8 under the
    // cat, 6 between items and 12 on either side of the separator.
    column->setSpacing(0);
    constexpr int spacing = 6;
    column->addWidget(cat_, 0, Qt::AlignHCenter);
    column->addSpacing(2 + spacing);
    const std::vector<std::pair<Section, QString>> upper{
        {Section::disks, "internaldrive"},
        {Section::explore, "chart.pie"},
        {Section::cleanup, "sparkles"},
        {Section::history, "clock.arrow.circlepath"},
        {Section::assistant, "bubble.left.and.text.bubble.right"},
    };
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (i > 0) column->addSpacing(spacing);
        column->addWidget(makeItem(upper[i].first, upper[i].second), 0, Qt::AlignHCenter);
    }
    // The separator before Uninstall, with its own padding on both sides.
    auto* separator = new QWidget(this);
    separator->setObjectName("separator");
    separator->setFixedSize(34, 1);
    // A plain widget paints no background unless told to; with this it fills itself with the
    // palette's Window colour, set below.
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, Theme::hairline());
    separator->setPalette(line);
    column->addSpacing(spacing + 6);
    column->addWidget(separator, 0, Qt::AlignHCenter);
    column->addSpacing(6 + spacing);
    column->addWidget(makeItem(Section::uninstall, "trash"), 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(gear_, 0, Qt::AlignHCenter);

    connect(gear_, &QAbstractButton::clicked, this, [this] {
        // The gear triggers the action it was given; without one a click does nothing.
        if (settings_) settings_->trigger();
    });
    connect(&state_.navigation(), &NavigationState::changed, this, &NavigationRail::refresh);
    connect(&state_.sourceList(), &SourcesState::sessionsChanged, this, &NavigationRail::refresh);
    refresh();
}

// Each item must be made here to be found by item() and updated by refresh(); the caller only
// places it in the column.
NavigationRail::Item* NavigationRail::makeItem(Section section, const QString& icon) {
    auto* item = new Item(section, icon, this);
    connect(item, &QAbstractButton::clicked, this, [this, section] { state_.show(section); });
    items_.push_back(item);
    return item;
}

// Disks and Uninstall open at any time. The other sections need a session the state can reopen.
bool NavigationRail::isEnabled(const AppState& state, Section section) {
    return section == Section::disks || section == Section::uninstall || state.reopenable() != nullptr;
}

NavigationRail::Item* NavigationRail::item(Section section) const {
    for (Item* item : items_)
        if (item->section() == section) return item;
    // Null for a section that has no item in the rail, so callers must check.
    return nullptr;
}

void NavigationRail::refresh() {
    const Section selected = state_.section();
    for (Item* item : items_) {
        const bool enabled = isEnabled(state_, item->section());
        item->setEnabled(enabled);
        item->setSelected(item->section() == selected);
        // A disabled item's tip tells how to unlock it instead of repeating its title.
        item->setToolTip(enabled ? title(item->section()) : QString("Scan a disk or folder first"));
    }
}

void NavigationRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A translucent black, so the rail darkens what lies behind it rather than covering it.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.22f));
    Paint::hairline(painter, rect(), Qt::RightEdge);
}

} // namespace zelvane
