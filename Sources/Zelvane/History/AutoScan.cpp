/*
 * Keeps a launchd agent in step with the chosen schedule, and carries out the scan that agent
 * starts. On the scheduling side, apply writes or removes the agent's plist and loads it through
 * launchctl, while refreshIfEnabled calls it again when the plist names another executable than
 * the running one. On the scanning side, headless runs scanAndRecord, which scans, captures a
 * snapshot, stores it and compares it with an earlier one, and then prints and notifies. The two
 * sides share only the stored settings, which supply the schedule and the alert limits and receive
 * the last-run time. Everything taken from the machine comes in through Host, Machine and
 * HeadlessRun.
 */
#include "Zelvane/History/AutoScan.h"

#include "Zelvane/Platform/DesktopNotifications.h"
#include "Zelvane/Platform/InstalledCopy.h"
#include "Zelvane/Platform/Launchctl.h"
#include "Zelvane/Shell/Settings.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <plist/plist.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace zelvane::AutoScan {
namespace {

using Plist = std::unique_ptr<void, decltype(&plist_free)>;

// Decimal gigabytes, cut toward zero: 1.5 gives 1500000000. Casting a double outside the 64-bit
// range is undefined, so values from 9.2e18 up, just below the real limit of about 9.22e18, and
// infinities are held at the ends. A NaN gives 0.
std::int64_t gigabytesToBytes(double gigabytes) {
    const double bytes = std::trunc(gigabytes * 1e9);
    if (std::isnan(bytes)) return 0;
    if (bytes >= 9.2e18) return INT64_MAX;
    if (bytes <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(bytes);
}

// The first ProgramArguments entry of the installed agent, when there is one.
std::optional<QString> installedExecutable(const QString& agentFile) {
    QFile file(agentFile);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The cap bounds the memory a wrong file can take and keeps the length within the 32 bits the
    // parser accepts.
    const QByteArray data = file.read(16 * 1024 * 1024);
    if (data.isEmpty()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(data.constData(), static_cast<std::uint32_t>(data.size()), &parsed);
    // Owns the whole tree on every return below; the nodes fetched from it are borrowed and must
    // not be freed.
    const Plist agent(parsed, &plist_free);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;
    plist_t arguments = plist_dict_get_item(parsed, "ProgramArguments");
    if (!arguments || plist_get_node_type(arguments) != PLIST_ARRAY || plist_array_get_size(arguments) == 0) {
        return std::nullopt;
    }
    // One entry that is not a string discards the whole list, so refreshIfEnabled treats such an
    // agent like a missing one.
    for (std::uint32_t i = 0; i < plist_array_get_size(arguments); ++i) {
        if (plist_get_node_type(plist_array_get_item(arguments, i)) != PLIST_STRING) return std::nullopt;
    }
    char* first = nullptr;
    // The library hands out a copy of the string here, which is why it is freed once converted.
    plist_get_string_val(plist_array_get_item(arguments, 0), &first);
    if (!first) return std::nullopt;
    const QString executable = QString::fromUtf8(first);
    std::free(first);
    return executable;
}

} // namespace

// These words are what the schedule setting is matched against, so changing one makes settings
// saved earlier read as off.
QString rawValue(Schedule schedule) {
    switch (schedule) {
    case Schedule::off: return QStringLiteral("off");
    case Schedule::daily: return QStringLiteral("daily");
    case Schedule::weekly: return QStringLiteral("weekly");
    }
    return QStringLiteral("off");
}

QString title(Schedule schedule) {
    switch (schedule) {
    case Schedule::off: return QStringLiteral("Off");
    case Schedule::daily: return QStringLiteral("Every day");
    case Schedule::weekly: return QStringLiteral("Every week");
    }
    return QStringLiteral("Off");
}

// An unknown or damaged word means off, so it can never switch scanning on.
Schedule scheduleFrom(const QString& raw) {
    for (const Schedule candidate : allSchedules) {
        if (rawValue(candidate) == raw) return candidate;
    }
    return Schedule::off;
}

// The settings layer answers every key it knows with its default until the user sets one,
// which is what registering does; nothing is stored.
void registerDefaults() {}

Schedule schedule() { return scheduleFrom(Settings::value(Settings::autoScanSchedule)); }

AlertSettings alertSettings() {
    AlertSettings settings;
    settings.lowSpaceEnabled = Settings::value(Settings::alertLowSpace);
    settings.lowSpacePercent = Settings::value(Settings::alertLowSpacePercent);
    settings.growthEnabled = Settings::value(Settings::alertGrowth);
    settings.growthBytes = gigabytesToBytes(Settings::value(Settings::alertGrowthGB));
    return settings;
}

// Without a known executable the field stays unset, and apply then removes the agent instead of
// writing one.
Host currentHost() {
    Host host;
    host.home = QDir::homePath();
    if (const auto executable = InstalledCopy::executablePath()) {
        host.executable = QFile::decodeName(QByteArray::fromStdString(executable->string()));
        host.runsInstalled = InstalledCopy::isInstalled(*executable);
    }
    host.uid = getuid();
    host.launchctl = Launchctl();
    return host;
}

QString agentPath(const Host& host) {
    return host.home + QStringLiteral("/Library/LaunchAgents/") + label + QStringLiteral(".plist");
}

// The plist as XML, or empty bytes for off and when serialising fails; apply takes empty bytes as
// a failure. Nodes put into a dictionary or array belong to it, so freeing the root frees them
// all.
QByteArray agentDefinition(Schedule schedule, const QString& executable) {
    if (schedule == Schedule::off) return {};
    const Plist agent(plist_new_dict(), &plist_free);
    plist_dict_set_item(agent.get(), "Label", plist_new_string(label.toUtf8().constData()));
    plist_t arguments = plist_new_array();
    plist_array_append_item(arguments, plist_new_string(executable.toUtf8().constData()));
    plist_array_append_item(arguments, plist_new_string("--auto-scan"));
    plist_dict_set_item(agent.get(), "ProgramArguments", arguments);
    // launchd reads an absent key as "any". Hour 13 with minute 0 therefore fires once a day at
    // 13:00, and the weekday narrows that to Mondays; without the minute it would fire every
    // minute of that hour.
    plist_t interval = plist_new_dict();
    plist_dict_set_item(interval, "Hour", plist_new_uint(13));
    plist_dict_set_item(interval, "Minute", plist_new_uint(0));
    if (schedule == Schedule::weekly) plist_dict_set_item(interval, "Weekday", plist_new_uint(1)); // Monday
    plist_dict_set_item(agent.get(), "StartCalendarInterval", interval);
    plist_dict_set_item(agent.get(), "ProcessType", plist_new_string("Background"));
    plist_dict_set_item(agent.get(), "LowPriorityIO", plist_new_bool(1));
    plist_dict_set_item(agent.get(), "Nice", plist_new_uint(10));

    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(agent.get(), &xml, &length);
    if (!xml) return {};
    QByteArray text(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return text;
}

// The old agent is unloaded first because launchd refuses to bootstrap a label that is already
// loaded. Off and an unknown executable both end in removing the file.
bool apply(Schedule schedule, const Host& host) {
    const QString domain = QStringLiteral("gui/") + QString::number(host.uid);
    host.launchctl({QStringLiteral("bootout"), domain + QLatin1Char('/') + label}); // fails harmlessly when none is loaded
    const QString file = agentPath(host);
    if (schedule != Schedule::off && host.executable) {
        if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
        const QByteArray definition = agentDefinition(schedule, *host.executable);
        if (definition.isEmpty()) return false;
        // The text goes to a temporary file that commit renames into place, so a failed write
        // leaves the earlier plist whole.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(definition) != definition.size() || !out.commit()) return false;
        return host.launchctl({QStringLiteral("bootstrap"), domain, QFileInfo(file).absoluteFilePath()});
    }
    QFile::remove(file);
    return true;
}

// Only an installed copy may do this; otherwise a copy started from some other folder would point
// the agent at itself.
void refreshIfEnabled(const Host& host) {
    const Schedule current = schedule();
    if (current == Schedule::off || !host.runsInstalled) return;
    // A missing or unreadable agent gives no value, which differs from a known path, so the agent
    // is written anew.
    if (installedExecutable(agentPath(host)) != host.executable) apply(current, host);
}


// No value means the scan failed. A result with recordError set means the scan worked but was not
// stored; it carries no alerts.
std::optional<Outcome> scanAndRecord(const std::string& path, const HistoryStore& store, const AlertSettings& settings,
                                     const Machine& machine) {
    const FileNode::Ptr root = machine.scan(path);
    if (!root) return std::nullopt;
    const auto volume = machine.volumeAt(path);
    Outcome outcome;
    outcome.snapshot = ScanSnapshot::capture(*root, volume, machine.now());
    // The path goes along because the store picks its folder from a hash of these exact bytes.
    const auto recorded = store.record(outcome.snapshot, path);
    if (recorded.error != 0) {
        outcome.recordError = recorded.error;
        return outcome;
    }
    // The store leaves out a snapshot that the new one replaces. If B was stored after A and C
    // soon replaces B, C is compared with A, so growth since A still counts.
    const auto& previous = recorded.previous;
    const std::string name = volume ? volume->name : std::string(PathText::lastPathComponent(path));
    outcome.alerts = AlertRules::evaluate(previous, outcome.snapshot, name, settings);
    return outcome;
}

// Returns 0 once the snapshot is stored, with or without alerts, and 1 when scanning or storing
// failed.
int headless(const std::string& path, const HeadlessRun& run) {
    registerDefaults();
    const auto outcome = scanAndRecord(path, *run.store, alertSettings(), run.machine);
    if (!outcome) {
        std::fprintf(run.err, "Cannot scan %s\n", PathText::printable(path).c_str());
        std::fflush(run.err);
        return 1;
    }
    // A run that recorded nothing is no run: the last-run time stays where it was.
    if (outcome->recordError != 0) {
        std::fprintf(run.err, "Cannot record %s: %s\n", PathText::printable(path).c_str(),
                     std::strerror(outcome->recordError));
        std::fflush(run.err);
        return 1;
    }
    Settings::setValue(Settings::autoScanLastRun, run.machine.now());
    std::fprintf(run.out, "Recorded %s: %s used, %zu alert(s)\n", PathText::printable(path).c_str(),
                 Format::bytes(outcome->snapshot.usedBytes()).c_str(), outcome->alerts.size());
    for (const DiskAlert& alert : outcome->alerts) {
        std::fprintf(run.out, "%s \u2014 %s\n", PathText::printable(alert.title).c_str(), PathText::printable(alert.body).c_str());
    }
    std::fflush(run.out);
    // A copy that is not the installed one still prints its alerts but posts no notification.
    if (outcome->alerts.empty() || !run.runsInstalled) return 0;
    run.notify(outcome->alerts);
    return 0;
}

} // namespace zelvane::AutoScan
