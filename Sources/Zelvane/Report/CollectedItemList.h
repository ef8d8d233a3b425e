// The collected items as a scrolling list of rows, in the order of collection: a list view
// over a model of the rows and a delegate that paints them. Rows are made again whenever the
// collector changes, and read their verdicts again when what the check weighs changes.
#pragma once

#include "Zelvane/Report/CollectedItemRow.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace zelvane {

class AppState;

class CollectedItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CollectedItemModel(AppState& state, QObject* parent = nullptr);

    const std::vector<CollectedItemRow>& rows() const { return rows_; }
    const CollectedItemRow* row(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Reads every row's verdict again; the rows whose verdict changed are drawn and measured again.
    void readVerdicts();

private:
    void rebuild();

    AppState& state_;
    std::vector<CollectedItemRow> rows_;
};

class CollectedItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CollectedItemDelegate(const CollectedItemModel& rows, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A click on a row's remove button takes its item out.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const CollectedItemModel& rows_;
};

class CollectedItemList : public QListView {
    Q_OBJECT
public:
    // `maximumHeight` 0 lets the list take whatever height it is given; otherwise it is as
    // tall as its rows, up to that height.
    explicit CollectedItemList(AppState& state, int maximumHeight = 0, QWidget* parent = nullptr);

    CollectedItemModel& rows() { return rows_; }
    // Where the row of `index` has its remove button, in the viewport.
    QRect removeButtonRect(const QModelIndex& index) const;
    QSize sizeHint() const override;
    // Whether the keys moved the current row since the pointer last pressed: only then is it marked.
    bool showsKeyboardRow() const { return keyboardRow_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int maximumHeight_;
    bool keyboardRow_ = false;
    CollectedItemModel rows_;
};

} // namespace zelvane
