// The settings window beside a keyring that has hung: the window opens and answers the user at
// once, says that it waits for the keyring, and says so plainly when the keyring never answers.
#include "Zelvane/Models/APIKeyStore.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/Start/SettingsView.h"
#include "Zelvane/Start/SettingsWindow.h"
#include "Zelvane/State/AppState.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/SilentSecretService.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace zelvane;
using namespace zelvane::fixtures;
using namespace std::chrono_literals;

namespace {

// Long enough that a window blocked on the keyring shows, short of the bus's own 25 seconds.
constexpr auto briskly = 2'000;
// A closed window's patience with the keyring.
constexpr std::chrono::milliseconds closedWindowPatience{3'000};

QString keyLine(SettingsView& view) {
    auto* label = view.findChild<QLabel*>("keyStatus");
    return label && label->isVisible() ? label->text() : QString();
}

} // namespace

class SettingsViewKeyringTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    SecretServiceBus bus;
    std::unique_ptr<SilentSecretService> keyring;

    // A click on the sounds switch is taken and written at once, the keyring's question pending.
    static void soundsAnswer(SettingsView& view) {
        auto* sounds = view.findChild<QCheckBox*>("soundsEnabled");
        const bool before = sounds->isChecked();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(sounds, Qt::LeftButton);
        QVERIFY(clock.elapsed() < briskly);
        QCOMPARE(sounds->isChecked(), !before);
        QCOMPARE(Settings::value(Settings::soundsEnabled), !before);
    }

private slots:
    void initTestCase() {
        qunsetenv("ANTHROPIC_API_KEY");
        const QString missing = SilentSecretService::startOn(bus, keyring);
        if (!missing.isEmpty()) QFAIL(qPrintable(missing));
    }
    void init() { keyring->fallSilent(); }
    // Nothing of one test's questions is left waiting for the next: the keyring takes
    // questions in turn, so once one asked last has its answer, all before it have theirs.
    void cleanup() {
        keyring->answer();
        QObject probe;
        bool answered = false;
        APIKeyStore::lookUpStored(&probe, [&](const APIKeyStore::Lookup&) { answered = true; });
        QTRY_VERIFY(answered);
    }
    void cleanupTestCase() { keyring.reset(); }

    void theWindowOpensAndAnswersWhileTheKeyringIsSilent() {
        AppState state(quietMachine(environment.home()));
        SettingsWindow window;
        auto* view = new SettingsView(state);
        window.setContent(view);
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The question has reached the keyring, which keeps it: the key area says it waits,
        // offers nothing to remove, and the rest of the window takes the user's clicks.
        QTRY_VERIFY(keyring->waiting() > 0);
        QCOMPARE(keyLine(*view), SettingsView::waitingForKeyring());
        QVERIFY(!view->findChild<QPushButton*>("removeKey")->isVisible());
        soundsAnswer(*view);
        QCOMPARE(keyLine(*view), SettingsView::waitingForKeyring());

        // The keyring answers at last (it has no key to give): nothing to remove, and no wait.
        keyring->answer();
        QTRY_VERIFY(!view->askingKeyring());
        QCOMPARE(keyLine(*view), QString());
        QVERIFY(!view->findChild<QPushButton*>("removeKey")->isVisible());
        QVERIFY(view->findChild<QPushButton*>("saveKey")->isVisible());
    }

    // A keyring that never answers is not a keyring without a key: the window says it did not
    // answer once its patience runs out, and the key area can still be used.
    void aKeyringThatNeverAnswersSaysSo() {
        AppState state(quietMachine(environment.home()));
        SettingsWindow window;
        auto* view = new SettingsView(state);
        view->keyringPatience = 400ms;
        window.setContent(view);
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(keyring->waiting() > 0);
        QCOMPARE(keyLine(*view), SettingsView::waitingForKeyring());
        QTRY_COMPARE(keyLine(*view), SettingsView::keyringSilent());
        QVERIFY(keyring->waiting() > 0); // still silent
        QVERIFY(view->findChild<QLineEdit*>("apiKey")->isVisible());
        QVERIFY(view->findChild<QPushButton*>("saveKey")->isEnabled());
    }

    // Save Key hands the key over and goes on: the window takes clicks meanwhile, says it
    // waits, and when the keyring never answers says so and keeps the typed key to try again.
    void savingWaitsForNoKeyring_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("a key") << "sk-ant-typed";
        QTest::newRow("blanks, to remove it") << "   ";
    }
    void savingWaitsForNoKeyring() {
        QFETCH(QString, typed);
        AppState state(quietMachine(environment.home()));
        SettingsWindow window;
        auto* view = new SettingsView(state);
        view->keyringPatience = 600ms;
        window.setContent(view);
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(keyring->waiting() > 0);
        QTRY_COMPARE(keyLine(*view), SettingsView::keyringSilent());

        auto* field = view->findChild<QLineEdit*>("apiKey");
        auto* save = view->findChild<QPushButton*>("saveKey");
        field->setText(typed);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY2(clock.elapsed() < briskly, qPrintable(QString::number(clock.elapsed()) + " ms"));
        QCOMPARE(keyLine(*view), SettingsView::waitingForKeyring());
        QVERIFY(!save->isEnabled());
        soundsAnswer(*view);
        QCOMPARE(field->text(), typed);

        QTRY_COMPARE(keyLine(*view), QString("The key could not be saved: the keyring did not answer."));
        QCOMPARE(field->text(), typed);
        QVERIFY(save->isEnabled());
        QVERIFY(!view->askingKeyring());
    }

    // A window closed before the keyring's answer comes is gone when it comes: neither the
    // answer nor the patience running out afterwards reaches it. Were either delivered, the
    // sanitizer would report the freed view being written.
    void anAnswerAfterTheWindowHasGoneFindsNoOne() {
        AppState state(quietMachine(environment.home()));
        QPointer<SettingsView> closed;
        {
            SettingsWindow window;
            auto* view = new SettingsView(state);
            // Long enough to outlast the wait for the keyring's question on a busy machine, so
            // the window is still asking when it closes; short enough to run out after that.
            view->keyringPatience = closedWindowPatience;
            closed = view;
            window.setContent(view);
            window.present();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(keyring->waiting() > 0);
            QVERIFY(view->askingKeyring());
        }
        QVERIFY(closed.isNull());
        QTest::qWait(int((closedWindowPatience + 500ms).count())); // past the closed window's patience
        keyring->answer();

        // The keyring answers questions in turn: once a later question has its answer, the
        // closed window's answer has come and gone.
        SettingsWindow window;
        auto* view = new SettingsView(state);
        window.setContent(view);
        window.present();
        QTRY_VERIFY(!view->askingKeyring());
        QCOMPARE(keyring->waiting(), 0);
        QCOMPARE(keyLine(*view), QString());
    }
};

QTEST_MAIN(SettingsViewKeyringTests)
#include "SettingsViewKeyringTests.moc"
