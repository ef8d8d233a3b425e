/*
 * Fills a read-only browser with styled runs and reports its height by measuring a second copy of
 * the document. Layouts ask heightForWidth, and the size hints use it at the present width.
 * Clicked links pass through opensOnClick before opener is called.
 */
#include "Zelvane/Assistant/ReplyText.h"

#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QDesktopServices>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace zelvane {

namespace {

// The extra space between lines of a reply.
constexpr double lineSpacing = 2;

} // namespace

ReplyText::ReplyText(const std::vector<Run>& runs, QWidget* parent) : QTextBrowser(parent) {
    // The browser would otherwise load a clicked link itself in place of the reply; now a click
    // just emits anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::label());
    setPalette(palette);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts consult heightForWidth when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    QTextDocument* text = document();
    text->setDocumentMargin(0);
    text->setDefaultFont(Typography::font(Typography::TextStyle::body));
    QTextCursor cursor(text);
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    // Set before the text goes in, so paragraphs started by line breaks in the runs take over the
    // same spacing.
    cursor.setBlockFormat(block);
    // Inserted as text: nothing in a reply is read as HTML or as a document of any kind.
    for (const Run& run : runs) cursor.insertText(run.text, run.format);
    setAccessibleName(text->toPlainText());

    // Cloned after the last run is inserted, because the copy does not follow later edits.
    measure_ = text->clone(this);

    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        // An empty function in opener() turns opening off; calling it untested would throw.
        if (opensOnClick(url) && opener()) opener()(url);
    });
}

bool ReplyText::opensOnClick(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The host is required too, so a web scheme with no host is refused, as is a relative address,
    // whose scheme is empty.
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

// Returns a reference to one function shared by all replies; assigning to it changes them all.
std::function<void(const QUrl&)>& ReplyText::opener() {
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

int ReplyText::heightForWidth(int width) const {
    // Widths tried here leave the shown document's layout alone. The floor of 1 matters because a
    // negative text width would turn wrapping off.
    measure_->setTextWidth(std::max(1, width));
    return int(std::ceil(measure_->size().height()));
}

QSize ReplyText::sizeHint() const {
    const int width = std::max(this->width(), 40);
    return {width, heightForWidth(width)};
}

QSize ReplyText::minimumSizeHint() const { return {40, heightForWidth(std::max(width(), 40))}; }

} // namespace zelvane
