#include "Zelvane/Report/SpeechBubble.h"

#include "Zelvane/UI/Typography.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace zelvane {

namespace {

constexpr double tailWidth = 7;
constexpr double tailHeight = 10;
constexpr double paddingX = 9;
constexpr double paddingY = 5;
constexpr int springMilliseconds = 700; // long enough for the spring to settle

QFont bubbleFont() {
    return Typography::system(11.5, QFont::DemiBold);
}

const QColor paper = QColor::fromRgbF(0.96f, 0.96f, 0.96f);
const QColor ink = QColor::fromRgbF(0.12f, 0.12f, 0.12f);

qreal springCurve(qreal progress) {
    return SpeechBubble::spring(progress * springMilliseconds / 1000.0);
}

} // namespace

// The bubble's drop shadow, blurred once for each look of the bubble. Qt blurs a widget's
// shadow again whenever any part of the widget is painted, and the bubble's corner lies over
// the cat, which the window repaints thirty times a second: nearly half of an idle window's time
// while the bubble showed went into blurring the same shadow. The bubble with its shadow is
// painted as Qt paints it, into a picture that later paints copy.
class SpeechBubble::KeptShadow : public QGraphicsDropShadowEffect {
public:
    explicit KeptShadow(QObject* parent) : QGraphicsDropShadowEffect(parent) {}

    void forget() { kept_.reset(); }
    int workedOut() const { return workedOut_; }

protected:
    void draw(QPainter* painter) override {
        const Key key{painter->deviceTransform(), sourceBoundingRect(Qt::DeviceCoordinates),
                      painter->device()->devicePixelRatio()};
        if (!kept_ || kept_->key != key) {
            kept_.reset();
            QPoint offset;
            const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
            if (source.isNull()) return;
            // Qt paints the shadow and the bubble at `offset` with no transform but the pixel
            // ratio; a canvas reaching from the device's corner takes them where they land.
            if (offset.x() < 0 || offset.y() < 0) {
                QGraphicsDropShadowEffect::draw(painter);
                return;
            }
            const double ratio = key.ratio;
            const QRect landed(QPoint(int(std::lround(offset.x() * ratio)), int(std::lround(offset.y() * ratio))), source.size());
            QImage canvas(landed.right() + 1, landed.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(ratio);
            canvas.fill(Qt::transparent);
            QPainter onCanvas(&canvas);
            QGraphicsDropShadowEffect::draw(&onCanvas);
            onCanvas.end();
            QImage picture = canvas.copy(landed);
            picture.setDevicePixelRatio(ratio);
            kept_ = Kept{key, std::move(picture), offset};
            ++workedOut_;
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawImage(kept_->at, kept_->picture);
        painter->restore();
    }

    void sourceChanged(ChangeFlags flags) override {
        forget();
        QGraphicsDropShadowEffect::sourceChanged(flags);
    }

private:
    struct Key {
        QTransform device;
        QRectF bounds;
        double ratio;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        Key key;
        QImage picture;
        QPoint at;
    };
    std::optional<Kept> kept_;
    int workedOut_ = 0;
};

SpeechBubble::SpeechBubble(QWidget* parent)
    : QWidget(parent), appearing_(new QVariantAnimation(this)), resizing_(new QVariantAnimation(this)),
      shadow_(new KeptShadow(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    shadow_->setColor(QColor::fromRgbF(0, 0, 0, 0.35f));
    shadow_->setBlurRadius(12);
    shadow_->setOffset(0, 2);
    setGraphicsEffect(shadow_);
    hide();

    QEasingCurve curve;
    curve.setCustomType(springCurve);
    for (QVariantAnimation* animation : {appearing_, resizing_}) {
        animation->setDuration(springMilliseconds);
        animation->setEasingCurve(curve);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
    }
    connect(appearing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        appear_ = value.toDouble();
        lookChanged();
    });
    connect(appearing_, &QVariantAnimation::finished, this, [this] {
        if (!text_) hide();
    });
    connect(resizing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        widthProgress_ = value.toDouble();
        lookChanged();
    });
}

double SpeechBubble::spring(double t) {
    // A damped spring released from 0 towards 1: ω from the response, ζ the damping fraction.
    constexpr double response = 0.35;
    constexpr double damping = 0.62;
    const double omega = 2 * std::numbers::pi / response;
    const double decay = damping * omega;
    const double ringing = omega * std::sqrt(1 - damping * damping);
    if (t <= 0) return 0;
    return 1 - std::exp(-decay * t) * (std::cos(ringing * t) + decay / ringing * std::sin(ringing * t));
}

QSizeF SpeechBubble::idealSize(const QString& text) {
    const QFontMetricsF metrics(bubbleFont());
    const QSizeF body(std::ceil(metrics.horizontalAdvance(text)) + 2 * paddingX, std::ceil(metrics.height()) + 2 * paddingY);
    return {tailWidth + body.width(), std::max(body.height(), tailHeight)};
}

QPainterPath SpeechBubble::tail(const QRectF& r) {
    QPainterPath path(QPointF(r.right(), r.top()));
    path.quadTo(QPointF(r.center().x(), r.center().y() - 1), QPointF(r.left(), r.center().y() + 1));
    path.quadTo(QPointF(r.center().x(), r.bottom()), QPointF(r.right(), r.bottom()));
    path.closeSubpath();
    return path;
}

int SpeechBubble::shadowsWorkedOut() const { return shadow_ ? shadow_->workedOut() : 0; }

void SpeechBubble::lookChanged() {
    if (shadow_) shadow_->forget();
    update();
}

void SpeechBubble::changeEvent(QEvent* event) {
    // A new font, palette or style may change how the text looks.
    if (shadow_) shadow_->forget();
    QWidget::changeEvent(event);
}

void SpeechBubble::setText(const std::optional<QString>& text) {
    if (text == text_) return;
    const bool wasShown = text_.has_value();
    text_ = text;
    if (!text) {
        animate(appear_, 0);
        return;
    }
    const double oldWidth = wasShown ? idealSize(shown_).width() : idealSize(*text).width();
    shown_ = *text;
    lookChanged();
    const QSizeF size = idealSize(shown_);
    resize(int(std::ceil(std::max(size.width(), oldWidth))) + 2 * margin, int(std::ceil(size.height())) + 2 * margin);
    widthFrom_ = oldWidth;
    widthTo_ = size.width();
    widthProgress_ = 0;
    resizing_->stop();
    resizing_->start();
    if (!wasShown || appear_ < 1) animate(appear_, 1);
    if (!placed_) return;
    show();
    raise();
}

void SpeechBubble::placeAt(std::optional<QPoint> frameTopLeft) {
    placed_ = frameTopLeft.has_value();
    if (!placed_) {
        hide();
        return;
    }
    move(*frameTopLeft - QPoint(margin, margin));
    if (text_ && isHidden()) {
        show();
        raise();
    }
}

QSize SpeechBubble::frameSize() const { return size() - QSize(2 * margin, 2 * margin); }

std::optional<QPoint> SpeechBubble::clearOf(QPoint preferred, QSize size, const std::vector<QRect>& controls, int bottom) {
    QRect frame(preferred, size);
    // Each step moves the frame down past one control, so it ends after as many steps at most.
    for (std::size_t step = 0; step <= controls.size(); ++step) {
        const auto covered = std::find_if(controls.begin(), controls.end(),
                                          [&frame](const QRect& control) { return control.intersects(frame); });
        if (covered == controls.end()) return frame.topLeft();
        frame.moveTop(covered->bottom() + 5);
        if (frame.bottom() > bottom) break;
    }
    return std::nullopt;
}

void SpeechBubble::animate(double from, double to) {
    appearing_->stop();
    appearing_->setStartValue(from);
    appearing_->setEndValue(to);
    appearing_->start();
}

void SpeechBubble::paintEvent(QPaintEvent*) {
    if (shown_.isEmpty() || appear_ <= 0) return;
    const QSizeF full = idealSize(shown_);
    const double width = widthFrom_ + (widthTo_ - widthFrom_) * widthProgress_;
    const double height = full.height();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(appear_, 0.0, 1.0));
    // Grows from 0.4 of its size, anchored at the middle of its leading edge.
    const double scale = 0.4 + 0.6 * appear_;
    painter.translate(margin, margin + height / 2);
    painter.scale(scale, scale);
    painter.translate(0, -height / 2);

    // The tail sits one point into the body so that no seam shows between them.
    painter.fillPath(tail(QRectF(1, (height - tailHeight) / 2, tailWidth, tailHeight)), paper);
    const QRectF body(tailWidth, 0, width - tailWidth, height);
    QPainterPath shape;
    shape.addRoundedRect(body, 9, 9);
    painter.fillPath(shape, paper);
    painter.setClipRect(body);
    painter.setFont(bubbleFont());
    painter.setPen(ink);
    painter.drawText(body.adjusted(paddingX, paddingY, 0, -paddingY), Qt::AlignLeft | Qt::AlignVCenter, shown_);
}

} // namespace zelvane
