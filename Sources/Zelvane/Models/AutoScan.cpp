#include "Zelvane/Models/AutoScan.h"

#include "Zelvane/Platform/DesktopNotifications.h"
#include "Zelvane/Platform/InstalledCopy.h"
#include "Zelvane/Platform/Launchctl.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/UI/DateText.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace zelvane::AutoScan {
namespace {

using Plist = std::unique_ptr<void, decltype(&plist_free)>;

std::int64_t gigabytesToBytes(double gigabytes) {
    const double bytes = std::trunc(gigabytes * 1e9);
    if (std::isnan(bytes)) return 0;
    if (bytes >= 9.2e18) return INT64_MAX;
    if (bytes <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(bytes);
}

// Whether the file is a property list that an earlier version wrote: one labelled as ours.
bool isOurAgent(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.read(1024 * 1024);
    if (data.isEmpty()) return false;
    plist_t parsed = nullptr;
    plist_from_memory(data.constData(), static_cast<std::uint32_t>(data.size()), &parsed);
    const Plist agent(parsed, &plist_free);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT) return false;
    plist_t name = plist_dict_get_item(parsed, "Label");
    if (!name || plist_get_node_type(name) != PLIST_STRING) return false;
    char* text = nullptr;
    plist_get_string_val(name, &text);
    const bool ours = text && QString::fromUtf8(text) == label;
    std::free(text);
    return ours;
}

// The property list an earlier version kept in the home folder, and its folder when that is
// left empty; anything else there belongs to someone else and stays.
void removeEarlierAgent(const QString& home) {
    const QString path = earlierAgentPath(home);
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile() || !isOurAgent(path)) return;
    QFile::remove(path);
    QDir().rmdir(file.absolutePath());
}

} // namespace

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

Host currentHost() {
    Host host;
    host.home = QFile::decodeName(QByteArray::fromStdString(PathText::homeFolder()));
    if (const auto executable = InstalledCopy::executablePath()) {
        host.executable = QFile::decodeName(QByteArray::fromStdString(executable->string()));
        host.runsInstalled = InstalledCopy::isInstalled(*executable);
    }
    const Launchctl timer;
    host.install = [timer](const QByteArray& definition) { return timer.install(definition); };
    host.remove = [timer] { timer.remove(label); };
    host.isInstalled = [timer](const QByteArray& definition) { return timer.isInstalled(definition); };
    return host;
}

QString earlierAgentPath(const QString& home) {
    return home + QStringLiteral("/Library/LaunchAgents/") + label + QStringLiteral(".plist");
}

QByteArray agentDefinition(Schedule schedule, const QString& executable) {
    if (schedule == Schedule::off) return {};
    const Plist agent(plist_new_dict(), &plist_free);
    plist_dict_set_item(agent.get(), "Label", plist_new_string(label.toUtf8().constData()));
    plist_t arguments = plist_new_array();
    plist_array_append_item(arguments, plist_new_string(executable.toUtf8().constData()));
    plist_array_append_item(arguments, plist_new_string("--auto-scan"));
    plist_dict_set_item(agent.get(), "ProgramArguments", arguments);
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

Installation apply(Schedule schedule, const Host& host) {
    removeEarlierAgent(host.home);
    host.remove(); // harmless when none is installed
    if (schedule == Schedule::off || !host.executable) return Installation::done();
    const QByteArray definition = agentDefinition(schedule, *host.executable);
    if (definition.isEmpty()) return Installation::failed(QStringLiteral("The schedule\u2019s definition could not be made."));
    return host.install(definition);
}

Installation choose(Schedule schedule, const Host& host) {
    Settings::setValue(Settings::autoScanSchedule, rawValue(schedule));
    Installation installed = apply(schedule, host);
    if (!installed) Settings::setValue(Settings::autoScanSchedule, rawValue(Schedule::off));
    return installed;
}

void refreshIfEnabled(const Host& host) {
    removeEarlierAgent(host.home);
    const Schedule current = schedule();
    if (current == Schedule::off || !host.runsInstalled || !host.executable) return;
    if (host.isInstalled(agentDefinition(current, *host.executable))) return;
    if (!apply(current, host)) Settings::setValue(Settings::autoScanSchedule, rawValue(Schedule::off));
}


std::optional<Outcome> scanAndRecord(const std::string& path, const HistoryStore& store, const AlertSettings& settings,
                                     const Machine& machine) {
    const FileNode::Ptr root = machine.scan(path);
    if (!root) return std::nullopt;
    const auto volume = machine.volumeAt(path);
    Outcome outcome;
    outcome.snapshot = ScanSnapshot::capture(*root, volume, machine.now());
    // Filed as the window files its scans and the History tab looks them up: under the tree's
    // own path, links resolved, in the file system's bytes.
    const auto recorded = store.record(outcome.snapshot, root->basePath() ? *root->basePath() : path);
    outcome.recordError = recorded.error;
    outcome.recordProblem = recorded.reason;
    // Judged from the scan itself: a snapshot that could not be stored still warns of a full
    // disk, and of growth since the newest one that could be read.
    const std::string name = volume ? volume->name : std::string(PathText::lastPathComponent(path));
    outcome.alerts = AlertRules::evaluate(recorded.previous, outcome.snapshot, name, settings,
                                          [](double seconds) { return DateText::mediumDate(seconds).toStdString(); });
    return outcome;
}

int headless(const std::string& path, const HeadlessRun& run) {
    // The settings say each failure themselves; a run that met one did not save what it set.
    const auto settingsFailure = Settings::lastFailure();
    registerDefaults();
    const auto outcome = scanAndRecord(path, *run.store, alertSettings(), run.machine);
    if (!outcome) {
        std::fprintf(run.err, "Cannot scan %s\n", PathText::printable(path).c_str());
        std::fflush(run.err);
        return 1;
    }
    // A run that recorded nothing is no run: the last-run time stays where it was. Its alerts
    // are still told: the disk fills up whether or not its history could be written.
    const bool recorded = outcome->recordError == 0;
    if (!recorded) {
        std::fprintf(run.err, "Cannot record %s: %s\n", PathText::printable(path).c_str(),
                     outcome->recordProblem.c_str());
        std::fflush(run.err);
    } else {
        Settings::setValue(Settings::autoScanLastRun, run.machine.now());
        std::fprintf(run.out, "Recorded %s: %s used, %zu alert(s)\n", PathText::printable(path).c_str(),
                     Format::bytes(outcome->snapshot.usedBytes()).c_str(), outcome->alerts.size());
    }
    for (const DiskAlert& alert : outcome->alerts) {
        std::fprintf(run.out, "%s \u2014 %s\n", PathText::printable(alert.title).c_str(), PathText::printable(alert.body).c_str());
    }
    std::fflush(run.out);
    const bool settingsSaved = Settings::lastFailure() == settingsFailure;
    const int status = recorded && settingsSaved ? 0 : 1;
    if (outcome->alerts.empty() || !run.runsInstalled) return status;
    run.notify(outcome->alerts);
    return status;
}

} // namespace zelvane::AutoScan
