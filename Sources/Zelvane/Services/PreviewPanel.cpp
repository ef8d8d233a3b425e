/*
 * A separate window that previews one file on one of three stacked pages: a picture, plain text,
 * or an icon with name, size and date. display keeps the preview in shown_ and picks the page by
 * its kind; resizeEvent fits the picture again from that kept copy. present brings the window up
 * and remembers which widget had the keyboard, and hideEvent gives it back, however the panel came
 * to be hidden.
 */
#include "Zelvane/Services/PreviewPanel.h"

#include "Zelvane/UI/DateText.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/WindowPlacement.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvane {

// Qt::Window makes this a window of its own even when it has a parent, which then still owns it.
PreviewPanel::PreviewPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("preview");
    setPalette(Theme::palette());
    setAutoFillBackground(true);
    // Looking at a file must not keep the application alive once its windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(720, 540);

    pages_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    picture_ = new QLabel;
    picture_->setObjectName("image");
    picture_->setAlignment(Qt::AlignCenter);
    // A label otherwise asks for at least its pixmap's size, so the panel couldn't be made smaller
    // than the picture it shows.
    picture_->setMinimumSize(1, 1);
    pages_->addWidget(picture_);

    text_ = new QPlainTextEdit;
    text_->setObjectName("text");
    text_->setReadOnly(true);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pages_->addWidget(text_);

    facts_ = new QWidget;
    facts_->setObjectName("facts");
    auto* factsLayout = new QVBoxLayout(facts_);
    // This stretch and the one after the labels share the spare height, which keeps the facts in
    // the middle.
    factsLayout->addStretch();
    icon_ = new QLabel;
    icon_->setAlignment(Qt::AlignCenter);
    name_ = new QLabel;
    name_->setObjectName("name");
    size_ = new QLabel;
    size_->setObjectName("size");
    date_ = new QLabel;
    date_->setObjectName("date");
    for (QLabel* label : {icon_, name_, size_, date_}) {
        label->setAlignment(Qt::AlignCenter);
        // Left to guess, a label would render a file name such as <b>x</b> as markup instead of
        // showing it as it is.
        label->setTextFormat(Qt::PlainText);
        factsLayout->addWidget(label);
    }
    // A long name breaks over several lines where it can, rather than forcing the panel wider.
    name_->setWordWrap(true);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    factsLayout->addStretch();
    pages_->addWidget(facts_);

    // A held space bar that opened the panel must not close it again with its repeats.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setAutoRepeat(false);
    connect(space, &QShortcut::activated, this, &QWidget::close);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }
}

void PreviewPanel::present() {
    // Shown again from the window, the panel gives the keyboard back to where it is now.
    QWidget* focus = QApplication::focusWidget();
    // The focus is read before activateWindow moves it here. If the panel is already open and
    // holds the focus itself, neither branch runs and the widget remembered earlier stays.
    if (focus && focus->window() != this) returnFocus_ = focus;
    else if (!isVisible()) returnFocus_ = nullptr;
    // Opened afresh, it stands over the window it was asked from; already open, it stays
    // where the user put it.
    if (!isVisible()) {
        // With no focused widget outside the panel, the active window serves as the one to centre
        // over.
        const QWidget* over = focus && focus->window() != this ? focus->window() : QApplication::activeWindow();
        if (over && over != this && over->isVisible()) WindowPlacement::centreOver(*this, *over);
    }
    show();
    raise();
    activateWindow();
}

void PreviewPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The remembered widget may have been destroyed or hidden while the panel was open, and then
    // the focus is left alone. Its window is activated first, since a widget receives keys only in
    // the active window.
    if (QWidget* back = returnFocus_.data(); back && back->isVisible()) {
        back->window()->activateWindow();
        back->setFocus(Qt::OtherFocusReason);
    }
    // Cleared whether or not it was used, so a later hide can't send the focus to an outdated
    // place.
    returnFocus_ = nullptr;
}

void PreviewPanel::display(const FilePreview& preview) {
    // Stored before the switch because fitImage reads the image from shown_, not from the
    // argument.
    shown_ = preview;
    const QString name = ScreenText::name(QFile::encodeName(preview.name).toStdString());
    setWindowTitle(name);
    switch (preview.kind) {
    case FilePreview::Kind::image:
        // Each case empties the pages it leaves that hold text or a picture, so a large file's
        // content isn't kept behind another page.
        text_->clear();
        pages_->setCurrentWidget(picture_);
        fitImage();
        break;
    case FilePreview::Kind::text:
        picture_->clear();
        text_->setPlainText(preview.text);
        pages_->setCurrentWidget(text_);
        break;
    case FilePreview::Kind::facts: {
        picture_->clear();
        text_->clear();
        const QFileIconProvider icons;
        icon_->setPixmap(icons.icon(preview.isFolder ? QFileIconProvider::Folder : QFileIconProvider::File).pixmap(128, 128));
        name_->setText(name);
        size_->setText(preview.size ? ScreenText::bytes(*preview.size) : QString());
        // Size and date are optional. A hidden label takes no room in the layout, so the remaining
        // facts close up.
        size_->setVisible(preview.size.has_value());
        date_->setText(preview.modified
                           ? QStringLiteral("Modified ") + DateText::mediumDateShortTime(preview.modified->toLocalTime())
                           : QString());
        date_->setVisible(preview.modified.has_value());
        pages_->setCurrentWidget(facts_);
        break;
    }
    }
}

QWidget* PreviewPanel::imagePage() const { return picture_; }
QWidget* PreviewPanel::textPage() const { return text_; }
QWidget* PreviewPanel::factsPage() const { return facts_; }
QWidget* PreviewPanel::currentPage() const { return pages_->currentWidget(); }

// Matters only for pictures; the text page lays itself out again.
void PreviewPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (shown_.kind == FilePreview::Kind::image) fitImage();
}

// Scales from the original in shown_ each time, so shrinking and widening the panel repeatedly
// doesn't blur the picture. In a 720 by 540 label, a 1440 by 720 image becomes 720 by 360, while
// one of 300 by 200 is shown as it is.
void PreviewPanel::fitImage() {
    if (shown_.image.isNull()) return;
    QImage image = shown_.image;
    // Small pictures keep their size; large ones shrink to the panel.
    if (image.width() > picture_->width() || image.height() > picture_->height())
        image = image.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture_->setPixmap(QPixmap::fromImage(image));
}

} // namespace zelvane
