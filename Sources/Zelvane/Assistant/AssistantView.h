// The assistant's panel in the sidebar: the transcript of the conversation (a welcome with
// suggested questions before the first), and the field a question is typed in with its send or
// stop button. The conversation lives in the assistant; the panel keeps only the draft and its
// scroll position, both new each time the panel is made.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace zelvane {

class AppState;
class Assistant;
class EntryView;
class QuestionField;

class AssistantView : public QWidget {
    Q_OBJECT
public:
    // The welcome's questions, in the order shown.
    static const QStringList& suggestedQuestions();

    // `openSettings` shows the settings window, where the key is entered.
    AssistantView(AppState& state, std::function<void()> openSettings, QWidget* parent = nullptr);

    // What a test or a picture looks at.
    QuestionField* field() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* stopButton() const { return stop_; }
    QScrollArea* transcript() const { return transcript_; }
    const std::vector<EntryView*>& entryViews() const { return entries_; }
    // The welcome while it shows, else none.
    QWidget* welcome() const;
    // The welcome's question buttons, or its "Open Settings" button, while they show.
    std::vector<QAbstractButton*> questionButtons() const;
    QAbstractButton* settingsButton() const;
    bool showsThinking() const;
    // The text beside the spinner under the last entry while the assistant works.
    QString thinkingText() const;

    // What the welcome's last block says while the keyring has not answered; after, it says
    // `Assistant::keyringSilent()`.
    static const QString& waitingForKeyring();
    // The colour the send symbol is drawn in.
    const QColor& sendColour() const { return sendColour_; }

    // How long the transcript takes to glide to a new entry.
    static constexpr int scrollMilliseconds = 350;
    // The glide to the last entry, running while it moves.
    QVariantAnimation* scrollAnimation() const { return scrolling_; }

    // Whether the draft holds more than spaces and tabs.
    static bool isSendable(const QString& draft);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // What the welcome knows of the key; the keyring is asked again whenever it shows.
    enum class KeyState : std::uint8_t { waiting, present, missing, silent };
    void refreshWelcome();
    void askForKey();
    void showWelcome();
    void refreshSendButton();
    void submit();
    void scrollToLastEntry();
    QWidget* makeWelcome(KeyState key);
    void discard(QWidget* row);

    AppState& state_;
    Assistant& assistant_;
    std::function<void()> openSettings_;
    QScrollArea* transcript_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QWidget* welcome_ = nullptr;
    std::optional<KeyState> welcomeShows_;
    KeyState key_ = KeyState::waiting;
    bool askingForKey_ = false;
    std::vector<EntryView*> entries_;
    QWidget* thinking_ = nullptr;
    QLabel* thinkingText_ = nullptr;
    QuestionField* field_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* stop_ = nullptr;
    QColor sendColour_;
    // Set when the entries changed in number: the last one is brought into view, and kept
    // there while the transcript settles its layout, until the user scrolls.
    QVariantAnimation* scrolling_ = nullptr;
    bool scrollPending_ = false;
    bool scrollQueued_ = false;
    bool scrollsToNewEntries_ = false;
};

} // namespace zelvane
