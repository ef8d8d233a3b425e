/*
 * Keeps a fixed-width settings window exactly as tall as the form it holds. The constructor
 * installs an empty placeholder, which setContent later swaps for the real form. Afterwards each
 * layout request that reaches event measures the form again through fitHeight.
 */
#include "Zelvane/Start/SettingsWindow.h"

#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/WindowPlacement.h"

#include <QEvent>
#include <QLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace zelvane {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("settings");
    setWindowTitle("Settings");
    setPalette(Theme::palette());
    setAutoFillBackground(true);
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    setContent(new QWidget(this));
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }
}

void SettingsWindow::setContent(QWidget* content) {
    if (content_ != nullptr) {
        layout()->removeWidget(content_);
        // Deletion waits for the event loop, so a handler still running in the old form can finish
        // first.
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content_);
    fitHeight();
}

void SettingsWindow::fitHeight() {
    QLayout* form = layout();
    // Wrapped text makes the height depend on the width, so the plain size hint serves only forms
    // without such lines. A result of 0 is ignored below.
    const int height = form->hasHeightForWidth() ? form->totalHeightForWidth(width) : form->totalSizeHint().height();
    if (height > 0 && height != this->height()) setFixedHeight(height);
}

bool SettingsWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void SettingsWindow::present(const QWidget* over) {
    // An open window stays where the user put it.
    if (!isVisible() && over && over->isVisible()) {
        // Laid out before it is placed: the window is as tall as its form.
        fitHeight();
        WindowPlacement::centreOver(*this, *over);
    }
    show();
    raise();
    activateWindow();
}

} // namespace zelvane
