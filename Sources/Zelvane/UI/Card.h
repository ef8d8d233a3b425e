// A rounded panel that holds other widgets: the theme's panel fill and hairline outline by
// default. A hover card also tracks the pointer and takes the hover fill while it is over it,
// which is what every list row of the app does.
#pragma once

#include <QColor>
#include <QWidget>

namespace zelvane {

class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, double radius = 12);

    void setRadius(double radius);
    void setFill(const QColor& fill);
    // An invalid colour draws no outline.
    void setStroke(const QColor& stroke);
    // A valid colour makes the card follow the pointer: that fill shows while it is over it.
    void setHoverFill(const QColor& fill);

    double radius() const { return radius_; }
    bool isHovered() const { return hovered_; }
    // The fill painted now.
    QColor currentFill() const;

signals:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    double radius_;
    QColor fill_;
    QColor stroke_;
    QColor hoverFill_;
    bool hovered_ = false;
};

} // namespace zelvane
