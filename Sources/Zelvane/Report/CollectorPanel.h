// The collector as a side panel beside the full-page sections: the collected items listed
// directly, "Remove All", a note while it is empty, and the collector strip at its foot
// whenever there is something to delete or a deletion is under way.
#pragma once

#include <QWidget>

class QAbstractButton;

namespace zelvane {

class AppState;
class CollectedItemList;
class CollectorView;

class CollectorPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 300;
    static constexpr int headerHeight = 38;

    explicit CollectorPanel(AppState& state, QWidget* parent = nullptr);

    // Whether the strip shows: something collected, a countdown or a deletion running.
    static bool showsStrip(bool collectorEmpty, bool countdownRuns, bool isDeleting);

    QAbstractButton* removeAllButton() const { return removeAll_; }
    CollectorView* strip() const { return strip_; }
    CollectedItemList* list() const { return list_; }
    QWidget* emptyNote() const { return emptyNote_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppState& state_;
    QAbstractButton* removeAll_ = nullptr;
    QWidget* emptyNote_ = nullptr;
    CollectedItemList* list_ = nullptr;
    QWidget* stripSeparator_ = nullptr;
    CollectorView* strip_ = nullptr;
};

} // namespace zelvane
