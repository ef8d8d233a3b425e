/*
 * Checks how command line words select a run mode and which words are handed on as its arguments,
 * and that modes needing the toolkit are declined by runWithoutToolkit.
 */
#include "Zelvane/Shell/Entry.h"

#include <QtTest>

using zelvane::Entry::Mode;

class EntryTests : public QObject {
    Q_OBJECT
private slots:
    void choosesTheFirstOptionPresentWithItsArguments() {
        // Options are tried in a fixed order of rank, not in the order typed: "--apps --scan /tmp"
        // scans. An option short of arguments is passed over, so "--apps --scan" falls back to the
        // apps mode, and a lone "--scan" to the window. "--auto-scan" fills in "/" by itself. The
        // word after an option is taken as it stands, even if it looks like an option: "--scan
        // --scan /x" scans "--scan".
        const struct {
            std::vector<std::string> arguments;
            Mode mode;
            std::vector<std::string> taken;
        } cases[] = {
            {{"z"}, Mode::window, {}},
            {{"z", "--apps", "--scan", "/tmp"}, Mode::scan, {"/tmp"}},
            {{"z", "--apps", "--scan"}, Mode::apps, {}},
            {{"z", "--safety"}, Mode::window, {}},
            {{"z", "--safety", "/a", "-x", "/b"}, Mode::safety, {"/a", "-x", "/b"}},
            {{"z", "--auto-scan"}, Mode::autoScan, {"/"}},
            {{"z", "--auto-scan", "/Volumes/Data", "--scan"}, Mode::autoScan, {"/Volumes/Data"}},
            {{"z", "--scan", "--scan", "/x"}, Mode::scan, {"--scan"}},
            {{"z", "--scan"}, Mode::window, {}},
            {{"z", "--scan-archive", "/x"}, Mode::window, {}},
            {{"z", "--scan-archive", "/x", "/o"}, Mode::scanArchive, {"/x", "/o"}},
            {{"z", "--scan-archive", "/x", "/o", "--stop-when-input-closes"}, Mode::scanArchive,
             {"/x", "/o", "--stop-when-input-closes"}},
            {{"z", "--scan-archive", "--stop-when-input-closes", "/o"}, Mode::scanArchive, {"--stop-when-input-closes", "/o"}},
            {{"z", "--render", "/x"}, Mode::window, {}},
            {{"z", "--render", "/x", "shot"}, Mode::render, {"/x", "shot"}},
            {{"z", "--delete-verified"}, Mode::window, {}},
            {{"z", "--delete-verified", "1:2:/a", "1:3:/b"}, Mode::deleteVerified, {"1:2:/a", "1:3:/b"}},
            {{"z", "--delete-verified", "1:2:/a", "--scan", "/x"}, Mode::scan, {"/x"}},
            {{"z", "--SCAN", "/x", "-psn_0_123"}, Mode::window, {}},
            {{"--scan"}, Mode::window, {}}, // the program path is never an option
        };
        for (const auto& c : cases) {
            const auto choice = zelvane::Entry::choose(c.arguments);
            QCOMPARE(choice.mode, c.mode);
            QVERIFY(choice.arguments == c.taken);
        }
    }

    // Once chosen, a mode that needs the toolkit is left for the application module: the executable
    // runs nothing of it.
    void onlyTheCoreScansRunWithoutTheToolkit() {
        // The return value false means the mode was not handled here. The two arguments are there
        // so that a mode is not declined merely for lacking them.
        for (const Mode mode : {Mode::autoScan, Mode::safety, Mode::apps, Mode::render, Mode::deleteVerified, Mode::window})
            QVERIFY(!zelvane::Entry::runWithoutToolkit({mode, {"/a", "/b"}}));
    }
};

// Choosing a mode needs no windows, so the test runs on a QCoreApplication and works without a
// display.
QTEST_GUILESS_MAIN(EntryTests)
#include "EntryTests.moc"
