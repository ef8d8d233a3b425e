/*
 * Checks which button of the confirmation alert a key press ends up choosing, and that
 * Confirmation::ask returns true only when that is the action's own button. Each data row gives a
 * key, the button to focus first and the button expected to be chosen. The KeyOnAlert has to exist
 * before ask is called, because ask comes back only once the alert has been answered.
 */
#include "Zelvane/UI/Confirmation.h"

#include "Fixtures/KeyOnAlert.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QtTest>

using namespace zelvane;
using zelvane::fixtures::KeyOnAlert;

class ConfirmationTests : public QObject {
    Q_OBJECT
    fixtures::QtTestEnvironment environment;

private slots:
    // Uninstalling, removing leftovers and deleting as administrator all ask through this alert.
    void onlyTheActionsOwnButtonActs_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focusOn");
        QTest::addColumn<bool>("critical");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Return") << int(Qt::Key_Return) << QString() << false << "Cancel";
        QTest::newRow("Enter") << int(Qt::Key_Enter) << QString() << true << "Cancel";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << QString() << false << "Cancel";
        QTest::newRow("Escape on the action") << int(Qt::Key_Escape) << "Delete Forever" << true << "Cancel";
        QTest::newRow("Return on the action") << int(Qt::Key_Return) << "Delete Forever" << true << "Cancel";
        // Space presses whichever button has the focus, so this row alone expects the action.
        // Without it, an alert that cancelled on every key would pass.
        QTest::newRow("Space on the action") << int(Qt::Key_Space) << "Delete Forever" << true << "Delete Forever";
    }
    void onlyTheActionsOwnButtonActs() {
        QFETCH(int, key);
        QFETCH(QString, focusOn);
        QFETCH(bool, critical);
        QFETCH(QString, chosen);
        KeyOnAlert answer(Qt::Key(key), focusOn);
        const bool acted = Confirmation::ask({"Delete 2 items as Administrator?", "/a\n/b", "Delete Forever", critical});
        QVERIFY(answer.answer().shown);
        QVERIFY(!answer.answer().leftOpen);
        QCOMPARE(answer.answer().chosen, chosen);
        QCOMPARE(acted, chosen == "Delete Forever");
    }
};

QTEST_MAIN(ConfirmationTests)
#include "ConfirmationTests.moc"
