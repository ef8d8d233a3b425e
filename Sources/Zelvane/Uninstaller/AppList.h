// The column of installed apps: a list view that builds and paints only the rows on screen,
// over the apps the screen shows in its present filter and order.
#pragma once

#include "Zelvane/Uninstaller/AppIcons.h"
#include "Zelvane/Models/AppsModel.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

class AppListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<AppsModel::Entry> entries, std::optional<std::string> selection);
    const std::vector<AppsModel::Entry>& entries() const { return entries_; }
    const std::optional<std::string>& selection() const { return selection_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<AppsModel::Entry> entries_;
    std::optional<std::string> selection_;
};

class AppRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    AppRowDelegate(const AppListModel& rows, AppIcons& icons, QObject* parent = nullptr);

    // The moment rows are drawn at, in seconds since 1970; tests fix it.
    std::function<double()> now;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const AppListModel& rows_;
    AppIcons& icons_;
};

class AppList : public QListView {
    Q_OBJECT
public:
    AppList(AppsModel& model, AppIcons& icons, QWidget* parent = nullptr);

    // The shown apps, in order; the selection marks its row.
    void setApps(std::vector<AppsModel::Entry> entries);
    AppListModel& rows() { return rows_; }
    AppRowDelegate& delegate() { return *delegate_; }

    // "No apps found" shows only when the model has no apps at all and is not loading.
    static bool showsEmptyText(const AppsModel& model);
    static constexpr int width = 440;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppsModel& model_;
    AppListModel rows_;
    AppRowDelegate* delegate_;
};

} // namespace zelvane
