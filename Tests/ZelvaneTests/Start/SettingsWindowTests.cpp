// The settings window as a window: where it opens and the keys that put it away.
#include "Zelvane/Start/SettingsWindow.h"

#include "Fixtures/QtTestEnvironment.h"

#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdlib>

using namespace zelvane;

namespace {

// A form with a field, standing in for the settings, so a key can come from inside it.
QWidget* form() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* field = new QLineEdit(content);
    field->setObjectName("field");
    column->addWidget(field);
    content->setMinimumHeight(300);
    return content;
}

} // namespace

class SettingsWindowTests : public QObject {
    Q_OBJECT
    fixtures::QtTestEnvironment environment;

private slots:
    // Escape and the window's close key put the window away, also from inside a field.
    void keysCloseTheWindow_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(QKeySequence::Close);
    }
    void keysCloseTheWindow() {
        QFETCH(QKeySequence, keys);
        SettingsWindow window;
        window.setContent(form());
        window.present();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* field = window.findChild<QLineEdit*>("field");
        field->setFocus();
        QTest::keyClicks(field, "sk-");
        QTest::keySequence(field, keys);
        QVERIFY(!window.isVisible());
        // Opened again, it comes back as it was.
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(field->text(), QString("sk-"));
    }

    // It opens over the main window, not at the corner of the screen; already open, it stays
    // where it is.
    void itOpensOverTheMainWindow() {
        QWidget main;
        main.setGeometry(180, 60, 600, 480);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        SettingsWindow window;
        window.setContent(form());
        window.present(&main);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect room = main.screen()->availableGeometry();
        QVERIFY(room.contains(window.frameGeometry()));
        QVERIFY2(std::abs(window.frameGeometry().center().x() - main.frameGeometry().center().x()) <= 1,
                 qPrintable(QString("centred at %1, the main window at %2")
                                .arg(window.frameGeometry().center().x()).arg(main.frameGeometry().center().x())));
        if (window.height() <= main.height())
            QVERIFY(std::abs(window.frameGeometry().center().y() - main.frameGeometry().center().y()) <= 1);

        window.move(window.pos() + QPoint(7, 7));
        const QPoint moved = window.pos();
        window.present(&main);
        QCOMPARE(window.pos(), moved);
    }
};

QTEST_MAIN(SettingsWindowTests)
#include "SettingsWindowTests.moc"
