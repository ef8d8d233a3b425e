// The field a question is typed in: plain text, one line high when empty and growing with its
// text to four lines, after which it scrolls. Return asks; Alt+Return starts a new line.
#pragma once

#include <QPlainTextEdit>

namespace zelvane {

class QuestionField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maximumLines = 4;

    explicit QuestionField(QWidget* parent = nullptr);

    // The lines the text takes at the field's present width: at least 1, at most four.
    int shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    int heightFor(int lines) const;
};

} // namespace zelvane
