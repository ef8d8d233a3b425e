// The settings window beside a keyring that has hung: the window opens and answers the user at
// once, and the key area shows when the keyring's answer comes.
#include "Zelvane/Services/Settings.h"
#include "Zelvane/Start/SettingsView.h"
#include "Zelvane/Start/SettingsWindow.h"
#include "Zelvane/State/AppState.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/SecretServiceBus.h"
#include "Fixtures/SilentSecretService.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace zelvane;
using namespace zelvane::fixtures;

class SettingsViewKeyringTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    SecretServiceBus bus;
    std::unique_ptr<SilentSecretService> keyring;

private slots:
    void initTestCase() {
        qunsetenv("ANTHROPIC_API_KEY");
        const QString missing = bus.start(false);
        if (!missing.isEmpty()) QFAIL(qPrintable(missing));
        keyring = std::make_unique<SilentSecretService>(bus.address());
        const QString refused = keyring->start();
        if (!refused.isEmpty()) QFAIL(qPrintable(refused));
    }
    void cleanupTestCase() { keyring.reset(); }

    void theWindowOpensAndAnswersWhileTheKeyringIsSilent() {
        AppState state(quietMachine(environment.home()));
        SettingsWindow window;
        auto* view = new SettingsView(state);
        window.setContent(view);
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The question has reached the keyring, which keeps it: the key area waits for the
        // answer, and the rest of the window is there and takes the user's clicks.
        QTRY_VERIFY(keyring->waiting() > 0);
        QWidget* keyArea = view->findChild<QWidget*>("keyArea");
        QVERIFY(!keyArea->isVisible());
        auto* sounds = view->findChild<QCheckBox*>("soundsEnabled");
        QVERIFY(sounds->isChecked());
        QTest::mouseClick(sounds, Qt::LeftButton);
        QCOMPARE(Settings::value(Settings::soundsEnabled), false);
        QVERIFY(!sounds->isChecked() && !keyArea->isVisible());

        // The keyring answers at last (it has no key to give): the key area shows, with nothing
        // to remove.
        keyring->answer();
        QTRY_VERIFY(keyArea->isVisible());
        QVERIFY(!view->findChild<QPushButton*>("removeKey")->isVisible());
        QVERIFY(view->findChild<QPushButton*>("saveKey")->isVisible());
    }

    // A window closed before the answer comes is gone when it comes; the answer finds no one.
    void anAnswerAfterTheWindowHasGoneFindsNoOne() {
        keyring->fallSilent();
        AppState state(quietMachine(environment.home()));
        {
            SettingsWindow window;
            window.setContent(new SettingsView(state));
            window.present();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(keyring->waiting() > 0);
        }
        keyring->answer();
        QTest::qWait(200);
    }
};

QTEST_MAIN(SettingsViewKeyringTests)
#include "SettingsViewKeyringTests.moc"
