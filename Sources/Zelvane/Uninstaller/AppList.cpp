/*
 * Shows the entries it is given as a flat list and turns a click into a selection in the app
 * model. The click changes no row directly: the tint moves when setApps() is called again, which
 * stores the entries and the selected identifier together. The delegate reads both straight from
 * the list model, not through item roles, and draws the tint itself. The view's own selection is
 * switched off, so the app model decides what is selected.
 */
#include "Zelvane/Uninstaller/AppList.h"

#include "Zelvane/Uninstaller/AppRow.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QDateTime>
#include <QPainter>

namespace zelvane {

// Entries and selection change inside one reset, so no row is drawn from a new list with an old
// selection.
void AppListModel::setEntries(std::vector<AppsModel::Entry> entries, std::optional<std::string> selection) {
    beginResetModel();
    entries_ = std::move(entries);
    selection_ = std::move(selection);
    endResetModel();
}

int AppListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(entries_.size())) return {};
    const auto& entry = entries_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return ScreenText::name(entry.app.name);
    case Qt::AccessibleTextRole:
        return ScreenText::name(entry.app.name) + ", " + ScreenText::bytes(entry.size);
    case Qt::ToolTipRole: return ScreenText::path(entry.app.url);
    default: return {};
    }
}

AppRowDelegate::AppRowDelegate(const AppListModel& rows, AppIcons& icons, QObject* parent)
    : QStyledItemDelegate(parent), now([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }), rows_(rows),
      icons_(icons) {}

void AppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.row() >= int(rows_.entries().size())) return;
    const auto& entry = rows_.entries()[std::size_t(index.row())];
    // A cell is 44 + 2 = 46 high; taking 1 off the top and the bottom leaves 44 for the row and a
    // gap of 2 between neighbours.
    const QRectF rect = QRectF(option.rect).adjusted(0, AppRow::spacing / 2, 0, -AppRow::spacing / 2);
    // An empty selection equals no identifier, so then no row is tinted.
    AppRow::paint(*painter, rect, entry, rows_.selection() == entry.id(), now(), icons_.icon(entry.app.url));
}

QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), int(AppRow::height + AppRow::spacing)};
}

AppList::AppList(AppsModel& model, AppIcons& icons, QWidget* parent) : QListView(parent), model_(model), rows_(this) {
    setModel(&rows_);
    delegate_ = new AppRowDelegate(rows_, icons, this);
    setItemDelegate(delegate_);
    // Holds because sizeHint() gives each row the same height; rows of differing heights would
    // need this off.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A row starts 1 below the top of its cell, so a top margin of 7 puts the first one 8 from the
    // edge.
    setViewportMargins(8, 8 - int(AppRow::spacing / 2), 8, 8);
    setFixedWidth(width);
    viewport()->setAutoFillBackground(false);
    setStyleSheet("QListView { background: transparent; }");
    setAccessibleName("Installed apps");
    // A click anywhere on a row selects its app; the selected one again changes nothing.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() < int(rows_.entries().size())) model_.setSelection(rows_.entries()[std::size_t(index.row())].id());
    });
}

void AppList::setApps(std::vector<AppsModel::Entry> entries) { rows_.setEntries(std::move(entries), model_.selection()); }

bool AppList::showsEmptyText(const AppsModel& model) { return model.apps().empty() && !model.isLoading(); }

void AppList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // A search that matches nothing leaves the column blank, since the test looks at the model's
    // apps and not at the rows.
    if (!showsEmptyText(model_)) return;
    QPainter painter(viewport());
    const QFont font = Typography::font(Typography::TextStyle::body);
    Paint::line(painter, QRectF(0, 40, viewport()->width(), QFontMetricsF(font).height()), "No apps found", font,
                Theme::secondary(), Qt::AlignHCenter | Qt::AlignVCenter);
}

} // namespace zelvane
