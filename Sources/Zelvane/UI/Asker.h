// Every question the program puts to the user goes to one asker: the confirmations, the folder
// chooser and the save panel. The application installs the one that shows dialogs; tests
// install their own and answer in the user's place, so no question needs a display. Main
// thread only.
#pragma once

#include <QString>

#include <optional>

namespace zelvane {

class Asker {
public:
    // The icon beside the alert's message.
    enum class Look { question, information, warning, critical };

    // A modal alert. The safe choice comes first and is what Return and Escape mean, also while
    // the action's button has the focus; only the action's own button acts.
    struct Question {
        QString title;            // the message, "Uninstall Tool?"
        QString text;             // the informative text below it
        QString action;           // the second button; empty when the alert only informs
        Look look = Look::question;
        bool destructive = false; // the action cannot be undone
        QString safe = "Cancel";  // the first button
        bool operator==(const Question&) const = default;
    };

    // A chooser of one existing folder.
    struct FolderQuestion {
        QString message; // what the chooser is for
        QString prompt;  // its accepting button
        QString start;   // the folder it opens in; the user's home when empty
        bool operator==(const FolderQuestion&) const = default;
    };

    // A save panel for one file of one type.
    struct SaveQuestion {
        QString proposedName; // "Home scan.csv"
        QString typeName;     // "Comma-separated values"
        QString suffix;       // "csv", added to a name given without it
        bool operator==(const SaveQuestion&) const = default;
    };

    virtual ~Asker() = default;

    // True only when the user chose the action.
    virtual bool confirm(const Question& question) = 0;
    // The chosen folder; nothing when the user cancelled.
    virtual std::optional<QString> chooseFolder(const FolderQuestion& question) = 0;
    // The path to write; nothing when the user cancelled.
    virtual std::optional<QString> chooseSavePath(const SaveQuestion& question) = 0;

    // The installed asker. Until one is installed, every question is declined: nothing is
    // confirmed and nothing chosen.
    static Asker& current();

    // Sends every question to one asker for as long as it lives, then to the one before it.
    class Installed {
    public:
        explicit Installed(Asker& asker);
        ~Installed();
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        Asker* previous_;
    };
};

} // namespace zelvane
