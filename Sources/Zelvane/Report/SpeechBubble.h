// The rail cat's speech bubble: a white rounded body with a tail pointing left at the cat.
// It springs in from 0.4 of its size, anchored at its tail, and fades out the same way; it
// floats over the window and takes no clicks.
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVariantAnimation;

namespace zelvane {

class SpeechBubble : public QWidget {
    Q_OBJECT
public:
    // Room around the bubble for its shadow.
    static constexpr int margin = 9;

    explicit SpeechBubble(QWidget* parent);

    // Shows `text`, replaces the shown text, or with none lets the bubble go.
    void setText(const std::optional<QString>& text);
    const std::optional<QString>& text() const { return text_; }
    // Where the bubble's tail tip sits: the widget is placed so its frame starts there. With no
    // place, the bubble stays out of sight until it is given one.
    void placeAt(std::optional<QPoint> frameTopLeft);
    // The frame the bubble paints in for its text, shadow room excluded.
    QSize frameSize() const;

    // Where a frame of `size` that would start at `preferred` goes so that it covers none of
    // `controls`: below each control it would cover, in turn, as long as it stays above
    // `bottom`; none when no such place is left.
    static std::optional<QPoint> clearOf(QPoint preferred, QSize size, const std::vector<QRect>& controls, int bottom);

    // The bubble's own size for a text: tail and body, shadow room excluded.
    static QSizeF idealSize(const QString& text);
    // The tail, a wedge whose base is the right edge of `r` and whose tip points left.
    static QPainterPath tail(const QRectF& r);
    // The spring the bubble moves with (response 0.35 s, damping 0.62): from 0 to 1,
    // overshooting on the way, for a time in seconds.
    static double spring(double seconds);

    // How many times the shadow has been worked out: once for each look the bubble takes,
    // however often the window paints over it.
    int shadowsWorkedOut() const;

protected:
    void paintEvent(QPaintEvent* event) override;

    void changeEvent(QEvent* event) override;

private:
    class KeptShadow;

    void animate(double from, double to);
    // Every change of what the bubble shows goes through here, so its kept shadow follows.
    void lookChanged();

    std::optional<QString> text_;
    bool placed_ = true; // false while no place is clear for it
    QString shown_;   // what is painted; kept while the bubble goes away
    double appear_ = 0; // 0 gone, 1 fully in
    double widthFrom_ = 0;
    double widthTo_ = 0;
    double widthProgress_ = 1;
    QVariantAnimation* appearing_;
    QVariantAnimation* resizing_;
    QPointer<KeptShadow> shadow_; // gone if someone sets another effect
};

} // namespace zelvane
