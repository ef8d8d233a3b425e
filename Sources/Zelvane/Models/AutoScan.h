// Scans of the startup disk on a schedule while the application is closed: the schedule that
// runs "--auto-scan" (a launch agent's definition, installed as a systemd user timer), the
// headless run that records a snapshot and raises the alerts, and the user's settings of both.
#pragma once

#include "Zelvane/Models/HistoryStore.h"
#include "Zelvane/Platform/Launchctl.h"
#include "ZelvaneCore/History/AlertRules.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/History/ScanSnapshot.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::AutoScan {

enum class Schedule : std::uint8_t { off, daily, weekly };
inline constexpr std::array<Schedule, 3> allSchedules{Schedule::off, Schedule::daily, Schedule::weekly};
QString rawValue(Schedule schedule);  // "off", "daily", "weekly"
QString title(Schedule schedule);     // "Off", "Every day", "Every week"
// Exactly one of the raw values, else off.
Schedule scheduleFrom(const QString& raw);

inline const QString label = QStringLiteral("com.Ombrell.Zelvane.autoscan");

void registerDefaults();
Schedule schedule();
AlertSettings alertSettings();

// What installing the schedule needs from the machine; tests make their own.
struct Host {
    QString home;
    std::optional<QString> executable; // the running executable's path, when known
    bool runsInstalled = false;
    // The systemd user timer that runs an agent's definition: installs it in place of any
    // earlier one (saying why when systemd did not take it), removes it, and says whether
    // exactly that definition is installed.
    std::function<Installation(const QByteArray& definition)> install;
    std::function<void()> remove;
    std::function<bool(const QByteArray& definition)> isInstalled;
};
Host currentHost();

// Where an earlier version wrote the agent's property list in the home folder:
// "Library/LaunchAgents/com.Ombrell.Zelvane.autoscan.plist". Nothing is written there now.
QString earlierAgentPath(const QString& home);
// The agent's XML property list; empty for `off`, which has none.
QByteArray agentDefinition(Schedule schedule, const QString& executable);
// Installs the schedule's timer for a daily or weekly schedule, removes it otherwise; says why
// when that failed. The earlier one is removed first, so after a failure none runs.
Installation apply(Schedule schedule, const Host& host = currentHost());
// Stores the user's choice and installs it. When that fails nothing runs, and the stored
// schedule says so: it reads as off.
Installation choose(Schedule schedule, const Host& host = currentHost());
// Installs the timer again when a schedule is on and the installed one is missing or runs
// another executable; when that fails the stored schedule becomes off. Removes the property
// list an earlier version left in the home folder.
void refreshIfEnabled(const Host& host = currentHost());

struct Outcome {
    ScanSnapshot snapshot;
    std::vector<DiskAlert> alerts;
    int recordError = 0;       // why the snapshot could not be stored; 0 when it was
    std::string recordProblem; // the same in words
};

// The parts of one headless run that touch the machine.
struct Machine {
    std::function<FileNode::Ptr(const std::string& path)> scan;                    // nothing when it cannot be scanned
    std::function<std::optional<VolumeInfo>(const std::string& path)> volumeAt; // mounted exactly there
    std::function<double()> now;                                                   // seconds since 1970
};

// Nothing when the folder cannot be scanned. The alerts are judged from the scan whether or not
// its snapshot could be stored; `recordError` says when it could not.
std::optional<Outcome> scanAndRecord(const std::string& path, const HistoryStore& store, const AlertSettings& settings,
                                     const Machine& machine);

struct HeadlessRun {
    Machine machine;
    const HistoryStore* store = nullptr;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool runsInstalled = false;
    std::function<void(const std::vector<DiskAlert>&)> notify; // waits 20 seconds at most
};

// One "--auto-scan" run; gives the exit status: 1 when the folder could not be scanned, or its
// snapshot or the settings not stored (its alerts are told all the same).
int headless(const std::string& path, const HeadlessRun& run);
// The mode itself, on this machine; ends the process.
[[noreturn]] void runHeadless(const std::string& path);


} // namespace zelvane::AutoScan
