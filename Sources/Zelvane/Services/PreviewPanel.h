// The preview panel: one window that shows one file at a time, replaced by the next. The key
// that opened it, Escape or the window's close key put it away and give the keyboard back.
#pragma once

#include "Zelvane/Platform/FilePreview.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace zelvane {

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPanel(QWidget* parent = nullptr);

    void display(const FilePreview& preview);
    // Brings the panel forward with the keyboard; the widget that had the keyboard in another
    // window gets it back once the panel goes.
    void present();
    const FilePreview& shown() const { return shown_; }

    // Each page, for the one that is showing.
    QWidget* imagePage() const;
    QWidget* textPage() const;
    QWidget* factsPage() const;
    QWidget* currentPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fitImage();

    FilePreview shown_;
    QPointer<QWidget> returnFocus_;
    QStackedWidget* pages_;
    QLabel* picture_;
    QPlainTextEdit* text_;
    QWidget* facts_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* size_;
    QLabel* date_;
};

} // namespace zelvane
