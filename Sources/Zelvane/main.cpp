// Process entry: the command-line modes, or the window.
#include "Zelvane/Views/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Ombrell");
    QApplication::setApplicationName("Zelvane");
    zelvane::MainWindow window;
    window.show();
    return QApplication::exec();
}
