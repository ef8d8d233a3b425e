// The launch agent made real on this platform: "bootstrap" turns an agent's property list
// into a systemd user service and timer and enables them, "bootout" disables and removes
// them. systemctl is run with an argument list through a runner that tests swap.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelvane {

class Launchctl {
public:
    // Runs a program of the system's own folders with arguments; gives its exit status
    // (128 + the signal when one ended it), or -1 when it could not be started.
    using Runner = std::function<int(const QString& program, const QStringList& arguments)>;

    struct Units {
        QString name;    // shared stem of the two unit file names
        QString service; // text of NAME.service
        QString timer;   // text of NAME.timer
    };

    explicit Launchctl(Runner runner = processRunner(), QString unitFolder = defaultUnitFolder());

    // launchctl's two verbs: "bootstrap DOMAIN PLIST" and "bootout DOMAIN/LABEL". True when
    // the schedule was installed (or removed) and systemd took it.
    bool operator()(const QStringList& arguments) const;

    static Runner processRunner();
    // $XDG_CONFIG_HOME/systemd/user, else ~/.config/systemd/user.
    static QString defaultUnitFolder();

    // The units equivalent to an agent's property list (XML or binary); nothing when it holds
    // no label, no program or no calendar interval that systemd can express.
    static std::optional<Units> unitsFor(const QByteArray& propertyList);
    // A unit name as systemd-escape writes it: "/" as "-", bytes other than letters, digits,
    // ":", "_" and a non-leading "." as "\xNN".
    static QString escapedUnitName(const QByteArray& name);
    // One word of a command line in a unit file, quoted, with specifiers, variables, quotes,
    // backslashes and every byte outside printable ASCII escaped.
    static QString execWord(const QByteArray& word);
    // The program of a command line, quoted like a word except "$": systemd never expands
    // variables in the program's path, so a doubled one would name another file. Nothing when
    // systemd refuses the path (relative, or holding quotes, backslashes or control characters).
    static std::optional<QString> execProgram(const QByteArray& path);

private:
    bool bootstrap(const QString& propertyListPath) const;
    bool bootout(const QString& label) const;
    int systemctl(const QStringList& arguments) const;
    void removeUnits(const QString& name) const;

    Runner runner_;
    QString unitFolder_;
};

} // namespace zelvane
