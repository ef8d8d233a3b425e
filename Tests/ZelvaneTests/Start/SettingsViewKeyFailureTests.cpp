// The settings window's key area against a real keyring that fails it: one that hangs while a
// key is removed, and one with no keyring to keep a key in. The window goes on meanwhile, the
// failure reads in plain words, and a typed key is never lost.
#include "Zelvane/Models/APIKeyStore.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/Start/SettingsView.h"
#include "Zelvane/Start/SettingsWindow.h"
#include "Zelvane/State/AppState.h"
#include "Fixtures/KeyStoreAnswers.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/SecretServiceBus.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace zelvane;
using namespace zelvane::fixtures;
using namespace std::chrono_literals;

class SettingsViewKeyFailureTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    SecretServiceBus bus;
    std::unique_ptr<AppState> state;
    std::unique_ptr<SettingsWindow> window;
    SettingsView* view = nullptr;

    template <typename T> T* find(const char* name) { return view->findChild<T*>(name); }
    QString keyLine() {
        auto* label = find<QLabel>("keyStatus");
        return label->isVisible() ? label->text() : QString();
    }
    void open() {
        state = std::make_unique<AppState>(quietMachine(environment.home()));
        window = std::make_unique<SettingsWindow>();
        view = new SettingsView(*state);
        view->keyringPatience = 600ms;
        window->setContent(view);
        window->present();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!view->askingKeyring(), 30'000);
    }

private slots:
    void initTestCase() {
        qunsetenv("ANTHROPIC_API_KEY");
        const QString missing = bus.start();
        if (!missing.isEmpty()) QFAIL(qPrintable(missing));
    }
    void cleanup() {
        bus.thawKeyring();
        window.reset();
        state.reset();
    }

    // The keyring hangs while Remove Key waits on it: the window still takes clicks, says it
    // waits, and when the keyring never answers says that, not that the key was removed.
    void removingWaitsForNoKeyring() {
        QVERIFY(keyStore::save("sk-ant-stored"));
        open();
        QPushButton* remove = find<QPushButton>("removeKey");
        QVERIFY(remove->isVisible());
        find<QLineEdit>("apiKey")->setText("typed meanwhile");

        bus.freezeKeyring();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY2(clock.elapsed() < 2'000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        QCOMPARE(keyLine(), SettingsView::waitingForKeyring());
        QVERIFY(!remove->isEnabled() && !find<QPushButton>("saveKey")->isEnabled());
        auto* sounds = find<QCheckBox>("soundsEnabled");
        QTest::mouseClick(sounds, Qt::LeftButton);
        QCOMPARE(Settings::value(Settings::soundsEnabled), false);

        QTRY_COMPARE(keyLine(), QString("The key could not be saved: the keyring did not answer."));
        QCOMPARE(find<QLineEdit>("apiKey")->text(), "typed meanwhile");
        QVERIFY(remove->isEnabled());
        bus.thawKeyring();
    }

    // Last: the keyring's login collection is gone for the rest of the process. Saving finds no
    // keyring to keep the key in; the window says so in its own words, not the Secret Service's
    // ("Object does not exist at path …"), and the typed key stays in the field.
    void aKeyringThatCannotKeepTheKeyLeavesItTyped() {
        QVERIFY(keyStore::save(""));
        QVERIFY(bus.deleteLoginKeyring());
        open();
        QLineEdit* field = find<QLineEdit>("apiKey");
        field->setFocus();
        QTest::keyClicks(field, "sk-ant-precious");
        QTest::mouseClick(find<QPushButton>("saveKey"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->askingKeyring(), 30'000);
        QCOMPARE(keyLine(), QString("The key could not be saved: there is no keyring to keep it in."));
        QCOMPARE(field->text(), "sk-ant-precious");
        QCOMPARE(keyStore::load(), std::nullopt);
    }
};

QTEST_MAIN(SettingsViewKeyFailureTests)
#include "SettingsViewKeyFailureTests.moc"
