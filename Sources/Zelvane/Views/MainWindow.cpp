/*
 * Sets the main window's name, title and sizes, and adds no content.
 */
#include "Zelvane/Views/MainWindow.h"

namespace zelvane {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("main");
    setWindowTitle("Zelvane");
    setMinimumSize(940, 620);
    resize(1180, 760);
}

} // namespace zelvane
