// The content of the settings window: automatic scans and their alerts, the assistant's key,
// sounds and permanent deletion, in four sections. Controls write the settings the moment they
// change and show values changed elsewhere. This platform has no Full Disk Access gate, so no
// section speaks of it.
#pragma once

#include "Zelvane/Models/AutoScan.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvane {

class AppState;
namespace APIKeyStore {
struct Saved;
}

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(AppState& state, QWidget* parent = nullptr);

    // Where a changed schedule is installed; tests put a host with their own launch layer.
    std::function<AutoScan::Host()> host = [] { return AutoScan::currentHost(); };
    // How long the keyring may keep a question before the window says it did not answer.
    std::chrono::milliseconds keyringPatience;

    // The explanation under the schedule, with the last automatic scan when there was one.
    static QString scheduleNote(double lastRun, const QLocale& locale = QLocale());
    // The line shown when a schedule could not be installed, with the reason when there is one.
    static QString scheduleFailure(const QString& reason);
    // The line shown when the key could not be saved, with the keyring's reason.
    static QString keyFailure(const QString& reason);
    // The line shown while the keyring has a question and has not answered it, and after.
    static const QString& waitingForKeyring();
    static const QString& keyringSilent();
    // A stored number as the steppers show it: cut to a whole number, held within an int.
    static int wholeNumber(double value);
    static QString lowSpaceLabel(double percent);
    static QString growthLabel(double gigabytes);

    const std::optional<QString>& scheduleStatus() const { return scheduleStatus_; }
    const std::optional<QString>& keyStatus() const { return keyStatus_; }
    // A question to the keyring, or a key to keep, is still waiting for its answer.
    bool askingKeyring() const { return asking_ || saving_; }

    // Reads every setting again and shows it.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Stepper {
        QCheckBox* toggle = nullptr;
        QPushButton* down = nullptr;
        QPushButton* up = nullptr;
    };

    QWidget* section(const QString& title, QVBoxLayout* into);
    Stepper stepperRow(QWidget* parent, const QString& name, double low, double high, const std::function<double()>& read,
                       const std::function<void(double)>& write);
    void chooseSchedule(int index);
    void saveKey();
    void removeKey();
    // Hands `key` to the keyring; `saved` is the line shown when that worked.
    void storeKey(const QString& key, const QString& saved, bool clearsField);
    void tookKey(const APIKeyStore::Saved& saved, bool stored);
    void showStepper(const Stepper& stepper, bool on, double value, double low, double high, const QString& label);
    void showKeyArea();
    // Asks the keyring whether a key is stored: when the window shows or comes back to the
    // front and after a failed save, never on the many refreshes between, each a round trip to
    // it. The window goes on meanwhile, and the key area says it waits until the answer comes.
    void askKeyring();

    AppState& state_;
    std::optional<QString> scheduleStatus_;
    std::optional<QString> keyStatus_;
    bool keyStored_ = false;
    bool keyKnown_ = false; // the keyring has answered at least once
    bool keyringSilent_ = false; // the last question went unanswered
    bool asking_ = false;
    bool saving_ = false; // a key is on its way to the keyring
    int questions_ = 0; // only the answer to the last question counts

    QComboBox* schedule_ = nullptr;
    Stepper lowSpace_;
    Stepper growth_;
    QLabel* scheduleStatusLabel_ = nullptr;
    QLabel* scheduleNote_ = nullptr;
    QWidget* environmentKeyRow_ = nullptr;
    QWidget* keyArea_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    QPushButton* saveKey_ = nullptr;
    QPushButton* removeKey_ = nullptr;
    QLabel* keyStatusLabel_ = nullptr;
    QCheckBox* sounds_ = nullptr;
    QCheckBox* deletePermanently_ = nullptr;
};

} // namespace zelvane
