#include "Zelvane/Start/SettingsView.h"

#include "Zelvane/Models/APIKeyStore.h"
#include "Zelvane/Models/ClaudeClient.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/DateText.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace zelvane {

namespace {

using Typography::TextStyle;

// The steppers reach exactly the values the settings accept.
const double lowSpaceLow = Settings::alertLowSpacePercent.low, lowSpaceHigh = Settings::alertLowSpacePercent.high;
const double growthLow = Settings::alertGrowthGB.low, growthHigh = Settings::alertGrowthGB.high;

// Pressing the words of a switch flips it, as pressing its box does.
class ClickThrough : public QObject {
public:
    ClickThrough(QAbstractButton* target, QObject* parent) : QObject(parent), target_(target) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease || !target_->isEnabled()) return false;
        target_->click();
        return true;
    }

private:
    QAbstractButton* target_;
};

// A switch whose words wrap onto more lines when the window is narrow, unlike a check box's
// own text. The words are a label named after the switch with "Label" added.
QCheckBox* toggle(const QString& title, const QString& name, QWidget* parent, QHBoxLayout* row) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(title);
    auto* words = Label::paragraph(title, Typography::font(TextStyle::body), Theme::label(), parent);
    words->setObjectName(name + "Label");
    words->installEventFilter(new ClickThrough(box, words));
    // As tall as one line of the words, so the box sits beside their first line.
    box->setFixedHeight(std::max(box->sizeHint().height(), QFontMetrics(words->font()).height()));
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(words, 1);
    return box;
}

QLabel* wordsOf(QCheckBox* box) { return box->parentWidget()->findChild<QLabel*>(box->objectName() + "Label"); }

} // namespace

SettingsView::SettingsView(AppState& state, QWidget* parent)
    : QWidget(parent), keyringPatience(APIKeyStore::patience), state_(state) {
    setObjectName("settingsView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Automatic scans and alerts.
    {
        QWidget* card = section("Automatic scans and alerts", layout);
        auto* rows = static_cast<QVBoxLayout*>(card->layout());
        auto* pickRow = new QHBoxLayout;
        pickRow->addWidget(Label::paragraph("Scan the startup disk", Typography::font(TextStyle::body), Theme::label(), card));
        pickRow->addStretch();
        schedule_ = new QComboBox(card);
        schedule_->setObjectName("schedule");
        for (AutoScan::Schedule choice : AutoScan::allSchedules)
            schedule_->addItem(AutoScan::title(choice), AutoScan::rawValue(choice));
        connect(schedule_, &QComboBox::activated, this, &SettingsView::chooseSchedule);
        pickRow->addWidget(schedule_);
        rows->addLayout(pickRow);

        lowSpace_ = stepperRow(
            card, "alertLowSpace", lowSpaceLow, lowSpaceHigh, [] { return Settings::value(Settings::alertLowSpacePercent); },
            [](double value) { Settings::setValue(Settings::alertLowSpacePercent, value); });
        connect(lowSpace_.toggle, &QCheckBox::clicked, this, [](bool on) { Settings::setValue(Settings::alertLowSpace, on); });
        growth_ = stepperRow(
            card, "alertGrowth", growthLow, growthHigh, [] { return Settings::value(Settings::alertGrowthGB); },
            [](double value) { Settings::setValue(Settings::alertGrowthGB, value); });
        connect(growth_.toggle, &QCheckBox::clicked, this, [](bool on) { Settings::setValue(Settings::alertGrowth, on); });

        scheduleStatusLabel_ = Label::paragraph({}, Typography::font(TextStyle::callout), Theme::orange(), card);
        scheduleStatusLabel_->setObjectName("scheduleStatus");
        rows->addWidget(scheduleStatusLabel_);
        scheduleNote_ = Label::paragraph({}, Typography::font(TextStyle::caption), Theme::secondary(), card);
        scheduleNote_->setObjectName("scheduleNote");
        rows->addWidget(scheduleNote_);
    }

    // Assistant.
    {
        QWidget* card = section("Assistant", layout);
        auto* rows = static_cast<QVBoxLayout*>(card->layout());
        environmentKeyRow_ = new QWidget(card);
        environmentKeyRow_->setObjectName("environmentKey");
        auto* environmentRow = new QHBoxLayout(environmentKeyRow_);
        environmentRow->setContentsMargins(0, 0, 0, 0);
        environmentRow->addWidget(new SymbolView("checkmark.seal.fill", Typography::spec(TextStyle::body).points,
                                                 Theme::green(), environmentKeyRow_));
        environmentRow->addWidget(Label::paragraph("Using the key in the ANTHROPIC_API_KEY environment variable.",
                                                   Typography::font(TextStyle::body), Theme::label(), environmentKeyRow_),
                                  1);
        rows->addWidget(environmentKeyRow_);

        keyArea_ = new QWidget(card);
        keyArea_->setObjectName("keyArea");
        auto* keyRows = new QVBoxLayout(keyArea_);
        keyRows->setContentsMargins(0, 0, 0, 0);
        auto* fieldRow = new QHBoxLayout;
        fieldRow->addWidget(Label::paragraph("Anthropic API key", Typography::font(TextStyle::body), Theme::label(), keyArea_));
        keyField_ = new QLineEdit(keyArea_);
        keyField_->setObjectName("apiKey");
        keyField_->setEchoMode(QLineEdit::Password);
        keyField_->setPlaceholderText("sk-ant-\u2026");
        fieldRow->addWidget(keyField_, 1);
        keyRows->addLayout(fieldRow);
        auto* buttons = new QHBoxLayout;
        saveKey_ = Buttons::make("Save Key", Buttons::Look::standard, keyArea_);
        saveKey_->setObjectName("saveKey");
        connect(saveKey_, &QPushButton::clicked, this, &SettingsView::saveKey);
        buttons->addWidget(saveKey_, 0, Qt::AlignVCenter);
        removeKey_ = Buttons::make("Remove Key", Buttons::Look::standard, keyArea_);
        removeKey_->setObjectName("removeKey");
        connect(removeKey_, &QPushButton::clicked, this, &SettingsView::removeKey);
        buttons->addWidget(removeKey_, 0, Qt::AlignVCenter);
        keyStatusLabel_ = Label::paragraph({}, Typography::font(TextStyle::callout), Theme::secondary(), keyArea_);
        keyStatusLabel_->setObjectName("keyStatus");
        // A failure says why, which may take more than the row's width: it wraps beside the buttons.
        buttons->addWidget(keyStatusLabel_, 1, Qt::AlignVCenter);
        buttons->addStretch();
        keyRows->addLayout(buttons);
        rows->addWidget(keyArea_);

        rows->addWidget(Label::paragraph("The assistant uses Claude (" + ClaudeClient::model +
                                         ") through your own Anthropic account, which is billed for its use. It is sent file "
                                         "and folder names, sizes and dates from the scan you are viewing, never file contents.",
                                     Typography::font(TextStyle::caption), Theme::secondary(), card));
    }

    // Sound.
    {
        QWidget* card = section("Sound", layout);
        auto* row = new QHBoxLayout;
        sounds_ = toggle("Play sounds for scanning, collecting and deleting", "soundsEnabled", card, row);
        connect(sounds_, &QCheckBox::clicked, this, [](bool on) { Settings::setValue(Settings::soundsEnabled, on); });
        static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
        card->layout()->addWidget(Label::paragraph("Sounds play at this computer\u2019s alert volume.", Typography::font(TextStyle::caption), Theme::secondary(), card));
    }

    // Deleting.
    {
        QWidget* card = section("Deleting", layout);
        auto* row = new QHBoxLayout;
        deletePermanently_ = toggle("Delete collected items permanently instead of moving them to the Trash",
                                    "deletePermanently", card, row);
        connect(deletePermanently_, &QCheckBox::clicked, this,
                [](bool on) { Settings::setValue(Settings::deletePermanently, on); });
        static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    }

    layout->addStretch();

    connect(&Settings::changes(), &Settings::Changes::changed, this, &SettingsView::refresh);
    connect(&state_.sourceList(), &SourcesState::sessionsChanged, this, &SettingsView::refresh);
    refresh();
}

QWidget* SettingsView::section(const QString& title, QVBoxLayout* into) {
    auto* header = Label::paragraph(title, Typography::font(TextStyle::headline), Theme::label(), this);
    header->setContentsMargins(4, 8, 0, 0);
    into->addWidget(header);
    auto* card = new Card(this, 8);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    into->addWidget(card);
    return card;
}

SettingsView::Stepper SettingsView::stepperRow(QWidget* parent, const QString& name, double low, double high,
                                               const std::function<double()>& read,
                                               const std::function<void(double)>& write) {
    Stepper stepper;
    auto* row = new QHBoxLayout;
    stepper.toggle = toggle({}, name, parent, row);
    const auto button = [&](const QString& symbol, double step) {
        // A push button, as the style rings a push button whole when the keys bring it the
        // keyboard; a tool button under a style sheet is painted with no ring at all.
        auto* b = new QPushButton(parent);
        b->setText(symbol);
        b->setAutoRepeat(true);
        b->setFixedWidth(26);
        b->setAccessibleName(step < 0 ? "Less" : "More");
        Buttons::style(b, Buttons::Look::standard, Buttons::Size::small);
        connect(b, &QPushButton::clicked, this, [=] { write(std::clamp(read() + step, low, high)); });
        row->addWidget(b, 0, Qt::AlignTop);
        return b;
    };
    stepper.down = button("\u2212", -1);
    stepper.up = button("+", +1);
    static_cast<QVBoxLayout*>(parent->layout())->addLayout(row);
    return stepper;
}

QString SettingsView::scheduleNote(double lastRun, const QLocale& locale) {
    // No access gate stands in the way here; what a scan cannot see is what the user may not read.
    QString note = "Scans run in the background at 1 pm, or when this computer next wakes, even if Zelvane is closed. Each "
                   "one is added to the History tab. Folders your account cannot read are left out.";
    if (lastRun > 0 && std::isfinite(lastRun)) {
        note += " Last automatic scan: " + DateText::mediumDateShortTime(lastRun, locale) + ".";
    }
    return note;
}

QString SettingsView::scheduleFailure(const QString& reason) {
    const QString failed = "The schedule could not be installed.";
    return reason.isEmpty() ? failed : failed + " " + reason;
}

int SettingsView::wholeNumber(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(std::trunc(value));
}

QString SettingsView::lowSpaceLabel(double percent) {
    return "Alert when free space drops below " + QString::number(wholeNumber(percent)) + "%";
}

QString SettingsView::growthLabel(double gigabytes) {
    return "Alert when the disk grows by " + QString::number(wholeNumber(gigabytes)) + " GB or more between scans";
}

void SettingsView::showStepper(const Stepper& stepper, bool on, double value, double low, double high,
                               const QString& label) {
    stepper.toggle->setChecked(on);
    stepper.toggle->setAccessibleName(label);
    wordsOf(stepper.toggle)->setText(label);
    stepper.down->setEnabled(value > low);
    stepper.up->setEnabled(value < high);
}

void SettingsView::refresh() {
    const QString stored = Settings::value(Settings::autoScanSchedule);
    schedule_->setCurrentIndex(std::max(0, schedule_->findData(stored)));
    const double percent = Settings::value(Settings::alertLowSpacePercent);
    showStepper(lowSpace_, Settings::value(Settings::alertLowSpace), percent, lowSpaceLow, lowSpaceHigh,
                lowSpaceLabel(percent));
    const double gigabytes = Settings::value(Settings::alertGrowthGB);
    showStepper(growth_, Settings::value(Settings::alertGrowth), gigabytes, growthLow, growthHigh, growthLabel(gigabytes));
    scheduleStatusLabel_->setText(scheduleStatus_.value_or(QString()));
    scheduleStatusLabel_->setVisible(scheduleStatus_.has_value());
    scheduleNote_->setText(scheduleNote(Settings::value(Settings::autoScanLastRun)));

    showKeyArea();

    sounds_->setChecked(Settings::value(Settings::soundsEnabled));
    deletePermanently_->setChecked(Settings::value(Settings::deletePermanently));
}

void SettingsView::showKeyArea() {
    // The environment's key is never shown: only that it is there.
    const bool fromEnvironment = APIKeyStore::environmentKey().has_value();
    environmentKeyRow_->setVisible(fromEnvironment);
    keyArea_->setVisible(!fromEnvironment);
    if (fromEnvironment) return;
    // Only a keyring that has answered says whether there is a key to remove. While a key is on
    // its way, the field keeps what was typed and nothing else is sent.
    removeKey_->setVisible(keyKnown_ && keyStored_);
    saveKey_->setEnabled(!saving_);
    removeKey_->setEnabled(!saving_);
    keyField_->setReadOnly(saving_);
    const QString line = saving_                        ? waitingForKeyring()
                         : keyStatus_                   ? *keyStatus_
                         : !keyKnown_ && asking_        ? waitingForKeyring()
                         : !keyKnown_ && keyringSilent_ ? keyringSilent()
                                                        : QString();
    keyStatusLabel_->setText(line);
    keyStatusLabel_->setVisible(!line.isEmpty());
}

void SettingsView::askKeyring() {
    // With the environment's key the keyring's is never shown, so it is not asked for; nor
    // while a key is on its way, whose answer says what is stored. One question at a time: the
    // keyring takes them in turn, and one that keeps the first gains nothing from a second.
    if (APIKeyStore::environmentKey() || saving_ || asking_) return;
    const int question = ++questions_;
    asking_ = true;
    APIKeyStore::lookUpStored(
        this,
        [this, question](const APIKeyStore::Lookup& lookup) {
            if (question != questions_) return;
            asking_ = false;
            keyringSilent_ = !lookup.answered;
            // Silence says nothing of what is stored: what was known stays.
            if (lookup.answered) {
                keyKnown_ = true;
                keyStored_ = lookup.key.has_value();
            }
            showKeyArea();
        },
        keyringPatience);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    askKeyring();
    state_.refreshVolumes();
    refresh();
}

void SettingsView::changeEvent(QEvent* event) {
    // Back in front: a key may have been stored or removed by another program meanwhile.
    if (event->type() == QEvent::ActivationChange && isVisible()) askKeyring();
    QWidget::changeEvent(event);
}

void SettingsView::chooseSchedule(int index) {
    const QString chosen = schedule_->itemData(index).toString();
    if (chosen == Settings::value(Settings::autoScanSchedule)) return;
    // Desktop notifications need no permission here, so turning a schedule on asks for none.
    // A schedule that could not be installed reads as off, as nothing runs.
    const Installation installed = AutoScan::choose(AutoScan::scheduleFrom(chosen), host());
    if (installed) scheduleStatus_.reset();
    else scheduleStatus_ = scheduleFailure(installed.failure);
    refresh();
}

QString SettingsView::keyFailure(const QString& reason) { return "The key could not be saved: " + reason + "."; }

const QString& SettingsView::waitingForKeyring() { return APIKeyStore::waitingWords; }

const QString& SettingsView::keyringSilent() {
    static const QString words = QStringLiteral("The keyring did not answer.");
    return words;
}

void SettingsView::saveKey() {
    const QString typed = keyField_->text();
    // Judged by the text as stored: a field of blanks removes the key.
    const bool removes = typed.trimmed().isEmpty();
    storeKey(typed, removes ? "Key removed." : "Key saved to your keyring.", true);
}

void SettingsView::removeKey() { storeKey(QString(), "Key removed.", false); }

void SettingsView::storeKey(const QString& key, const QString& saved, bool clearsField) {
    if (saving_) return;
    saving_ = true;
    // An answer still on its way is older than what this will store.
    ++questions_;
    asking_ = false;
    keyStatus_.reset();
    refresh();
    const bool stores = !key.trimmed().isEmpty();
    APIKeyStore::store(
        this, key,
        [this, saved, clearsField, stores](const APIKeyStore::Saved& result) {
            saving_ = false;
            keyStatus_ = result ? saved : keyFailure(result.failure);
            // Typed text is only let go once the keyring has it: a failure leaves it to try again.
            if (result && clearsField) keyField_->clear();
            tookKey(result, stores);
        },
        keyringPatience);
}

void SettingsView::tookKey(const APIKeyStore::Saved& saved, bool stored) {
    // A save that worked says what is stored now; one that failed part way (the old key removed,
    // the new one refused) leaves the keyring to be asked, unless it is not answering at all.
    if (saved) {
        keyKnown_ = true;
        keyStored_ = stored;
        keyringSilent_ = false;
    } else if (saved.answered) {
        askKeyring();
    } else {
        keyringSilent_ = true;
    }
    refresh();
}

} // namespace zelvane
