#include "Zelvane/Models/APIKeyStore.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/Start/SettingsView.h"
#include "Zelvane/Start/SettingsWindow.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Fixtures/KeyStoreAnswers.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/FocusMarks.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/SecretServiceBus.h"
#include "Fixtures/ShownTexts.h"
#include "Fixtures/ViewShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QtTest>
#include <qt6keychain/keychain.h>

#include <cmath>
#include <limits>

using namespace zelvane;
using namespace zelvane::fixtures;

class SettingsViewTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    SecretServiceBus bus;
    std::unique_ptr<AppState> state;
    std::unique_ptr<SettingsWindow> window;
    SettingsView* view = nullptr;
    QStringList launchCalls;
    bool launchWorks = true;
    QByteArray installed; // the definition the fake timer runs

    template <typename T> T* find(const char* name) {
        T* widget = view->findChild<T*>(name);
        if (!widget) qWarning("no widget named %s", name);
        return widget;
    }
    QString shown(const char* label) {
        QLabel* widget = find<QLabel>(label);
        return widget && widget->isVisible() ? widget->text() : QString();
    }
    // The stepper buttons of a toggle's row, in order: down, up.
    QList<QAbstractButton*> stepper(const char* toggle) {
        QList<QAbstractButton*> buttons;
        QWidget* box = find<QCheckBox>(toggle);
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
            if (button != box && std::abs(button->mapTo(view, QPoint()).y() - box->mapTo(view, QPoint()).y()) < box->height())
                buttons << button;
        }
        std::sort(buttons.begin(), buttons.end(), [&](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        return buttons;
    }
    // Until the keyring has answered the window's question, and the window has been laid out
    // around what the answer showed (layout requests climb one level a turn).
    bool keyringAnswered() {
        if (!QTest::qWaitFor([&] { return !view->askingKeyring(); }, 30'000)) return false;
        for (int turn = 0; turn < 6; ++turn) QCoreApplication::sendPostedEvents();
        return true;
    }
    void reopen() {
        window->hide();
        window->present();
        QVERIFY(keyringAnswered());
    }
    // Writes the keyring item as another program would, past the store.
    static bool storeElsewhere(const QByteArray& key) {
        QKeychain::WritePasswordJob job(APIKeyStore::service);
        job.setAutoDelete(false);
        job.setKey(APIKeyStore::account);
        job.setBinaryData(key);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        return job.error() == QKeychain::NoError;
    }

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
        const QString missing = bus.start();
        if (!missing.isEmpty()) QFAIL(qPrintable(missing));
    }

    void init() {
        qunsetenv("ANTHROPIC_API_KEY");
        QSettings(Settings::filePath(), QSettings::NativeFormat).clear();
        QVERIFY(keyStore::save(""));
        state = std::make_unique<AppState>(quietMachine(environment.home()));
        window = std::make_unique<SettingsWindow>();
        view = new SettingsView(*state);
        launchCalls.clear();
        launchWorks = true;
        installed.clear();
        view->host = [this] {
            AutoScan::Host host;
            host.home = environment.home();
            host.executable = "/opt/zelvane/bin/zelvane";
            host.install = [this](const QByteArray& definition) {
                launchCalls << "install";
                if (!launchWorks) return Installation::failed(QString());
                installed = definition;
                return Installation::done();
            };
            host.remove = [this] {
                launchCalls << "remove";
                installed.clear();
            };
            host.isInstalled = [this](const QByteArray& definition) { return installed == definition; };
            return host;
        };
        window->setContent(view);
        window->present();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(keyringAnswered());
    }
    void cleanup() {
        window.reset();
        state.reset();
    }

    void everyControlWritesItsSetting() {
        find<QCheckBox>("soundsEnabled")->click();
        QCOMPARE(Settings::value(Settings::soundsEnabled), false);
        // Its words wrap in a label of their own; pressing them flips it too.
        QTest::mouseClick(find<QLabel>("deletePermanentlyLabel"), Qt::LeftButton);
        QCOMPARE(Settings::value(Settings::deletePermanently), true);
        QVERIFY(find<QCheckBox>("deletePermanently")->isChecked());
        find<QCheckBox>("alertLowSpace")->click();
        QCOMPARE(Settings::value(Settings::alertLowSpace), false);
        find<QCheckBox>("alertGrowth")->click();
        QCOMPARE(Settings::value(Settings::alertGrowth), false);

        const auto lowSpace = stepper("alertLowSpace");
        QCOMPARE(lowSpace.size(), 2);
        lowSpace[1]->click();
        lowSpace[1]->click();
        QCOMPARE(Settings::value(Settings::alertLowSpacePercent), 12.0);
        QCOMPARE(shown("alertLowSpaceLabel"), "Alert when free space drops below 12%");
        const auto growth = stepper("alertGrowth");
        growth[0]->click();
        QCOMPARE(Settings::value(Settings::alertGrowthGB), 4.0);
        QCOMPARE(shown("alertGrowthLabel"), "Alert when the disk grows by 4 GB or more between scans");

        // The steppers stop at their ends.
        Settings::setValue(Settings::alertLowSpacePercent, 50);
        QVERIFY(!lowSpace[1]->isEnabled());
        QVERIFY(lowSpace[0]->isEnabled());
        Settings::setValue(Settings::alertGrowthGB, 1.5);
        growth[0]->click();
        QCOMPARE(Settings::value(Settings::alertGrowthGB), 1.0);
        QVERIFY(!growth[0]->isEnabled());
    }

    // Every stop of Tab is marked while it holds the keyboard, the steppers' − and + too, so
    // Space on one changes the value where the user sees the keyboard.
    void everyStopOfTabIsMarked() {
        addParking(*window);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const std::vector<QWidget*> stops = tabStops(*window);
        QStringList reached;
        for (QWidget* stop : stops) reached << describe(stop);
        const auto steppers = stepper("alertLowSpace") + stepper("alertGrowth");
        QCOMPARE(steppers.size(), 4);
        for (QAbstractButton* button : steppers) {
            QVERIFY2(std::find(stops.begin(), stops.end(), button) != stops.end(),
                     qPrintable("Tab never reached " + describe(button) + ", only " + reached.join(", ")));
        }
        for (QWidget* stop : stops) {
            stop->setFocus(Qt::TabFocusReason);
            checkMarked(stop);
        }
        const double percent = Settings::value(Settings::alertLowSpacePercent);
        steppers[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(steppers[1], Qt::Key_Space);
        QCOMPARE(Settings::value(Settings::alertLowSpacePercent), percent + 1);
    }

    void valuesChangedElsewhereShow() {
        // Through the settings layer while open: at once.
        Settings::setValue(Settings::autoScanSchedule, "weekly");
        QCOMPARE(find<QComboBox>("schedule")->currentText(), "Every week");
        // Behind its back while closed: on the next show.
        window->hide();
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue("soundsEnabled", false);
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue("alertGrowthGB", 30);
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue("autoScanLastRun", 1'700'000'000.0);
        window->present();
        QVERIFY(!find<QCheckBox>("soundsEnabled")->isChecked());
        QCOMPARE(shown("alertGrowthLabel"), "Alert when the disk grows by 30 GB or more between scans");
        QVERIFY(shown("scheduleNote").contains(" Last automatic scan: "));
    }

    void theScheduleIsInstalledWhenItChanges() {
        QComboBox* schedule = find<QComboBox>("schedule");

        // Nothing runs after a failed install, and the settings say so: off, with the reason.
        launchWorks = false;
        schedule->setCurrentIndex(1);
        emit schedule->activated(1);
        QCOMPARE(Settings::value(Settings::autoScanSchedule), "off");
        QCOMPARE(schedule->currentText(), "Off");
        QCOMPARE(view->scheduleStatus(), std::optional<QString>("The schedule could not be installed."));
        QCOMPARE(shown("scheduleStatus"), "The schedule could not be installed.");
        QCOMPARE(launchCalls, (QStringList{"remove", "install"}));

        launchWorks = true;
        schedule->setCurrentIndex(2);
        emit schedule->activated(2);
        QCOMPARE(Settings::value(Settings::autoScanSchedule), "weekly");
        QCOMPARE(view->scheduleStatus(), std::nullopt);
        QCOMPARE(shown("scheduleStatus"), "");
        QCOMPARE(installed, AutoScan::agentDefinition(AutoScan::Schedule::weekly, "/opt/zelvane/bin/zelvane"));
        QVERIFY(!QFileInfo::exists(environment.home() + "/Library/LaunchAgents"));

        // Choosing what is already chosen changes nothing.
        launchCalls.clear();
        emit schedule->activated(2);
        QVERIFY(launchCalls.isEmpty());

        schedule->setCurrentIndex(0);
        emit schedule->activated(0);
        QCOMPARE(Settings::value(Settings::autoScanSchedule), "off");
        QVERIFY(installed.isEmpty());
    }

    // On a desktop whose user has no service manager running, the real timer layer refuses:
    // the line says why, the choice reads as off, and no unit folder is left behind.
    void aScheduleThatCannotBeInstalledSaysWhyAndLeavesNothing() {
        if (QStandardPaths::findExecutable("systemctl", {"/usr/bin", "/bin"}).isEmpty()) QSKIP("systemctl is not installed");
        // The test's runtime folder holds no manager's socket, and its session bus has no systemd.
        view->host = [this] {
            AutoScan::Host host = AutoScan::currentHost();
            host.home = environment.home();
            host.executable = "/opt/zelvane/bin/zelvane";
            return host;
        };
        QComboBox* schedule = find<QComboBox>("schedule");
        schedule->setCurrentIndex(1);
        emit schedule->activated(1);
        const QString said = QString::fromUtf8("The schedule could not be installed. Your user\u2019s service manager "
                                               "(systemd) is not running.");
        QCOMPARE(view->scheduleStatus(), std::optional<QString>(said));
        QCOMPARE(shown("scheduleStatus"), said);
        QCOMPARE(schedule->currentText(), "Off");
        QVERIFY2(macWordsShown(*window).isEmpty(), qPrintable(macWordsShown(*window).join("; ")));
        QVERIFY(QFileInfo::exists(environment.path("config")));
        QVERIFY(!QFileInfo::exists(environment.path("config/systemd")));
        QVERIFY(!QFileInfo::exists(environment.home() + "/.config"));
    }

    void theNoteTellsTheLastAutomaticScan() {
        const QString always = "Scans run in the background at 1 pm, or when this computer next wakes, even if Zelvane is "
                               "closed. Each one is added to the History tab. Folders your account cannot read are left out.";
        QCOMPARE(SettingsView::scheduleNote(0), always);
        QCOMPARE(shown("scheduleNote"), always);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const double when = QDateTime(QDate(2026, 3, 9), QTime(13, 5)).toSecsSinceEpoch();
        // Locale data differ on the space before "PM".
        QCOMPARE(SettingsView::scheduleNote(when, english).replace(QChar(0x202F), ' '),
                 always + " Last automatic scan: Mar 9, 2026, 1:05 PM.");
        const QString german = SettingsView::scheduleNote(when, QLocale(QLocale::German, QLocale::Germany));
        QVERIFY2(german.endsWith(" Last automatic scan: 9. M\u00E4rz 2026, 13:05.") ||
                     german.endsWith(" Last automatic scan: 9. M\u00E4r. 2026, 13:05."),
                 qPrintable(german));
        // The C locale's short time has seconds; a date shown never does.
        QCOMPARE(SettingsView::scheduleNote(when, QLocale::c()), always + " Last automatic scan: 9 Mar 2026, 13:05.");
    }

    void stepperLabelsShowWholeNumbers_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("lowSpace");
        QTest::newRow("fraction") << QVariant(10.7) << "Alert when free space drops below 10%";
        QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN())
                                      << "Alert when free space drops below 10%";
        // Outside the stepper's range counts as missing: the default shows.
        QTest::newRow("beyond an int") << QVariant(1e300) << "Alert when free space drops below 10%";
        QTest::newRow("far below") << QVariant(-1e300) << "Alert when free space drops below 10%";
        QTest::newRow("above the range") << QVariant(51) << "Alert when free space drops below 10%";
        QTest::newRow("top of the range") << QVariant(50) << "Alert when free space drops below 50%";
    }
    void stepperLabelsShowWholeNumbers() {
        QFETCH(QVariant, stored);
        QFETCH(QString, lowSpace);
        window->hide();
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue("alertLowSpacePercent", stored);
        window->present();
        QCOMPARE(shown("alertLowSpaceLabel"), lowSpace);
        QCOMPARE(SettingsView::wholeNumber(std::numeric_limits<double>::infinity()), INT_MAX);
    }

    void theEnvironmentsKeyIsOnlyMentioned() {
        QVERIFY(keyStore::save("sk-ant-stored"));
        qputenv("ANTHROPIC_API_KEY", "sk-ant-from-environment");
        reopen();
        QVERIFY(find<QWidget>("environmentKey")->isVisible());
        QVERIFY(!find<QWidget>("keyArea")->isVisible());
        for (QLabel* label : view->findChildren<QLabel*>()) QVERIFY(!label->text().contains("sk-ant-from"));
        qunsetenv("ANTHROPIC_API_KEY");
        reopen();
        QVERIFY(!find<QWidget>("environmentKey")->isVisible());
        QVERIFY(find<QLineEdit>("apiKey")->isVisible());
        QCOMPARE(find<QLineEdit>("apiKey")->echoMode(), QLineEdit::Password);
        QVERIFY(find<QPushButton>("removeKey")->isVisible());
    }

    void savingAndRemovingTheKey() {
        QLineEdit* field = find<QLineEdit>("apiKey");
        QPushButton* remove = find<QPushButton>("removeKey");
        QVERIFY(!remove->isVisible()); // nothing stored yet

        field->setText("  sk-ant-new  ");
        find<QPushButton>("saveKey")->click();
        QVERIFY(keyringAnswered());
        QCOMPARE(shown("keyStatus"), "Key saved to your keyring.");
        // The key lives in the desktop's keyring, and nothing shown speaks of a Mac's.
        QVERIFY2(macWordsShown(*window).isEmpty(), qPrintable(macWordsShown(*window).join("; ")));
        QCOMPARE(field->text(), "");
        QCOMPARE(keyStore::load(), std::optional<QString>("sk-ant-new"));
        QVERIFY(remove->isVisible());

        // Blanks remove the key and say so.
        field->setText("   ");
        find<QPushButton>("saveKey")->click();
        QVERIFY(keyringAnswered());
        QCOMPARE(shown("keyStatus"), "Key removed.");
        QCOMPARE(keyStore::load(), std::nullopt);
        QVERIFY(!remove->isVisible());

        QVERIFY(keyStore::save("sk-ant-again"));
        reopen();
        field->setText("typed meanwhile");
        remove->click();
        QVERIFY(keyringAnswered());
        QCOMPARE(shown("keyStatus"), "Key removed.");
        QCOMPARE(field->text(), "typed meanwhile");
        QCOMPARE(keyStore::load(), std::nullopt);
        QVERIFY(!remove->isVisible());
        // Never written where settings go.
        QFile file(environment.path("config/Ombrell/Zelvane.conf"));
        if (file.open(QIODevice::ReadOnly)) QVERIFY(!file.readAll().contains("sk-ant"));
    }

    // No Full Disk Access gate exists here, so no section claims access or offers to grant it.
    void noSectionSpeaksOfFullDiskAccess() {
        QStringList texts;
        for (const QLabel* label : view->findChildren<QLabel*>()) texts << label->text();
        for (const QAbstractButton* button : view->findChildren<QAbstractButton*>()) texts << button->text();
        QVERIFY(texts.contains("Anthropic API key")); // the texts are read
        for (const QString& text : texts) {
            QVERIFY2(!text.contains("Full Disk Access") && !text.contains("full access"), qPrintable(text));
        }
        QVERIFY(!view->findChild<QPushButton*>("openFullDiskAccess"));
    }

    // A key stored by another program while the window is open shows once the window comes back
    // to the front; one removed elsewhere goes the same way.
    void aKeyStoredElsewhereShowsWhenTheWindowComesBack() {
        QPushButton* remove = find<QPushButton>("removeKey");
        QVERIFY(!remove->isVisible());
        QVERIFY(storeElsewhere("sk-ant-from-another-program"));
        QEvent activation(QEvent::ActivationChange);
        QCoreApplication::sendEvent(view, &activation);
        QVERIFY(keyringAnswered());
        QVERIFY(remove->isVisible());
        QVERIFY(keyStore::save(""));
        QCoreApplication::sendEvent(view, &activation);
        QVERIFY(keyringAnswered());
        QVERIFY(!remove->isVisible());
    }

    void theWindowFitsItsWrappedLines() {
        // Every label gets the height its wrapped lines need at the window's width.
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap()) continue;
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        }
        const int before = window->height();
        find<QLineEdit>("apiKey")->setText("sk-ant-grow");
        find<QPushButton>("saveKey")->click();
        QVERIFY(keyringAnswered());
        QTRY_VERIFY(find<QPushButton>("removeKey")->isVisible());
        QVERIFY(window->height() >= before);
    }

    // The window paints one picture, whatever canvas it is handed: a smaller canvas holds the
    // top-left corner of the whole, pixel for pixel, and rendering changes the window's size not.
    void rendersAtEveryScale() {
        const auto render = [&](QSize size) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            window->render(&image);
            return image;
        };
        const QImage whole = render(window->size().expandedTo(window->sizeHint()));
        const QRect shown(QPoint(), window->size());
        QCOMPARE(inkIn(whole, shown, Qt::black), shown.width() * shown.height()); // painted edge to edge
        for (const QSize size : {QSize(1, 1), QSize(520, 200)}) QCOMPARE(render(size), whole.copy(QRect(QPoint(), size)));
        QCOMPARE(window->size().width(), 520);
    }

    // Last: the keyring does not come back for the rest of the process.
    void withoutASecretServiceTheKeyIsNotSaved() {
        QVERIFY(keyStore::save("sk-ant-kept"));
        reopen();
        QVERIFY(find<QPushButton>("removeKey")->isVisible());
        bus.stopKeyring();
        // The reason is said in words of this program, not the bus's.
        const QString failed = "The key could not be saved: no Secret Service is running.";
        find<QPushButton>("removeKey")->click();
        QVERIFY(keyringAnswered());
        QCOMPARE(shown("keyStatus"), failed);
        find<QLineEdit>("apiKey")->setText("sk-ant-lost");
        find<QPushButton>("saveKey")->click();
        QVERIFY(keyringAnswered());
        QCOMPARE(shown("keyStatus"), failed);
        QCOMPARE(find<QLineEdit>("apiKey")->text(), "sk-ant-lost"); // kept, to try again
    }
};

QTEST_MAIN(SettingsViewTests)
#include "SettingsViewTests.moc"
