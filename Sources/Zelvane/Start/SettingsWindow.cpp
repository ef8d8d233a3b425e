#include "Zelvane/Start/SettingsWindow.h"

#include "Zelvane/UI/Theme.h"

#include <QEvent>
#include <QLayout>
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
}

void SettingsWindow::setContent(QWidget* content) {
    if (content_ != nullptr) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content_);
    fitHeight();
}

void SettingsWindow::fitHeight() {
    QLayout* form = layout();
    const int height = form->hasHeightForWidth() ? form->totalHeightForWidth(width) : form->totalSizeHint().height();
    if (height > 0 && height != this->height()) setFixedHeight(height);
}

bool SettingsWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void SettingsWindow::present() {
    show();
    raise();
    activateWindow();
}

} // namespace zelvane
