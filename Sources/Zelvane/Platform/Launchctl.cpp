/*
 * Translates a launchd property list into the text of a systemd service and timer, and puts them
 * in place or takes them away with `systemctl --user`. `unitsFor` does the whole translation
 * without touching the disk; `install` and `isInstalled` both start from it, so an installed
 * schedule is compared with the very text that would be written. `install` and `remove` derive the
 * file names from the escaped label, which is how a label alone finds its units again. In a
 * successful install, and in a removal, the service manager reloads once the files have changed.
 */
#include "Zelvane/Platform/Launchctl.h"

#include "Zelvane/Platform/ToolProcess.h"
#include "ZelvaneCore/Platform/HeldFolder.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zelvane {
namespace {

using Plist = std::unique_ptr<void, decltype(&plist_free)>;

// The library hands out an allocated copy of the text, so it is copied once more into the result
// and freed here. A missing node and one of another type both give nothing.
std::optional<QByteArray> stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(node, &text);
    if (!text) return std::nullopt;
    QByteArray value(text);
    std::free(text);
    return value;
}

// A missing node and one of another type look the same to the caller, so `calendarExpression`
// tests for a missing key itself before it calls this.
std::optional<std::int64_t> integerValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value); // negative numbers are stored two's complement
}

bool boolValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return false;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

// One launchd calendar interval as an OnCalendar expression; a missing key is any value.
std::optional<QString> calendarExpression(plist_t interval) {
    // A property list without the interval key arrives here as null and gives nothing, whereas an
    // empty dictionary is valid and gives "*-*-* *:*:00", which is every minute.
    if (!interval || plist_get_node_type(interval) != PLIST_DICT) return std::nullopt;
    // Gives "*" for a missing key, two digits for a number in range, and nothing for anything
    // else. The last makes the whole interval fail, since reading a bad value as "any" would run
    // the schedule far more often than asked.
    const auto field = [&](const char* key, int low, int high) -> std::optional<QString> {
        plist_t node = plist_dict_get_item(interval, key);
        if (!node) return QStringLiteral("*");
        const auto value = integerValue(node);
        if (!value || *value < low || *value > high) return std::nullopt;
        return QStringLiteral("%1").arg(*value, 2, 10, QLatin1Char('0'));
    };
    const auto minute = field("Minute", 0, 59), hour = field("Hour", 0, 23), day = field("Day", 1, 31),
               month = field("Month", 1, 12);
    if (!minute || !hour || !day || !month) return std::nullopt;
    QString weekday;
    if (plist_t node = plist_dict_get_item(interval, "Weekday")) {
        static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}; // 0 and 7 are Sunday
        const auto value = integerValue(node);
        if (!value || *value < 0 || *value > 7) return std::nullopt;
        weekday = QString::fromLatin1(names[*value]) + QLatin1Char(' ');
    }
    // Hour 9, Minute 30 and Weekday 1 give "Mon *-*-* 09:30:00". Without a weekday the prefix is
    // empty and the expression begins with the date.
    return weekday + QStringLiteral("*-%1-%2 %3:%4:00").arg(*month, *day, *hour, *minute);
}

// A word in double quotes. Specifiers are expanded in every word, variables only in the
// arguments, so "$" is doubled only where it would otherwise be expanded.
QString quotedWord(const QByteArray& word, bool expandsVariables) {
    QString quoted = QStringLiteral("\"");
    for (const char c : word) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed. A UTF-8 "é"
        // comes out as \xc3\xa9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') quoted += QStringLiteral("\\") + QLatin1Char(c);
        else if (byte == '%') quoted += QStringLiteral("%%");
        else if (byte == '$' && expandsVariables) quoted += QStringLiteral("$$");
        else if (byte >= 0x20 && byte < 0x7f) quoted += QLatin1Char(c);
        else quoted += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return quoted + QLatin1Char('"');
}

// A path as the user reads it, with the home folder written as "~".
QString shown(const QString& path) {
    return QString::fromStdString(
        PathText::abbreviatingWithTilde(QFile::encodeName(path).toStdString(), PathText::homeFolder()));
}

std::string encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The unit folder lies two names below the configuration folder (CONFIG/systemd/user); below
// the home it is reached from the home.
HeldFolder::Way wayToUnits(const QString& unitFolder, bool make) {
    return HeldFolder::wayTo(encoded(unitFolder), PathText::homeFolder(), 2, make);
}

// Why the unit folder could not be reached, as the user reads it.
QString unreached(const QString& unitFolder, const HeldFolder::Refusal& refusal) {
    const QString folder = QStringLiteral("The folder ") + shown(unitFolder) + QStringLiteral(" could not be made");
    const QString where = shown(QFile::decodeName(QByteArray::fromStdString(refusal.path)));
    // A link or a non-folder is reported with the path that stood in the way; `failed` leaves the
    // switch and is worded from its error number below.
    switch (refusal.kind) {
    case HeldFolder::Refusal::Kind::link: return folder + QStringLiteral(": ") + where + QStringLiteral(" is a symbolic link.");
    case HeldFolder::Refusal::Kind::notFolder:
        return folder + QStringLiteral(": ") + where + QStringLiteral(" is not a folder.");
    case HeldFolder::Refusal::Kind::failed: break;
    }
    // Written out in full: a home that does not exist would read as "~".
    if (refusal.error == ENOENT) return folder + QStringLiteral(": ") + QString::fromStdString(refusal.reason()) + QLatin1Char('.');
    return folder + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(refusal.error)) + QStringLiteral(").");
}

} // namespace

Launchctl::Launchctl(Runner runner, QString unitFolder) : runner_(std::move(runner)), unitFolder_(std::move(unitFolder)) {}

Launchctl::Runner Launchctl::processRunner() {
    return [](const QString& program, const QStringList& arguments) {
        // The system's own copy, whatever PATH says.
        const QString found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (found.isEmpty()) return -1;
        std::vector<std::string> words;
        for (const QString& argument : arguments) words.push_back(argument.toStdString());
        const auto finished = ToolProcess::run(QFile::encodeName(found).toStdString(), words);
        // A program that is not found and one that gives no result both come out as -1, which
        // `install` tells apart from a manager that answers with a failure.
        return finished ? finished->exitStatus : -1;
    };
}

QString Launchctl::defaultUnitFolder() {
    return QFile::decodeName(QByteArray::fromStdString(PathText::userFolder("XDG_CONFIG_HOME", ".config"))) +
           QStringLiteral("/systemd/user");
}

// "-" must be escaped because it stands for "/": "a/b" becomes "a-b" while "a-b" becomes "a\x2db",
// so two labels never share a unit name. The backslash is escaped for the same reason.
QString Launchctl::escapedUnitName(const QByteArray& name) {
    QString escaped;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           byte == ':' || byte == '_' || (byte == '.' && i > 0);
        if (byte == '/') escaped += QLatin1Char('-');
        else if (plain) escaped += QLatin1Char(static_cast<char>(byte));
        else escaped += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

QString Launchctl::execWord(const QByteArray& word) { return quotedWord(word, true); }

std::optional<QString> Launchctl::execProgram(const QByteArray& path) {
    // An empty word is refused here as well.
    if (!path.startsWith('/')) return std::nullopt;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || byte == '"' || byte == '\'' || byte == '\\') return std::nullopt;
    }
    // "%" is still doubled while "$" stays single: /opt/a$b%c becomes "/opt/a$b%%c", quotes
    // included.
    return quotedWord(path, false);
}

std::optional<Launchctl::Units> Launchctl::unitsFor(const QByteArray& propertyList) {
    // The upper limit also keeps the size within the 32-bit length that the parser is given.
    if (propertyList.isEmpty() || propertyList.size() > 16 * 1024 * 1024) return std::nullopt;
    // Starts as null because the check after parsing relies on it: a parse that yields no tree
    // leaves nothing to test but this pointer.
    plist_t parsed = nullptr;
    plist_from_memory(propertyList.constData(), static_cast<std::uint32_t>(propertyList.size()), &parsed);
    // Frees the tree on every return below. The nodes looked up in it are borrowed, so they must
    // neither be freed on their own nor used after this goes.
    const Plist agent(parsed, &plist_free);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;

    const auto label = stringValue(plist_dict_get_item(parsed, "Label"));
    if (!label || label->isEmpty()) return std::nullopt;

    QStringList command;
    plist_t arguments = plist_dict_get_item(parsed, "ProgramArguments");
    if (!arguments || plist_get_node_type(arguments) != PLIST_ARRAY) return std::nullopt;
    for (std::uint32_t i = 0; i < plist_array_get_size(arguments); ++i) {
        const auto word = stringValue(plist_array_get_item(arguments, i));
        if (!word) return std::nullopt;
        // The first word is the program and follows stricter rules than the rest:
        // /usr/bin/zelvane, --scan and $HOME become "/usr/bin/zelvane" "--scan" "$$HOME".
        if (i > 0) {
            command << execWord(*word);
        } else if (const auto program = execProgram(*word)) {
            command << *program;
        } else {
            return std::nullopt; // a unit whose program systemd refuses would be enabled and never run
        }
    }
    // An empty array passes through the loop without a refusal and is caught here.
    if (command.isEmpty()) return std::nullopt;

    QStringList calendar;
    plist_t intervals = plist_dict_get_item(parsed, "StartCalendarInterval");
    // The key may hold one dictionary or an array of them. In an array, one interval that cannot
    // be expressed refuses the whole list, so that no run is dropped silently.
    if (intervals && plist_get_node_type(intervals) == PLIST_ARRAY) {
        for (std::uint32_t i = 0; i < plist_array_get_size(intervals); ++i) {
            const auto expression = calendarExpression(plist_array_get_item(intervals, i));
            if (!expression) return std::nullopt;
            calendar << *expression;
        }
    } else if (const auto expression = calendarExpression(intervals)) {
        calendar << *expression;
    }
    // Reached with nothing collected when the key is missing, when its array is empty, or when a
    // lone interval could not be expressed.
    if (calendar.isEmpty()) return std::nullopt;

    Units units;
    units.name = escapedUnitName(*label);
    units.service = QStringLiteral("[Unit]\nDescription=Zelvane automatic scan\n\n[Service]\nType=oneshot\nExecStart=") +
                    command.join(QLatin1Char(' ')) + QLatin1Char('\n');
    // Values beyond the range of nice levels are pulled to its ends, so 25 is written as 19. A
    // missing key writes no line and leaves the default.
    if (const auto nice = integerValue(plist_dict_get_item(parsed, "Nice"))) {
        units.service += QStringLiteral("Nice=%1\n").arg(std::clamp<std::int64_t>(*nice, -20, 19));
    }
    if (boolValue(plist_dict_get_item(parsed, "LowPriorityIO"))) units.service += QStringLiteral("IOSchedulingClass=idle\n");
    // An absent key compares unequal to any text, so it needs no test of its own.
    if (stringValue(plist_dict_get_item(parsed, "ProcessType")) == QByteArray("Background")) {
        units.service += QStringLiteral("CPUSchedulingPolicy=batch\n");
    }
    units.timer = QStringLiteral("[Unit]\nDescription=Schedule of the Zelvane automatic scan\n\n[Timer]\n");
    // Each interval gets a line of its own, and the timer fires when any one of them comes due.
    for (const QString& expression : calendar) units.timer += QStringLiteral("OnCalendar=") + expression + QLatin1Char('\n');
    // Persistent: a run missed while the machine was off happens at the next start, as launchd does.
    units.timer += QStringLiteral("Persistent=true\nUnit=") + units.name +
                   QStringLiteral(".service\n\n[Install]\nWantedBy=timers.target\n");
    return units;
}

bool Launchctl::isInstalled(const QByteArray& propertyList) const {
    const auto units = unitsFor(propertyList);
    if (!units) return false;
    const QString stem = unitFolder_ + QLatin1Char('/') + units->name;
    QFile service(stem + QStringLiteral(".service")), timer(stem + QStringLiteral(".timer"));
    // Both files must be there and readable; one without the other counts as not installed.
    if (!service.open(QIODevice::ReadOnly) || !timer.open(QIODevice::ReadOnly)) return false;
    // Only the text on disk is compared; the service manager is not asked. A unit edited by hand,
    // or written for another program path, therefore reads as not installed.
    return QString::fromUtf8(service.read(1024 * 1024)) == units->service &&
           QString::fromUtf8(timer.read(1024 * 1024)) == units->timer;
}

Installation Launchctl::install(const QByteArray& propertyList) const {
    const auto units = unitsFor(propertyList);
    if (!units) return Installation::failed(QStringLiteral("systemd cannot run the program from where it is."));
    // Asked first, so that a desktop without a user service manager is told so and gets no
    // unit files that nothing would ever read.
    const int manager = systemctl({QStringLiteral("show-environment")});
    if (manager == -1) {
        return Installation::failed(QStringLiteral("systemctl, which runs schedules on this system, was not found."));
    }
    if (manager != 0) {
        return Installation::failed(QStringLiteral("Your user\u2019s service manager (systemd) is not running."));
    }

    // Written as every file below the home is: no link followed, what root makes given to the
    // home's owner, and a home that does not exist never made.
    const HeldFolder::Way way = wayToUnits(unitFolder_, true);
    const HeldFolder::Reached reached = HeldFolder::reach(way);
    if (!reached.folder) {
        // Some folders on the way may have been made before the one that failed, so they are taken
        // back here too.
        HeldFolder::removeMade(way, reached);
        return Installation::failed(unreached(unitFolder_, reached.refusal));
    }
    const HeldFolder& folder = *reached.folder;
    // A name is added only after its file was written, so `takeBack` touches no file that this run
    // did not write. It removes files first and then the folders made for them.
    std::vector<std::string> written;
    const auto takeBack = [&](const QString& failure) {
        for (const std::string& file : written) folder.remove(file);
        HeldFolder::removeMade(way, reached);
        return Installation::failed(failure);
    };
    for (const auto& [suffix, text] : {std::pair{QStringLiteral(".service"), units->service},
                                       std::pair{QStringLiteral(".timer"), units->timer}}) {
        const std::string name = encoded(units->name + suffix);
        // Gives an error number, with 0 for success.
        if (const int error = folder.replace(name, text.toUtf8().toStdString(), 0666)) {
            const QString file = shown(unitFolder_ + QLatin1Char('/') + units->name + suffix);
            return takeBack(file + QStringLiteral(" could not be written (") + QString::fromLocal8Bit(std::strerror(error)) +
                            QStringLiteral(")."));
        }
        written.push_back(name);
    }
    // Comes before enabling, because for units already loaded under this label the manager would
    // otherwise go on using their earlier text.
    if (systemctl({QStringLiteral("daemon-reload")}) != 0) {
        return takeBack(QStringLiteral("The service manager could not load the schedule."));
    }
    // Only the timer is enabled. It names the service it starts, and the service has no [Install]
    // section of its own.
    if (systemctl({QStringLiteral("enable"), QStringLiteral("--now"), units->name + QStringLiteral(".timer")}) != 0) {
        // Enabling may have linked the timer before starting it failed; unlink it while its file is there.
        systemctl({QStringLiteral("disable"), units->name + QStringLiteral(".timer")});
        const Installation failed = takeBack(QStringLiteral("The service manager could not start the schedule\u2019s timer."));
        // Makes the manager forget the units whose files were just removed.
        systemctl({QStringLiteral("daemon-reload")});
        return failed;
    }
    return Installation::done();
}

bool Launchctl::remove(const QString& label) const {
    // The property list gives its label as UTF-8, so the same bytes are needed here to arrive at
    // the name that `install` used.
    const QString name = escapedUnitName(label.toUtf8());
    const HeldFolder::Reached reached = HeldFolder::reach(wayToUnits(unitFolder_, false));
    // Uses the folder without testing it, so it may be called only once `reached.folder` is known
    // to be set; the order of the condition below sees to that. A symbolic link counts as present,
    // even one that leads nowhere.
    const auto holds = [&](const QString& suffix) {
        struct stat status {};
        return ::fstatat(reached.folder->descriptor(), encoded(name + suffix).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (!reached.folder || (!holds(QStringLiteral(".timer")) && !holds(QStringLiteral(".service")))) {
        return false; // nothing loaded: fails harmlessly, as launchctl does
    }
    // Runs while the timer's file still exists. The files are removed even when this fails, but
    // the result is then false.
    const int status = systemctl({QStringLiteral("disable"), QStringLiteral("--now"), name + QStringLiteral(".timer")});
    for (const QString& suffix : {QStringLiteral(".timer"), QStringLiteral(".service")}) {
        reached.folder->remove(encoded(name + suffix));
    }
    systemctl({QStringLiteral("daemon-reload")});
    return status == 0;
}

// Adding `--user` here keeps every call with the user's own manager and away from the system's.
int Launchctl::systemctl(const QStringList& arguments) const {
    return runner_(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
}

} // namespace zelvane
