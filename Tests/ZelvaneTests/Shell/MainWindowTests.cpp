/*
 * Opens the main window and checks its title, its object name, the size it starts with and the
 * smallest size a user can shrink it to.
 */
#include "Zelvane/Shell/MainWindow.h"

#include <QtTest>

class MainWindowTests : public QObject {
    Q_OBJECT
private slots:
    void opensWithItsTitleAndSize() {
        zelvane::MainWindow window;
        window.show();
        QCOMPARE(window.windowTitle(), QString("Zelvane"));
        QCOMPARE(window.objectName(), QString("main"));
        QCOMPARE(window.size(), QSize(1180, 760));
        QCOMPARE(window.minimumSize(), QSize(940, 620));
    }
};

QTEST_MAIN(MainWindowTests)
#include "MainWindowTests.moc"
