// A small panel that opens beside the control it belongs to and closes on any click outside
// it or on Escape (a Qt::Popup window), drawn as a dark card.
#pragma once

#include <QFrame>

namespace zelvane {

class Popover : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget* parent = nullptr);

    // Opens below `anchor` (above it when there is no room below), its leading edge lined up
    // with the anchor's, moved as little as needed to stay inside the anchor's window and screen.
    void popUp(QWidget* anchor);

    // Where a popover of `size` opens for an anchor at `anchor` (global coordinates) in a free
    // area `screen`: the part of the screen the anchor's window covers.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& screen);

    static constexpr int gap = 6;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace zelvane
