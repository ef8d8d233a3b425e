// One line of text that is cut to its width instead of wrapping: at the end for sentences, in
// the middle for names and paths. It asks for the width of its whole text and takes less.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace zelvane {

class TextLine : public QWidget {
    Q_OBJECT
public:
    explicit TextLine(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setFont(const QFont& font);
    void setColour(const QColor& colour);
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    // Digits of equal width, for numbers that change while shown.
    void setEqualDigits(bool equal);

    const QString& text() const { return text_; }
    const QColor& colour() const { return colour_; }
    // The text as it fits the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A line cut to its width shows the whole of it when the pointer rests on it.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // What paint draws: the text, unless a subclass shows something else in its room.
    virtual QString paintedText() const { return text_; }

private:
    QString text_;
    QColor colour_;
    Qt::TextElideMode mode_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool equalDigits_ = false;
};

} // namespace zelvane
