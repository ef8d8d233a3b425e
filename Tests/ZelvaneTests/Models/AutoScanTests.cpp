/*
 * Checks the scheduled disk scan from end to end without touching the user's real timer, history
 * or settings. A fake timer is attached to a Host, and the schedule functions install, remove and
 * query definitions through it. Scans run through a Machine or HeadlessRun whose scan, volume and
 * clock are lambdas over local variables, so a test can change a size, move the clock and scan
 * again. Snapshots pass from one scan to the next through a HistoryStore in a temporary folder.
 * Settings are shared by the whole process, so HOME must be redirected before their first use, and
 * init empties them before each test.
 */
#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/Services/Settings.h"

#include "Fixtures/ScopedLocale.h"
#include "Fixtures/TreeBuilder.h"

#include <QSettings>
#include <QtTest>

#include <plist/plist.h>

#include <fstream>

using namespace zelvane;
using AutoScan::Schedule;

namespace {

// Decimal, not 1024-based, so that 3 * GB prints as exactly "3 GB" in the expected texts.
constexpr std::int64_t GB = 1'000'000'000;

// The systemd timer as the schedule sees it: remembers what it was asked and runs the
// definition it took.
struct FakeTimer {
    // Both callbacks append here in call order, so a test can tell a replaced timer ("remove",
    // "install") from one that was left alone (no calls).
    QStringList calls;
    // Read at the moment of each install call, so a test may switch it off after the host was
    // made.
    bool installSucceeds = true;
    // Empty means that no timer is set. A refused install leaves it as it was, so finding it empty
    // after a refusal proves that remove ran first.
    QByteArray installed;
    // The lambdas hold a pointer to this timer, so it must stay in place and outlive each host it
    // is attached to.
    void attach(AutoScan::Host& host) {
        host.install = [this](const QByteArray& definition) {
            // Logged before the refusal check, so a refused attempt counts as a call too.
            calls << QStringLiteral("install");
            if (!installSucceeds) return Installation::failed(QStringLiteral("The timer was refused."));
            installed = definition;
            return Installation::done();
        };
        host.remove = [this] {
            calls << QStringLiteral("remove");
            installed.clear();
        };
        // The match is byte for byte: another schedule or another executable path makes the timer
        // count as not installed. An empty definition never matches.
        host.isInstalled = [this](const QByteArray& definition) { return !installed.isEmpty() && installed == definition; };
    }
};

// Returns what has been written to a stream so far, from its first byte. The stream must be open
// for reading as well, as those from tmpfile are.
std::string readAll(std::FILE* file) {
    // C requires a flush or a reposition between writing and reading the same stream; without it
    // the text still in the buffer could be missed.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    // Appends exactly the n bytes read, so a short last block adds nothing stale from the buffer.
    // The loop ends at the first read that returns 0.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

// Declared ahead because the two converters call each other: a dictionary can hold arrays, and an
// array can hold dictionaries.
QVariantMap plistMap(plist_t node);
// Turns a property list node into plain Qt values, recursively, so that a whole definition can be
// compared with one QCOMPARE, independent of key order and of the layout of the XML.
QVariant plistValue(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        // The library hands out an allocated copy here, which the caller frees once the QString
        // has its own.
        plist_get_string_val(node, &text);
        const QString value = QString::fromUtf8(text);
        std::free(text);
        return value;
    }
    // Integers become qulonglong, which is why the expected maps wrap their numbers in that type.
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant::fromValue<qulonglong>(value);
    }
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i) list << plistValue(plist_array_get_item(node, i));
        return list;
    }
    case PLIST_DICT: return plistMap(node);
    // A type the definition should not contain becomes a visible marker, so the comparison fails
    // and shows it instead of passing over it.
    default: return QStringLiteral("<unexpected type>");
    }
}
// Walks the dictionary with the library's iterator. Keys land in a QVariantMap, which sorts them,
// so their order in the file does not matter.
QVariantMap plistMap(plist_t node) {
    QVariantMap map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is an allocated copy and is freed in each round; the value still belongs to the
        // dictionary and must not be freed. A null key marks the end.
        plist_dict_next_item(node, it, &key, &value);
        if (!key) break;
        map.insert(QString::fromUtf8(key), plistValue(value));
        std::free(key);
    }
    std::free(it);
    return map;
}
// Parses a definition into a map. Text that is no property list gives an empty map, which then
// fails the comparison with the expected one.
QVariantMap parsedAgent(const QByteArray& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), static_cast<std::uint32_t>(xml.size()), &root);
    if (!root) return {};
    const QVariantMap map = plistMap(root);
    // Releases the whole node tree at once. The map holds only copies, so it stays valid.
    plist_free(root);
    return map;
}

} // namespace

class AutoScanTests : public QObject {
    Q_OBJECT
    QTemporaryDir sandbox; // HOME and the settings of every test live here
    // A fresh folder for each test, holding the fake home and the histories. It is a pointer so
    // that init can replace it.
    std::unique_ptr<QTemporaryDir> temporary;

    // Builds a host that counts as an installed copy, with a home inside the temporary folder.
    // Passing std::nullopt as the executable stands for a program that has nothing to run. The
    // timer is taken by reference and must outlive the result.
    AutoScan::Host host(FakeTimer& timer, std::optional<QString> executable = QStringLiteral("/opt/z/bin/zelvane")) {
        AutoScan::Host made;
        made.home = temporary->path() + QStringLiteral("/home");
        made.executable = executable;
        made.runsInstalled = true;
        timer.attach(made);
        return made;
    }
    // Empties the settings file itself. Registered defaults survive this, so afterwards a read
    // gives the default again.
    static void clearSettings() { QSettings(Settings::filePath(), QSettings::NativeFormat).clear(); }

private slots:
    void initTestCase() {
        // Before the first QSettings: its file then lives in the sandbox.
        qputenv("HOME", sandbox.path().toUtf8());
        // The XDG variables take precedence over HOME where they are set, so they are redirected
        // too; otherwise a value from the user's session would still lead to real files.
        qputenv("XDG_CONFIG_HOME", (sandbox.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (sandbox.path() + "/data").toUtf8());
        // Once is enough for the run, since clearing the file does not remove the registered
        // defaults.
        AutoScan::registerDefaults();
    }
    // Qt Test calls this before each test function. refreshReinstallsOnlyAMissingOrStaleSchedule
    // also calls it by hand to start each row anew.
    void init() {
        // The assignment destroys the previous folder object, which deletes that folder with its
        // contents.
        temporary = std::make_unique<QTemporaryDir>();
        clearSettings();
    }

    // Raw values must match to the letter. A capital, a trailing space, an empty text or an
    // unknown word reads as off, so a damaged setting never starts a scan.
    void schedulesReadOnlyFromTheirExactRawValues() {
        const struct {
            const char* stored;
            Schedule schedule;
        } cases[] = {{"off", Schedule::off}, {"daily", Schedule::daily}, {"weekly", Schedule::weekly},
                     {"Daily", Schedule::off}, {"weekly ", Schedule::off}, {"", Schedule::off}, {"hourly", Schedule::off}};
        for (const auto& c : cases) {
            // Writes through a separate QSettings, past the Settings helpers, as a hand edit
            // would. The temporary is destroyed at the end of the statement, which writes the
            // value out before it is read back.
            QSettings(Settings::filePath(), QSettings::NativeFormat).setValue(Settings::autoScanSchedule.name, QString::fromUtf8(c.stored));
            QCOMPARE(AutoScan::schedule(), c.schedule);
        }
        clearSettings();
        QCOMPARE(AutoScan::schedule(), Schedule::off); // the registered default
        QCOMPARE(AutoScan::title(Schedule::weekly), QStringLiteral("Every week"));
    }

    // Combines stored values with defaults field by field: three values are set here, and the
    // growth switch, which is not, keeps its default of true.
    void alertSettingsComeFromDefaultsAndTheUsersValues() {
        QCOMPARE(AutoScan::alertSettings(), AlertSettings{});
        Settings::setValue(Settings::alertGrowthGB, 2.5);
        Settings::setValue(Settings::alertLowSpace, false);
        Settings::setValue(Settings::alertLowSpacePercent, 15.0);
        // The growth setting is in gigabytes and the result in bytes: 2.5 becomes 2'500'000'000.
        QCOMPARE(AutoScan::alertSettings(), (AlertSettings{false, 15.0, true, 2'500'000'000}));
        QVERIFY(!QSettings(Settings::filePath(), QSettings::NativeFormat).contains(Settings::alertGrowth.name)); // defaults are never stored
    }

    void thresholdsOutsideTheirRangeCountAsMissing() {
        // Values the settings window cannot set, edited into the file by hand.
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue(Settings::alertLowSpacePercent.name, 1e300);
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue(Settings::alertGrowthGB.name, 1e30);
        // Both values are far above their range and are replaced by the defaults, not cut down to
        // the upper limit.
        QCOMPARE(AutoScan::alertSettings(), AlertSettings{});

        // 24 % free is not "almost full" under the default threshold of 10 %.
        ScanSnapshot volume;
        volume.sourcePath = "/";
        volume.volumeTotal = 100'000'000'000;
        volume.volumeFree = 24'000'000'000;
        // 24 of 100 GB are free, which is above 10 %, so no alert is due. Had 1e300 been taken as
        // the percentage, every disk would count as almost full. No earlier snapshot is passed, so
        // growth cannot be reported either.
        QVERIFY(AlertRules::evaluate(std::nullopt, volume, "Disk", AutoScan::alertSettings(), [](double) { return std::string(); }).empty());

        // The same rule at the lower end: 0.5 % and a negative growth both fall back to the
        // defaults.
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue(Settings::alertLowSpacePercent.name, 0.5);
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue(Settings::alertGrowthGB.name, -3);
        QCOMPARE(AutoScan::alertSettings(), AlertSettings{});
    }

    // Compares the complete parsed definition, so an extra key fails the test as much as a missing
    // one.
    void theAgentDefinitionHoldsExactlyTheScheduledRun() {
        const QVariantMap daily{
            {"Label", "com.Ombrell.Zelvane.autoscan"},
            {"ProgramArguments", QVariantList{"/opt/z/bin/zelvane", "--auto-scan"}},
            {"StartCalendarInterval", QVariantMap{{"Hour", qulonglong(13)}, {"Minute", qulonglong(0)}}},
            {"ProcessType", "Background"},
            {"LowPriorityIO", true},
            {"Nice", qulonglong(10)},
        };
        const QByteArray xml = AutoScan::agentDefinition(Schedule::daily, "/opt/z/bin/zelvane");
        QVERIFY(xml.startsWith("<?xml"));
        QVERIFY(xml.contains("<!DOCTYPE plist"));
        QCOMPARE(parsedAgent(xml), daily);
        QVariantMap weekly = daily;
        // The weekly definition differs from the daily one only by the Weekday entry; the time
        // stays 13:00.
        weekly["StartCalendarInterval"] = QVariantMap{{"Hour", qulonglong(13)}, {"Minute", qulonglong(0)}, {"Weekday", qulonglong(1)}};
        QCOMPARE(parsedAgent(AutoScan::agentDefinition(Schedule::weekly, "/opt/z/bin/zelvane")), weekly);
        // Off has no definition. The empty result can never match an installed timer in FakeTimer.
        QVERIFY(AutoScan::agentDefinition(Schedule::off, "/x").isEmpty());
    }

    // Each apply starts with a remove, also when a new timer follows, so two schedules never stand
    // side by side.
    void applyRemovesThenInstallsOrRemoves() {
        FakeTimer timer;
        const auto h = host(timer);

        QVERIFY(AutoScan::apply(Schedule::off, h));
        QCOMPARE(timer.calls, QStringList{"remove"});
        QVERIFY(timer.installed.isEmpty());

        QVERIFY(AutoScan::apply(Schedule::weekly, h));
        QVERIFY(AutoScan::apply(Schedule::daily, h));
        // The log spans all three calls: off gives one remove, then weekly and daily each give a
        // remove followed by an install.
        QCOMPARE(timer.calls, (QStringList{"remove", "remove", "install", "remove", "install"}));
        QCOMPARE(timer.installed, AutoScan::agentDefinition(Schedule::daily, "/opt/z/bin/zelvane"));
        // Nothing of the weekly definition is left in the daily one that replaced it.
        QVERIFY(!parsedAgent(timer.installed)["StartCalendarInterval"].toMap().contains("Weekday"));

        QVERIFY(AutoScan::apply(Schedule::off, h));
        QVERIFY(timer.installed.isEmpty());
        // The timer alone: nothing of the agent is written into a Linux home.
        QVERIFY(!QFileInfo::exists(h.home + "/Library"));
    }

    // Covers the two ways to end up without a timer: a refused install is a failure, a missing
    // executable is not.
    void applyFailsHonestly() {
        FakeTimer refusing;
        refusing.installSucceeds = false;
        const Installation refused = AutoScan::apply(Schedule::daily, host(refusing));
        QVERIFY(!refused);
        QCOMPARE(refused.failure, QStringLiteral("The timer was refused.")); // the timer's reason, passed on

        FakeTimer noExecutable;
        // The result is a success because no install was attempted, yet the remove still ran, so a
        // timer set before would be gone.
        QVERIFY(AutoScan::apply(Schedule::daily, host(noExecutable, std::nullopt))); // nothing to run: removed
        QCOMPARE(noExecutable.calls, QStringList{"remove"});
    }

    // The choice stands only when it was installed; otherwise nothing runs and it reads as off.
    void aChoiceThatCannotBeInstalledReadsAsOff() {
        FakeTimer timer;
        QVERIFY(AutoScan::choose(Schedule::weekly, host(timer)));
        QCOMPARE(AutoScan::schedule(), Schedule::weekly);
        // The timer keeps its weekly definition at this point. The next choose removes it, is then
        // refused, and stores off instead of daily.
        timer.installSucceeds = false;
        QCOMPARE(AutoScan::choose(Schedule::daily, host(timer)).failure, QStringLiteral("The timer was refused."));
        QCOMPARE(AutoScan::schedule(), Schedule::off);
        QVERIFY(timer.installed.isEmpty()); // the weekly one went first
    }

    // A property list an earlier version wrote into the home folder is removed, with its folder
    // when nothing else is in it; other files there stay.
    void theEarlierAgentFileIsRemovedAndNothingElse() {
        // Creates the missing folders first, since the fake home does not exist yet. The QFile
        // closes when the lambda ends, so the text is on disk before the next call looks at it.
        const auto writeAgent = [](const QString& path, const QByteArray& text) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        FakeTimer timer;
        const auto h = host(timer);
        const QString agents = h.home + "/Library/LaunchAgents";
        const QString earlier = AutoScan::earlierAgentPath(h.home);
        // Pins the exact path, because the file can only be found and removed under this name.
        QCOMPARE(earlier, agents + "/com.Ombrell.Zelvane.autoscan.plist");

        writeAgent(earlier, AutoScan::agentDefinition(Schedule::daily, "/old/bin/zelvane"));
        // The settings are empty here, so the schedule is off, and the file must go all the same.
        AutoScan::refreshIfEnabled(h); // at launch, whatever the schedule
        QVERIFY(!QFileInfo::exists(earlier));
        QVERIFY(!QFileInfo::exists(agents));
        QVERIFY(QFileInfo::exists(h.home + "/Library")); // not known to be ours

        // Second round, with a neighbour in the folder: the file goes, but the folder must stay
        // because it is not empty.
        writeAgent(earlier, AutoScan::agentDefinition(Schedule::daily, "/old/bin/zelvane"));
        writeAgent(agents + "/org.example.other.plist", "<plist/>");
        QVERIFY(AutoScan::apply(Schedule::weekly, h));
        QVERIFY(!QFileInfo::exists(earlier));
        QVERIFY(QFileInfo::exists(agents + "/org.example.other.plist"));

        // A file under our name that is not our agent stays.
        writeAgent(earlier, "not a property list");
        // The content decides, not the name alone: text that does not parse as the agent is left
        // in place, even when the schedule is switched off.
        QVERIFY(AutoScan::apply(Schedule::off, h));
        QVERIFY(QFileInfo::exists(earlier));
    }

    // Each row sets the stored schedule, whether the program counts as installed, and the timer
    // found at launch. A reinstall needs a valid schedule, an installed copy and a timer that
    // differs from the expected definition.
    void refreshReinstallsOnlyAMissingOrStaleSchedule() {
        const struct {
            const char* what;
            const char* schedule;
            bool installed;
            const char* timerExecutable; // nullptr: no timer
            bool reinstalls;
        } cases[] = {
            {"schedule off", "off", true, nullptr, false},
            {"unknown schedule", "Daily", true, nullptr, false},
            {"not an installed copy", "daily", false, nullptr, false},
            {"timer missing", "daily", true, nullptr, true},
            {"timer of a moved copy", "weekly", true, "/old/bin/zelvane", true},
            {"timer current", "daily", true, "/opt/z/bin/zelvane", false},
        };
        for (const auto& c : cases) {
            // Empties the settings and the folder, so that no row sees what the one before it
            // stored.
            init();
            QSettings(Settings::filePath(), QSettings::NativeFormat).setValue(Settings::autoScanSchedule.name, QString::fromUtf8(c.schedule));
            FakeTimer timer;
            auto h = host(timer);
            h.runsInstalled = c.installed;
            // The definition put in place is a daily one. It matches the expected bytes only in
            // the last row, where the schedule is daily and the path is that of the host.
            if (c.timerExecutable) timer.installed = AutoScan::agentDefinition(Schedule::daily, c.timerExecutable);
            AutoScan::refreshIfEnabled(h);
            // A reinstall is a remove and an install, so 2 calls; otherwise the timer must not be
            // touched at all.
            QVERIFY2(timer.calls.size() == (c.reinstalls ? 2 : 0), c.what);
        }

        // A reinstall that fails leaves nothing running, and the schedule reads as off.
        init();
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue(Settings::autoScanSchedule.name, QStringLiteral("daily"));
        FakeTimer refusing;
        refusing.installSucceeds = false;
        // The stored daily is turned into off by the failure, so the settings do not claim a scan
        // that will not run.
        AutoScan::refreshIfEnabled(host(refusing));
        QCOMPARE(AutoScan::schedule(), Schedule::off);
    }

    // Runs the headless scan twice over a folder that grows from 1 GB to 3 GB, and checks the exit
    // code, the printed lines, the stored time, the history and the notifications.
    void headlessRunRecordsPrintsAndAlerts() {
        const HistoryStore store(temporary->path().toStdString() + "/history");
        const std::string tree = "/srv/data";
        // Captured by reference in the scan lambda, so assigning a new size changes what the next
        // scan finds. The clock below works the same way.
        std::int64_t movies = 1 * GB;
        std::vector<std::vector<DiskAlert>> notified;
        AutoScan::HeadlessRun run;
        run.machine.scan = [&](const std::string& path) {
            return fixtures::root(path, {fixtures::folder("Movies", {fixtures::file("m.mov", movies)}), fixtures::file("x", 1000)});
        };
        run.machine.volumeAt = [](const std::string&) { return std::nullopt; };
        double clock = 1'000'000;
        run.machine.now = [&] { return clock; };
        run.store = &store;
        run.notify = [&](const std::vector<DiskAlert>& alerts) { notified.push_back(alerts); };
        // tmpfile gives a file that vanishes when it is closed. The owners keep both streams open
        // until the end of the test, since the run holds only raw pointers.
        std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose), err(std::tmpfile(), &std::fclose);
        run.out = out.get();
        run.err = err.get();
        // Lowers or raises the growth threshold to a known 1 GB, so the result does not depend on
        // the default.
        Settings::setValue(Settings::alertGrowthGB, 1.0);

        QCOMPARE(AutoScan::headless(tree, run), 0);
        // The extra 1000 bytes of x vanish in the rounding to 1 GB. A first scan has nothing to
        // compare with, hence 0 alerts.
        QCOMPARE(QString::fromStdString(readAll(out.get())), QStringLiteral("Recorded /srv/data: 1 GB used, 0 alert(s)\n"));
        QCOMPARE(Settings::value(Settings::autoScanLastRun), 1'000'000.0);

        clock += 901;
        movies = 3 * GB;
        // Notifications are sent only by an installed copy, so the second run needs this for the
        // checks on notified.
        run.runsInstalled = true;
        std::unique_ptr<std::FILE, decltype(&std::fclose)> out2(std::tmpfile(), &std::fclose);
        run.out = out2.get();
        QCOMPARE(AutoScan::headless(tree, run), 0);
        const QString printed = QString::fromStdString(readAll(out2.get()));
        QCOMPARE(printed.split('\n')[0], QStringLiteral("Recorded /srv/data: 3 GB used, 1 alert(s)"));
        // The growth is 3'000'001'000 - 1'000'001'000, exactly 2 GB, and above the 1 GB threshold.
        // With no volume at this path, the alert is named after the folder, "data".
        QVERIFY2(printed.split('\n')[1].startsWith(QStringLiteral("data grew by 2 GB \u2014 Since ")), qPrintable(printed));
        // The alert points to the file that grew, not to the Movies folder around it.
        QVERIFY(printed.split('\n')[1].endsWith(QStringLiteral(". Mostly /srv/data/Movies/m.mov (+2 GB).")));
        // One call with one alert: the first run had none to send.
        QCOMPARE(notified.size(), std::size_t(1));
        QCOMPARE(notified[0].size(), std::size_t(1));
        QCOMPARE(store.snapshots(tree).size(), std::size_t(2));
        QVERIFY(readAll(err.get()).empty());
    }

    // The byte \xff cannot occur in valid UTF-8, so any conversion on the way to the file or back
    // would change the name.
    void aGrowingItemWhoseNameIsNotUtf8IsNamedWithItsOwnGrowth() {
        // The earlier snapshot comes back from its file with the name's own bytes; the new one
        // must name the item the same way, or the item reads as new at its whole size.
        const HistoryStore store(temporary->path().toStdString() + "/history");
        std::int64_t movies = 1 * GB;
        double clock = 1'000'000;
        const AutoScan::Machine machine{
            [&](const std::string& path) {
                return fixtures::root(path, {fixtures::folder("Films\xff", {fixtures::file("m.mov", movies)})});
            },
            [](const std::string&) { return std::optional<VolumeInfo>(); }, [&] { return clock; }};
        // Low space warnings are off and growth counts from 0.5 GB, so the one alert expected
        // below can only be about growth.
        const AlertSettings growth{false, 10.0, true, GB / 2};
        QVERIFY(AutoScan::scanAndRecord("/srv/data", store, growth, machine));
        clock += 901;
        movies = 3 * GB;
        const auto outcome = AutoScan::scanAndRecord("/srv/data", store, growth, machine);
        QVERIFY(outcome);
        QCOMPARE(outcome->alerts.size(), std::size_t(1));
        // "+2 GB" proves that the two names were matched. An item taken for new would read +3 GB,
        // its whole size.
        QVERIFY2(outcome->alerts[0].body.ends_with(". Mostly /srv/data/Films\xff/m.mov (+2 GB)."),
                 outcome->alerts[0].body.c_str());
    }

    // An alert names the earlier scan's day as the History tab does: the locale's medium date.
    void anAlertWritesItsDateInTheUsersFormat() {
        const struct {
            QLocale locale;
            std::string since;
        } cases[] = {
            {QLocale::c(), "Since 16 Dec 2026."},
            {QLocale(QLocale::English, QLocale::UnitedStates), "Since Dec 16, 2026."},
            {QLocale(QLocale::German, QLocale::Germany), "Since 16. Dez. 2026."},
        };
        for (const auto& c : cases) {
            // Holds the row's locale while both scans of this pass run.
            const fixtures::ScopedLocale chosen(c.locale);
            // Each locale gets its own history; in a shared one, the snapshots of the row before
            // would serve as the earlier scan.
            const HistoryStore store(temporary->path().toStdString() + "/history-" + c.locale.name().toStdString());
            std::int64_t used = 1 * GB;
            // Built from local time, so the day is 16 December in whatever time zone the test
            // runs.
            double clock = double(QDateTime(QDate(2026, 12, 16), QTime(14, 5, 59)).toSecsSinceEpoch());
            const AutoScan::Machine machine{
                [&](const std::string& path) { return fixtures::root(path, {fixtures::file("f", used)}); },
                [](const std::string&) { return std::optional<VolumeInfo>(); }, [&] { return clock; }};
            const AlertSettings growth{false, 10.0, true, GB / 2};
            QVERIFY(AutoScan::scanAndRecord("/srv/data", store, growth, machine));
            // The second scan falls on 17 December, yet the text must still say 16: the date is
            // that of the earlier snapshot.
            clock += 86'400;
            used = 2 * GB;
            const auto outcome = AutoScan::scanAndRecord("/srv/data", store, growth, machine);
            QVERIFY(outcome && outcome->alerts.size() == 1);
            const std::string& body = outcome->alerts[0].body;
            // The sentence may end after the date or go on with the item that grew most; only the
            // date is of interest here.
            QVERIFY2(body == c.since || body.starts_with(c.since + " Mostly "), body.c_str());
        }
    }

    void headlessRunNamesTheVolumeAndSkipsNotificationsOutsideAnInstall() {
        const HistoryStore store(temporary->path().toStdString() + "/history");
        // The earlier state: a disk of 100 GB with 50 GB free, recorded at time 0, well before the
        // run at 5000.
        store.save(ScanSnapshot{0, "/", 0, 100 * GB, 50 * GB, {}});
        int notifications = 0;
        AutoScan::HeadlessRun run;
        // The tree holds just 1000 bytes, so the 95 GB reported below can only come from the
        // volume: 100 GB total less 5 GB free.
        run.machine.scan = [](const std::string& path) { return fixtures::root(path, {fixtures::file("f", 1000)}); };
        run.machine.volumeAt = [](const std::string& path) {
            if (path != "/") return std::optional<VolumeInfo>();
            VolumeInfo volume;
            volume.url = "/";
            volume.name = "System";
            volume.total = 100 * GB;
            volume.free = 5 * GB;
            return std::optional<VolumeInfo>(volume);
        };
        run.machine.now = [] { return 5000.0; };
        run.store = &store;
        run.notify = [&](const std::vector<DiskAlert>&) { ++notifications; };
        std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose);
        run.out = out.get();
        QCOMPARE(AutoScan::headless("/", run), 0);
        const QStringList lines = QString::fromStdString(readAll(out.get())).split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the empty rest
        // Two alerts: free space fell from 50 % to 5 %, below the default of 10 %, and use rose
        // from 50 GB to 95 GB.
        QCOMPARE(lines[0], QStringLiteral("Recorded /: 95 GB used, 2 alert(s)"));
        QCOMPARE(lines[1], QStringLiteral("System is almost full \u2014 5 GB free, 5% of the disk."));
        QVERIFY(lines[2].startsWith(QStringLiteral("System grew by 45 GB \u2014 Since ")));
        // runsInstalled was not set here, so the alerts are printed but not sent.
        QCOMPARE(notifications, 0);
    }

    // A photo library's thousands of large files are recorded like any other disk, run after
    // run, and a full one is warned of.
    void aLargeDiskIsRecordedAndWarnsWhenFull() {
        const HistoryStore store(temporary->path().toStdString() + "/history");
        double clock = 1'000'000;
        const AutoScan::Machine machine{
            [](const std::string& path) {
                return fixtures::root(path, {fixtures::folder("Photos", {fixtures::wideFolder("Originals", 9000, 20'000'000,
                                                                                              "IMG_summer-holiday_")})});
            },
            [](const std::string& path) {
                VolumeInfo volume;
                volume.url = path;
                volume.name = "Photos";
                volume.total = 1000 * GB;
                // 20 of 1000 GB are free, 2 %, which is below the default threshold of 10 %.
                volume.free = 20 * GB;
                return std::optional<VolumeInfo>(volume);
            },
            [&] { return clock; }};
        const AlertSettings settings;
        const auto first = AutoScan::scanAndRecord("/srv/photos", store, settings, machine);
        QVERIFY(first);
        QCOMPARE(first->recordError, 0);
        // The low space warning needs no earlier snapshot, so the very first scan already gives
        // it.
        QCOMPARE(first->alerts.size(), std::size_t(1));
        QCOMPARE(first->alerts[0].title, std::string("Photos is almost full"));
        clock += 901;
        const auto second = AutoScan::scanAndRecord("/srv/photos", store, settings, machine);
        QVERIFY(second);
        QCOMPARE(second->recordError, 0);
        QVERIFY(second->alerts.empty()); // still below the threshold: told once
        QCOMPARE(store.snapshots("/srv/photos").size(), std::size_t(2));
    }

    // The alerts come from the scan: a history that cannot be written is told, and so is the
    // full disk.
    void aSnapshotThatCannotBeStoredStillWarns() {
        // An ordinary file at this path keeps the history folder from being created, so saving
        // fails.
        const std::string blocked = temporary->path().toStdString() + "/history";
        QVERIFY(std::ofstream(blocked) << "a file where the history's folder should be");
        const HistoryStore store(blocked);
        std::vector<std::vector<DiskAlert>> notified;
        AutoScan::HeadlessRun run;
        run.machine.scan = [](const std::string& path) { return fixtures::root(path, {fixtures::file("f", 1000)}); };
        run.machine.volumeAt = [](const std::string& path) {
            VolumeInfo volume;
            volume.url = path;
            volume.name = "System";
            volume.total = 100 * GB;
            volume.free = 5 * GB;
            return std::optional<VolumeInfo>(volume);
        };
        run.machine.now = [] { return 5000.0; };
        run.store = &store;
        run.runsInstalled = true;
        run.notify = [&](const std::vector<DiskAlert>& alerts) { notified.push_back(alerts); };
        std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose), err(std::tmpfile(), &std::fclose);
        run.out = out.get();
        run.err = err.get();
        // The exit code reports the failed recording, although the alert was printed and sent as
        // usual.
        QCOMPARE(AutoScan::headless("/", run), 1);
        const std::string problem = readAll(err.get());
        QVERIFY2(problem.starts_with("Cannot record /: "), problem.c_str());
        QCOMPARE(QString::fromStdString(readAll(out.get())),
                 QStringLiteral("System is almost full \u2014 5 GB free, 5% of the disk.\n"));
        QCOMPARE(notified.size(), std::size_t(1));
        // The time of the last run stays unset, because the snapshot was not stored.
        QVERIFY(!QSettings(Settings::filePath(), QSettings::NativeFormat).contains(Settings::autoScanLastRun.name));
    }

    void aFolderThatCannotBeScannedChangesNothing() {
        const HistoryStore store(temporary->path().toStdString() + "/history");
        AutoScan::HeadlessRun run;
        // A null tree is how the scan says that the folder could not be read.
        run.machine.scan = [](const std::string&) { return FileNode::Ptr(); };
        run.machine.volumeAt = [](const std::string&) { return std::nullopt; };
        run.machine.now = [] { return 1.0; };
        run.store = &store;
        std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose), err(std::tmpfile(), &std::fclose);
        run.out = out.get();
        run.err = err.get();
        QCOMPARE(AutoScan::headless("/no/such\x1b[2J", run), 1);
        // The escape character in the path is written out as the text \x1b, so a crafted folder
        // name cannot send control sequences to the terminal.
        QCOMPARE(readAll(err.get()), std::string("Cannot scan /no/such\\x1b[2J\n"));
        QVERIFY(readAll(out.get()).empty());
        // Making the store creates no folder; that is left to the first save, which never comes
        // here.
        QVERIFY(!std::filesystem::exists(store.directory()));
        QVERIFY(!QSettings(Settings::filePath(), QSettings::NativeFormat).contains(Settings::autoScanLastRun.name));
    }

};

// Runs without a display, so the test also works where no graphical session exists.
QTEST_GUILESS_MAIN(AutoScanTests)
#include "AutoScanTests.moc"
