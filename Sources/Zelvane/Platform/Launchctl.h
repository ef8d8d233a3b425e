// The launch agent made real on this platform: an agent's property list becomes a systemd
// user service and timer, enabled at once, and nothing else; no property list is kept. The
// timer is removed again by the agent's label. systemctl is run with an argument list through
// a runner that tests swap.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace zelvane {

// Whether a schedule was installed; when it was not, why, as a sentence the user reads.
struct Installation {
    bool installed = false;
    QString failure;

    explicit operator bool() const { return installed; }
    static Installation done() { return {true, {}}; }
    static Installation failed(QString why) { return {false, std::move(why)}; }
};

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

    // `unitFolder` lies two names below the configuration folder, as CONFIG/systemd/user does.
    explicit Launchctl(Runner runner = processRunner(), QString unitFolder = defaultUnitFolder());

    // Installs the units of an agent's property list, given as its bytes, replacing earlier
    // units of the same label, once the user's service manager answers. The unit files are
    // written as every file below the home: no link followed on the way from the home (from
    // the configuration folder where that lies elsewhere) or in the files' places, what a root
    // run makes given to the home's owner, and a home that does not exist never made. A failed
    // install takes back what it made: the unit files it wrote and the folders it created.
    Installation install(const QByteArray& propertyList) const;
    // Disables and removes the units of that label; false when there were none.
    bool remove(const QString& label) const;
    // The units of that property list are installed, exactly as `install` would write them.
    bool isInstalled(const QByteArray& propertyList) const;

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
    int systemctl(const QStringList& arguments) const;

    Runner runner_;
    QString unitFolder_;
};

} // namespace zelvane
