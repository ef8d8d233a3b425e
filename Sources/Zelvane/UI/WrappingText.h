// Plain text that wraps to its width, at spaces where it can and inside a word where a word is
// wider than the line, so a long path in a sentence never pushes a column wider. It asks for
// the width of its longest line and the height its lines take at the width it gets.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace zelvane {

class WrappingText : public QWidget {
    Q_OBJECT
public:
    explicit WrappingText(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setFont(const QFont& font);
    void setColour(const QColor& colour);

    const QString& text() const { return text_; }
    const QColor& colour() const { return colour_; }
    // The number of lines the text takes at `width`.
    int lineCount(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor colour_;
};

} // namespace zelvane
