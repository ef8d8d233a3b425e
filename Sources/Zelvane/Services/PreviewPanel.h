// The preview panel: one window that shows one file at a time, replaced by the next.
#pragma once

#include "Zelvane/Platform/FilePreview.h"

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
    const FilePreview& shown() const { return shown_; }

    // Each page, for the one that is showing.
    QWidget* imagePage() const;
    QWidget* textPage() const;
    QWidget* factsPage() const;
    QWidget* currentPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitImage();

    FilePreview shown_;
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
