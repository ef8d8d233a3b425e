#include "Zelvane/Start/SettingsWindow.h"

#include "Zelvane/UI/Theme.h"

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
    adjustSize();
}

void SettingsWindow::present() {
    show();
    raise();
    activateWindow();
}

} // namespace zelvane
