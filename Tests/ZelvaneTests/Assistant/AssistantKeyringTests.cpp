// The assistant beside a keyring that has hung: Ctrl+K opens the panel at once, the window goes
// on while the keyring keeps its question, the panel says that it waits, and a keyring that
// never answers reads as that, not as a missing key.
#include "Zelvane/Assistant/AssistantView.h"
#include "Zelvane/Assistant/QuestionField.h"
#include "Zelvane/Models/APIKeyStore.h"
#include "Zelvane/Models/Assistant.h"
#include "Zelvane/Shell/MainWindow.h"
#include "Zelvane/Shell/ZelvaneApp.h"
#include "Zelvane/State/AppState.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/SilentSecretService.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace zelvane;
using namespace zelvane::fixtures;
using namespace std::chrono_literals;
using Kind = Assistant::Entry::Kind;

namespace {

// What the welcome says in place of the suggested questions while it has no key to go on.
QString keyNote(const AssistantView& panel) {
    const QWidget* welcome = panel.welcome();
    const QLabel* note = welcome ? welcome->findChild<QLabel*>("keyNote") : nullptr;
    return note && note->isVisible() ? note->text() : QString();
}

} // namespace

class AssistantKeyringTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    SecretServiceBus bus;
    std::unique_ptr<SilentSecretService> keyring;

private slots:
    void initTestCase() {
        qunsetenv("ANTHROPIC_API_KEY");
        const QString missing = SilentSecretService::startOn(bus, keyring);
        if (!missing.isEmpty()) QFAIL(qPrintable(missing));
    }
    void cleanupTestCase() { keyring.reset(); }

    void ctrlKOpensTheAssistantWhileTheKeyringIsSilent() {
        const QString folder = environment.path("scanned");
        QVERIFY(writeFile(folder + "/Downloads/setup.iso", 3'000'000));
        QVERIFY(writeFile(folder + "/Documents/notes.txt", 200'000));
        ZelvaneApp app;
        app.launch({QUrl::fromLocalFile(folder)});
        AppState& state = AppState::shared();
        QTRY_VERIFY_WITH_TIMEOUT(state.active() && !state.active()->isScanning(), 30'000);
        QVERIFY(QTest::qWaitForWindowActive(&app.mainWindow()));
        // The real keyring, with patience short of the bus's 25 seconds.
        state.assistant().keyProvider = [](QObject* receiver, std::function<void(APIKeyStore::Lookup)> answered) {
            APIKeyStore::lookUp(receiver, std::move(answered), 1'500ms);
        };

        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&app.mainWindow(), Qt::Key_K, Qt::ControlModifier);
        AssistantView* panel = nullptr;
        QTRY_VERIFY((panel = app.mainWindow().findChild<AssistantView*>()) && panel->isVisible());
        QVERIFY2(clock.elapsed() < 1'000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        QTRY_VERIFY(keyring->waiting() > 0);
        QCOMPARE(keyNote(*panel), AssistantView::waitingForKeyring());
        QVERIFY(panel->questionButtons().empty() && !panel->settingsButton());

        // The window's loop runs while the keyring keeps the question: a timer fires, and what
        // is typed reaches the field.
        bool ticked = false;
        QTimer::singleShot(10, &app.mainWindow(), [&] { ticked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 500);
        QTest::keyClicks(panel->field(), "What is big here?");
        QCOMPARE(panel->field()->toPlainText(), QString("What is big here?"));
        QVERIFY(keyring->waiting() > 0);
        QCOMPARE(keyNote(*panel), AssistantView::waitingForKeyring());

        // The keyring never answers: the welcome says so rather than asking for a key.
        QTRY_COMPARE(keyNote(*panel), Assistant::keyringSilent());
        QVERIFY(panel->questionButtons().empty() && !panel->settingsButton());

        // A question asked now waits for the key in its turn, and ends the same way.
        clock.restart();
        QTest::keyClick(panel->field(), Qt::Key_Return);
        QVERIFY(clock.elapsed() < 1'000);
        const Assistant& assistant = state.assistant();
        QCOMPARE(assistant.entries().size(), std::size_t(1));
        QVERIFY(assistant.isWorking() && assistant.isWaitingForKey());
        QVERIFY(panel->showsThinking());
        QCOMPARE(panel->thinkingText(), AssistantView::waitingForKeyring());
        QTRY_COMPARE(assistant.entries().size(), std::size_t(2));
        QCOMPARE(assistant.entries()[1].kind, Kind::error);
        QCOMPARE(assistant.entries()[1].text, QString("The keyring did not answer, so the API key could not be read."));
        QVERIFY(!assistant.isWorking());
        QTRY_VERIFY(!panel->showsThinking());

        // The keyring's questions end before the window does.
        keyring->answer();
        QObject probe;
        bool answered = false;
        APIKeyStore::lookUpStored(&probe, [&](const APIKeyStore::Lookup&) { answered = true; });
        QTRY_VERIFY(answered);
    }
};

QTEST_MAIN(AssistantKeyringTests)
#include "AssistantKeyringTests.moc"
