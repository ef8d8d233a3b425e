// The small indeterminate spinner: an arc that turns once a second while it is shown. It
// moves with the frame clock and leaves it while hidden.
#pragma once

#include <QColor>
#include <QWidget>

namespace zelvane {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int diameter = 14);

    // Where the arc starts at time `now`, in degrees clockwise from straight up.
    static double angle(double now);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
};

} // namespace zelvane
