#include "Zelvane/ZelvaneApp.h"

#include "Zelvane/Views/MainWindow.h"

#include <QApplication>

namespace zelvane::ZelvaneApp {

int run(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Ombrell");
    QApplication::setApplicationName("Zelvane");
    MainWindow window;
    window.show();
    return QApplication::exec();
}

} // namespace zelvane::ZelvaneApp
