/*
 * Sets up the main window's look and size, centred in the primary screen's available area, around
 * a replaceable root view.
 */
#include "Zelvane/Shell/MainWindow.h"

#include "Zelvane/UI/Theme.h"

#include <QGuiApplication>
#include <QScreen>

namespace zelvane {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("main");
    setWindowTitle("Zelvane");
    setPalette(Theme::palette());
    setAutoFillBackground(true);
    setMinimumSize(smallestSize);
    resize(defaultSize);
    setRoot(new QWidget);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame({}, defaultSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// QMainWindow deletes the previous central widget, so pointers to the old root are invalid
// afterwards.
void MainWindow::setRoot(QWidget* root) {
    root->setObjectName("root");
    setCentralWidget(root);
}

} // namespace zelvane
