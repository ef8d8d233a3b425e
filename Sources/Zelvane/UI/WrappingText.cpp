/*
 * Wraps plain text to a given width and reports the height that takes. lay() does the layout for
 * counting lines, measuring height and painting alike, so the space asked for matches what is
 * drawn at the same width. No layout is kept between calls: each one starts afresh from the
 * current text and font, which leaves nothing to invalidate when either changes.
 */
#include "Zelvane/UI/WrappingText.h"

#include "Zelvane/UI/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace zelvane {
namespace {

struct Laid {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    int lines = 0;
};

// Line breaks in the text stay line breaks; every line is as wide as `width` allows.
Laid lay(const QString& text, const QFont& font, double width) {
    Laid laid;
    QString shown = text;
    // QTextLayout does not break at a newline character, only at Unicode's line separator.
    shown.replace('\n', QChar::LineSeparator);
    laid.layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    const double leading = QFontMetricsF(font).leading();
    laid.layout->beginLayout();
    for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
        // A widget not yet laid out may have no width; one pixel is the least a line is given.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition({0, laid.height});
        // Leading is added below every line, the last included: two lines of 16 with a leading of
        // 2 make 36.
        laid.height += line.height() + leading;
        ++laid.lines;
    }
    laid.layout->endLayout();
    // The height never falls below that of one line of the font.
    laid.height = std::max(laid.height, QFontMetricsF(font).height());
    return laid;
}

} // namespace

WrappingText::WrappingText(const QString& text, QWidget* parent) : QWidget(parent), text_(text), colour_(Theme::label()) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth(), so the height follows the width they assign.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text_);
}

void WrappingText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void WrappingText::setFont(const QFont& font) {
    QWidget::setFont(font);
    updateGeometry();
    update();
}

void WrappingText::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

int WrappingText::lineCount(double width) const { return lay(text_, font(), width).lines; }

int WrappingText::heightForWidth(int width) const { return int(std::ceil(lay(text_, font(), width).height)); }

QSize WrappingText::sizeHint() const {
    const QFontMetricsF metrics(font());
    double widest = 0;
    for (const QString& line : text_.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    // The extra pixel keeps rounding from wrapping the longest line at its own preferred width.
    const int width = int(std::ceil(widest)) + 1;
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    // Four capital Ms are the narrowest column asked for; a layout can shrink the text that far
    // but not to nothing.
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("MMMM")))), int(std::ceil(metrics.height()))};
}

void WrappingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_);
    lay(text_, font(), width()).layout->draw(&painter, {0, 0});
}

} // namespace zelvane
