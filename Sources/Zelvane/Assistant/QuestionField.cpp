/*
 * Keeps the field's fixed height equal to the height of its wrapped text, within the line limit.
 * Both a change of the text and a resize lead to fitHeight, which counts lines with shownLines and
 * turns them into pixels with heightFor. Key presses are sorted first, so that Return emits
 * submitted instead of reaching the editor.
 */
#include "Zelvane/Assistant/QuestionField.h"

#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zelvane {

namespace {

// Given to the document and used again in shownLines and heightFor; the three must agree or the
// count and height drift from what is drawn.
constexpr double margin = 2;

} // namespace

QuestionField::QuestionField(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setFont(Typography::font(Typography::TextStyle::body));
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(margin);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::label());
    palette.setColor(QPalette::PlaceholderText, Theme::secondary());
    setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &QuestionField::fitHeight);
    fitHeight();
}

// Wraps each paragraph in a layout of its own with the field's font and wrap mode. A paragraph
// wrapping to three lines and one wrapping to two make five, which is clamped to 4.
int QuestionField::shownLines() const {
    // The floor of 1 keeps the width positive while the viewport is narrower than its margins.
    const double width = std::max(1.0, viewport()->width() - 2 * margin);
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font());
        QTextOption option;
        option.setWrapMode(wordWrapMode());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    return std::clamp(lines, 1, maximumLines);
}

// Rounded up so the last line is not cut: at a line spacing of 16.4, four lines need 65.6 + 4 =
// 69.6 and get 70.
int QuestionField::heightFor(int lines) const {
    const QFontMetricsF metrics(font());
    return int(std::ceil(lines * metrics.lineSpacing() + 2 * margin));
}

QSize QuestionField::sizeHint() const { return {200, heightFor(shownLines())}; }

QSize QuestionField::minimumSizeHint() const { return {60, heightFor(1)}; }

void QuestionField::fitHeight() {
    const int height = heightFor(shownLines());
    // setFixedHeight can resize the field and so come back here through resizeEvent; the test ends
    // that loop. The minimum height is compared too, since a height that merely happens to match
    // is not yet fixed.
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

void QuestionField::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tested before plain Return, which would otherwise submit. Return with other modifiers, such
    // as Shift, submits as well.
    if (isReturn && event->modifiers().testFlag(Qt::AltModifier)) {
        insertPlainText("\n");
        return;
    }
    if (isReturn) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void QuestionField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

} // namespace zelvane
