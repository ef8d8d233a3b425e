// The text of one reply: styled runs the user can select and copy, as tall as its lines at the
// width it is given, never scrolling by itself. A link opens on click only when it leads to a
// web page; the text holds no other links.
#pragma once

#include <QTextBrowser>
#include <QTextCharFormat>
#include <QUrl>

#include <functional>
#include <vector>

namespace zelvane {

class ReplyText : public QTextBrowser {
    Q_OBJECT
public:
    // A stretch of the reply in one style.
    struct Run {
        QString text;
        QTextCharFormat format;
    };

    explicit ReplyText(const std::vector<Run>& runs, QWidget* parent = nullptr);

    // Whether a link with this address may open: http and https only.
    static bool opensOnClick(const QUrl& url);
    // What opening a web page does; the desktop's browser unless a test puts its own here.
    static std::function<void(const QUrl&)>& opener();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // A copy of the document laid out at the widths the layout asks about.
    QTextDocument* measure_ = nullptr;
};

} // namespace zelvane
