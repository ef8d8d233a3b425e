/*
 * Checks the tools through which a model can look around a scanned folder tree and propose what to
 * clean up. Tests build a FileNode tree in memory, hand it with a home folder to DiskTools, call
 * run with a tool name and JSON input, and compare the text that comes back, split into lines and
 * tab-separated columns. Refused input comes back as a text with isError set, and propose_cleanup
 * also returns a structured proposal whose items point into the tree. Only linesAndOverview
 * prepares real files, because modified dates are read from the disk.
 */
#include "Zelvane/Models/DiskTools.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/TreeBuilder.h"

#include <QtTest>

#include <sys/stat.h>
#include <sys/time.h>

using namespace zelvane;
using namespace zelvane::fixtures;
using json = nlohmann::json;

namespace {

// Serves both as the root path of homeTree and as what "~" stands for in a tool's input, so
// "~/Music" and "/home/al/Music" name the same node.
const std::string home = "/home/al";

// /home/al with 45 files of 1 to 45 MB in Downloads, a project, caches and a restricted folder.
FileNode::Ptr homeTree() {
    auto downloads = folder("Downloads");
    // file-i.bin has i MB, so the number in a name gives its rank: file-45 is the largest, file-1
    // the smallest.
    for (int i = 1; i <= 45; ++i) downloads->adopt(file("file-" + std::to_string(i) + ".bin", i * 1'000'000));
    auto restricted = folder("Private");
    // The folder has no children, so the flag decides how it is shown; kindsOfLines covers a
    // restricted folder that does have some.
    restricted->restricted = true;
    // The three node_modules names differ in case and lie partly inside each other, for
    // findsByName. The two mp3 files have equal sizes to test ties, and the 12 folded small files
    // have no path of their own.
    return root(home, {downloads,
                       folder("Code", {folder("app", {folder("node_modules", {file("lodash.js", 700'000'000), file("node_modules.lock", 100)}),
                                                      file("Node_Modules.txt", 300)})}),
                       folder("Music", {file("a.mp3", 5'000'000), file("b.mp3", 5'000'000), smallFiles(3'000, 12)}),
                       restricted});
}

// Tool texts end without a line break, so the number of parts equals the number of printed lines.
QStringList lines(const std::string& text) { return QString::fromStdString(text).split('\n'); }

// The columns are size, kind, files, modified and path, so index 4 is the path. A missing column
// gives an empty string, which fails the comparison instead of crashing.
QString column(const QString& line, int index) { return line.split('\t').value(index); }

} // namespace

class DiskToolsTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

private slots:
    // Checks the schemas a caller sees. The order of the tools matters, because the checks further
    // down pick them by index.
    void definitionsAreTheFiveTools() {
        const json& tools = DiskTools::definitions();
        QCOMPARE(tools.size(), std::size_t(5));
        QStringList names;
        for (const json& tool : tools) {
            names << QString::fromStdString(tool["name"]);
            QCOMPARE(tool["input_schema"]["type"], "object");
            QVERIFY(tool["input_schema"]["properties"].is_object());
            QVERIFY(tool["input_schema"]["required"].is_array());
        }
        QCOMPARE(names, (QStringList{"list_folder", "largest_files", "find_by_name", "rulebook_findings", "propose_cleanup"}));
        QCOMPARE(tools[0]["input_schema"]["required"], json::array({"path"}));
        // A tool without input still needs an empty object here, not null or a missing key.
        QCOMPARE(tools[3]["input_schema"]["properties"], json::object());
        const json& item = tools[4]["input_schema"]["properties"]["items"];
        QCOMPARE(item["type"], "array");
        QVERIFY(!item.contains("description"));
        QCOMPARE(item["items"]["properties"]["risk"]["enum"], json::array({"safe", "caution"}));
        QCOMPARE(item["items"]["required"], json::array({"path", "reason", "risk"}));
        // The schema asks for a summary, but a call without one is accepted all the same, as
        // proposesOnlyWhatIsInTheScan shows.
        QCOMPARE(tools[4]["input_schema"]["required"], json::array({"summary", "items"}));
    }

    // Rows for listsAFolder. Downloads has 45 entries, so the lines printed and the number in the
    // closing note must add up to that.
    void listsAFolder_data() {
        QTest::addColumn<QString>("input");
        // -1 stands for an input that must be refused.
        QTest::addColumn<int>("lineCount"); // after the header
        QTest::addColumn<QString>("last");
        // The default limit is 40: 40 entries and the closing note make 41 lines, and 45 - 40 = 5
        // are left out.
        QTest::newRow("default limit") << R"({"path":"/home/al/Downloads"})" << 41 << "… 5 smaller entries not shown";
        // A limit below 1 is raised to 1, so one entry and the note are printed and 44 are left
        // out.
        QTest::newRow("limit 0") << R"({"path":"/home/al/Downloads","limit":0})" << 2 << "… 44 smaller entries not shown";
        QTest::newRow("negative limit") << R"({"path":"/home/al/Downloads","limit":-3})" << 2
                                        << "… 44 smaller entries not shown";
        // A limit above the number of entries shows all 45 and adds no note; the empty text skips
        // the check of the last line.
        QTest::newRow("limit 1000") << R"({"path":"/home/al/Downloads","limit":1000})" << 45 << "";
        // A limit that is not a number is ignored, not converted: the default of 40 applies, not
        // 5.
        QTest::newRow("limit as text") << R"({"path":"/home/al/Downloads","limit":"5"})" << 41
                                       << "… 5 smaller entries not shown";
        // The tilde is replaced by the home folder and the closing slash is dropped before the
        // lookup.
        QTest::newRow("tilde and slash") << R"({"path":"~/Downloads/","limit":5})" << 6 << "… 40 smaller entries not shown";
        QTest::newRow("restricted") << R"({"path":"~/Private"})" << 1 << "(restricted: the app could not read this folder)";
        // Resolved, this path would be the existing folder ~/Code. It is refused because ".." is
        // not followed.
        QTest::newRow("empty") << R"({"path":"~/Code/app/node_modules/../.."})" << -1 << "";
    }
    void listsAFolder() {
        QFETCH(QString, input);
        QFETCH(int, lineCount);
        QFETCH(QString, last);
        const auto tree = homeTree();
        const DiskTools tools(tree, home);
        const auto outcome = tools.run("list_folder", json::parse(input.toStdString()));
        if (lineCount < 0) {
            QVERIFY(outcome.isError);
            return;
        }
        QVERIFY(!outcome.isError);
        const QStringList printed = lines(outcome.text);
        // One more than the row says, for the header with the total.
        QCOMPARE(printed.size(), lineCount + 1);
        QVERIFY(printed[0].contains(" total in /home/al/"));
        // An empty expected text means that the row makes no claim about the last line.
        if (!last.isEmpty()) QCOMPARE(printed.last(), last);
        // Only propose_cleanup fills the proposal.
        QVERIFY(!outcome.proposal);
    }

    // Fixes the complete text of a listing, tabs included, since the other tests look only at
    // single columns.
    void aFolderListingReadsAsTheModelSeesIt() {
        const auto tree = homeTree();
        const auto outcome = DiskTools(tree, home).run("list_folder", {{"path", "/home/al/Music"}});
        // The total is 5'000'000 + 5'000'000 + 3'000 bytes. The modified column is "-" because
        // these files exist only in the tree, and the folded files show their count of 12 and a
        // label in place of a path.
        QCOMPARE(QString::fromStdString(outcome.text),
                 QString::fromStdString(Format::bytes(10'003'000)) + " total in /home/al/Music\n" +
                     QString::fromStdString(Format::bytes(5'000'000)) + "\tfile\t1\t-\t/home/al/Music/a.mp3\n" +
                     QString::fromStdString(Format::bytes(5'000'000)) + "\tfile\t1\t-\t/home/al/Music/b.mp3\n" +
                     QString::fromStdString(Format::bytes(3'000)) + "\tmany-small-files\t12\t-\t(smaller files)");
        // A folder without entries says so on a line of its own, so that it cannot be mistaken for
        // a cut-off listing.
        const auto empty = DiskTools(root("/x", {folder("e")}), home).run("list_folder", {{"path", "/x/e"}});
        QCOMPARE(lines(empty.text).last(), "(empty)");
    }

    // Rows for refusesWhatIsNoScannedFolder. The messages are compared word for word, because they
    // tell the caller how to go on.
    void refusesWhatIsNoScannedFolder_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("error");
        QTest::newRow("no path") << "list_folder" << "{}" << "Missing 'path'.";
        QTest::newRow("path not text") << "list_folder" << R"({"path":7})" << "Missing 'path'.";
        // list_folder takes folders only, and its message repeats the path as it was given, tilde
        // included.
        QTest::newRow("a file") << "list_folder" << R"({"path":"~/Music/a.mp3"})"
                                << "No scanned folder at ~/Music/a.mp3. Use paths returned by the tools.";
        QTest::newRow("outside") << "list_folder" << R"({"path":"/etc"})"
                                 << "No scanned folder at /etc. Use paths returned by the tools.";
        QTest::newRow("relative") << "list_folder" << R"({"path":"Music"})"
                                  << "No scanned folder at Music. Use paths returned by the tools.";
        // Refused although /home/al/Code is in the scan: paths are looked up as written, without
        // resolving "..".
        QTest::newRow("dot dot") << "list_folder" << R"({"path":"/home/al/Music/../Code"})"
                                 << "No scanned folder at /home/al/Music/../Code. Use paths returned by the tools.";
        // Unlike list_folder, largest_files names the path after the tilde was replaced and the
        // slash dropped.
        QTest::newRow("largest outside") << "largest_files" << R"({"path":"~/x/"})" << "No scanned folder at /home/al/x.";
        QTest::newRow("no query") << "find_by_name" << R"({"limit":3})" << "Missing 'query'.";
        QTest::newRow("empty query") << "find_by_name" << R"({"query":""})" << "Missing 'query'.";
        // A missing list, an empty one and one whose entries are no objects all give the same
        // message.
        QTest::newRow("no items") << "propose_cleanup" << R"({"summary":"x"})" << "'items' must be a non-empty list.";
        QTest::newRow("empty items") << "propose_cleanup" << R"({"items":[]})" << "'items' must be a non-empty list.";
        QTest::newRow("items not objects") << "propose_cleanup" << R"({"items":["/home/al/Music"]})"
                                           << "'items' must be a non-empty list.";
        QTest::newRow("unknown tool") << "delete_everything" << "{}" << "Unknown tool 'delete_everything'.";
    }
    void refusesWhatIsNoScannedFolder() {
        QFETCH(QString, tool);
        QFETCH(QString, input);
        QFETCH(QString, error);
        const auto outcome = DiskTools(homeTree(), home).run(tool.toStdString(), json::parse(input.toStdString()));
        QVERIFY(outcome.isError);
        QCOMPARE(QString::fromStdString(outcome.text), error);
    }

    void findsTheLargestFiles() {
        const auto tree = homeTree();
        const DiskTools tools(tree, home);
        const QStringList whole = lines(tools.run("largest_files", json::object()).text);
        // The default limit is 30 here, not 40 as for list_folder.
        QCOMPARE(whole.size(), 30);
        QCOMPARE(column(whole[0], 4), "/home/al/Code/app/node_modules/lodash.js");
        QCOMPARE(column(whole[1], 4), "/home/al/Downloads/file-45.bin");
        QCOMPARE(column(whole[29], 4), "/home/al/Downloads/file-17.bin");

        // Equal sizes keep the order of the walk; the folded small files are no file.
        const QStringList music = lines(tools.run("largest_files", {{"path", "~/Music"}}).text);
        QCOMPARE(music.size(), 2);
        QCOMPARE(column(music[0], 4), "/home/al/Music/a.mp3");
        QCOMPARE(column(music[1], 4), "/home/al/Music/b.mp3");

        // A path to a single file is accepted here and gives that file, while list_folder refuses
        // it.
        const QStringList one = lines(tools.run("largest_files", {{"path", "/home/al/Music/b.mp3"}}).text);
        QCOMPARE(one.size(), 1);
        // An empty result is an ordinary answer, not an error.
        QCOMPARE(tools.run("largest_files", {{"path", "~/Private"}}).text, "No files found.");
        QCOMPARE(lines(tools.run("largest_files", {{"limit", 3}}).text).size(), 3);
    }

    void theLargestStayLargestWhateverTheOrderTheyComeIn() {
        // A list that fills up, then meets files larger than all, in between, equal to the last and smaller.
        auto tree = root("/t", {folder("a", {file("a1", 50), file("a2", 10)}), folder("b", {file("b1", 30), file("b2", 10)}),
                                folder("c", {file("c1", 40), file("c2", 5)}), file("d", 60)});
        // With room for 4, the result must be 60, 50, 40 and 30 bytes. The files lie in different
        // folders, so no folder's own order gives this; b1 has to stay while a2 and b2 make way.
        const QStringList printed = lines(DiskTools(tree, home).run("largest_files", {{"limit", 4}}).text);
        QStringList paths;
        for (const QString& line : printed) paths << column(line, 4);
        QCOMPARE(paths, (QStringList{"/t/d", "/t/a/a1", "/t/c/c1", "/t/b/b1"}));
    }

    void findsByName() {
        const auto tree = homeTree();
        const DiskTools tools(tree, home);
        // Upper case finds lower case; a match inside a match counts twice in the header.
        const QStringList found = lines(tools.run("find_by_name", {{"query", "NODE_MODULES"}, {"limit", 1}}).text);
        // The limit cuts the lines that are listed, not the count and total in the header.
        QCOMPARE(found.size(), 2);
        // The folder has 700'000'100 bytes, the lock file inside it 100 and Node_Modules.txt 300,
        // together 700'000'500. The lock file is counted alone and again within its folder.
        QCOMPARE(found[0], "3 matches, " + QString::fromStdString(Format::bytes(700'000'500)) +
                               " in total (nested matches counted twice)");
        QCOMPARE(column(found[1], 4), "/home/al/Code/app/node_modules");
        const QStringList nested = lines(tools.run("find_by_name", {{"query", "app"}}).text);
        // Cuts the header at the first comma, leaving the count. The wording stays "matches" for
        // one as well.
        QCOMPARE(nested[0].section(',', 0, 0), "1 matches");
        // The root never matches; case folds the Unicode way.
        QCOMPARE(tools.run("find_by_name", {{"query", "al"}}).text, "Nothing in the scan has a name containing 'al'.");
        // Lower-casing alone would not do: ß folds to "ss", so STRASSE finds straße. Two lines
        // mean a header and one match.
        auto accented = root("/r", {file("ÉTÉ.mov", 9), file("straße.txt", 8)});
        QCOMPARE(lines(DiskTools(accented, home).run("find_by_name", {{"query", "été"}}).text).size(), 2);
        QCOMPARE(lines(DiskTools(accented, home).run("find_by_name", {{"query", "STRASSE"}}).text).size(), 2);
    }

    // Covers the grouping under a header, the cap on listed findings, and the answer when no rule
    // matches.
    void reportsTheRulebook() {
        auto cache = folder(".cache");
        // 18 app caches of 2 to 36 MB, each a folder with one file, so app18 is the largest.
        for (int i = 1; i <= 18; ++i) cache->adopt(folder("app" + std::to_string(i), {file("data", i * 2'000'000)}));
        auto tree = root(home, {cache, folder("Documents", {file("letter.txt", 5'000'000)})});
        // One finding is collected meanwhile: 17 remain.
        const auto collected = cache->children.back();
        collected->detach();
        const QStringList printed = lines(DiskTools(tree, home).run("rulebook_findings", json::object()).text);
        std::int64_t total = 0;
        // Summed after the detach, so the header must leave out the collected folder as well.
        for (const auto& child : cache->children) total += child->size;
        // The header, 15 findings and the closing note make 17 lines; 17 - 15 = 2 findings are not
        // shown.
        QCOMPARE(printed.size(), 17);
        QCOMPARE(printed[0], "App caches and logs \u2014 " + QString::fromStdString(Format::bytes(total)));
        QCOMPARE(printed[1], "SAFE\t" + QString::fromStdString(Format::bytes(36'000'000)) +
                                 "\t/home/al/.cache/app18\tApp cache. The app rebuilds it; it may start slower once.");
        QCOMPARE(printed.last(), "… 2 smaller items not shown");
        // The tab after the name keeps app10 to app18 from matching here.
        QVERIFY(!printed.join('\n').contains("/home/al/.cache/app1\t"));

        const auto nothing = DiskTools(root("/x", {file("a", 5)}), home).run("rulebook_findings", json::object());
        // Finding nothing is an answer the caller can work with, so it is not reported as an
        // error.
        QVERIFY(!nothing.isError);
        QCOMPARE(nothing.text, "The rulebook recognizes nothing in this scan. Judge items yourself, and prefer caution.");
    }

    void proposesOnlyWhatIsInTheScan() {
        const auto tree = homeTree();
        // Six entries, three of them usable: the first, the second with a closing slash, and the
        // last, which repeats the first under its full path. The root, a path outside the scan and
        // a path that is no text are left out.
        const json input = {{"summary", "Clear the downloads."},
                            {"items", json::array({{{"path", "~/Downloads/file-45.bin"}, {"reason", "Old."}, {"risk", "safe"}},
                                                   {{"path", "/home/al/Code/app/node_modules/"}, {"risk", "Safe"}},
                                                   {{"path", "/home/al"}, {"risk", "safe"}},
                                                   {{"path", "/etc/passwd"}},
                                                   {{"path", 12}},
                                                   {{"path", "/home/al/Downloads/file-45.bin"}, {"risk", 1}}})}};
        const auto outcome = DiskTools(tree, home).run("propose_cleanup", input);
        QVERIFY(!outcome.isError);
        QVERIFY(outcome.proposal);
        const auto& proposal = *outcome.proposal;
        QCOMPARE(proposal.summary, "Clear the downloads.");
        QCOMPARE(proposal.items.size(), std::size_t(3));
        QCOMPARE(proposal.items[0].path, "/home/al/Downloads/file-45.bin");
        QCOMPARE(proposal.items[0].reason, "Old.");
        QCOMPARE(proposal.items[0].risk, "safe");
        QCOMPARE(proposal.items[1].path, "/home/al/Code/app/node_modules");
        // Only the exact text "safe" counts as safe. "Safe" becomes caution, so an unclear rating
        // errs on the careful side.
        QCOMPARE(proposal.items[1].risk, "caution");
        QCOMPARE(proposal.items[1].reason, "");
        // Both spellings of the path lead to the same node. The ids must still differ, so that the
        // two items can be told apart.
        QCOMPARE(proposal.items[2].node, proposal.items[0].node); // the same path twice stays twice
        QVERIFY(proposal.items[0].id != proposal.items[2].id);
        // The total counts the repeated file twice: 45'000'000 + 700'000'100 + 45'000'000 =
        // 790'000'100. Entries left out are named below it, so the caller learns why the count is
        // smaller than the list it sent.
        QCOMPARE(QString::fromStdString(outcome.text),
                 "Shown to the user: 3 items, " + QString::fromStdString(Format::bytes(790'000'100)) +
                     ". Nothing has been deleted; the user chooses what to collect.\nLeft out:\n"
                     "/home/al: not an item in this scan\n/etc/passwd: not an item in this scan\n(entry without a path)");
        // Proposing collects nothing.
        QVERIFY(proposal.items[0].node->isInTree());

        const auto single = DiskTools(tree, home).run("propose_cleanup", {{"items", {{{"path", "~/Music/a.mp3"}}}}});
        // The first 26 characters end right after "items", before the size, so the check does not
        // depend on how that is formatted.
        QCOMPARE(QString::fromStdString(single.text).section('.', 0, 0).left(26), "Shown to the user: 1 items");
        QCOMPARE(single.proposal->summary, "");

        // With no usable entry left there is nothing to show the user, so the call is an error and
        // carries no proposal.
        const auto none = DiskTools(tree, home).run("propose_cleanup", {{"items", {{{"path", "/home/al"}}, {{"path", "~/nope"}}}}});
        QVERIFY(none.isError);
        QVERIFY(!none.proposal);
        QCOMPARE(QString::fromStdString(none.text),
                 "None of the paths exist in this scan:\n/home/al: not an item in this scan\n~/nope: not an item in this scan");
    }

    // Covers the text of a single line, with its date, and the overview, with and without a
    // volume.
    void linesAndOverview() {
        // A real folder, so dates come from the disk.
        const QString base = environment.path("scan");
        QVERIFY(writeFile(base + "/old/movie.mov", 4096));
        QVERIFY(writeFile(base + "/gone.txt", 10));
        // Sets access and modification time to a fixed moment, so the expected date does not
        // depend on when the test runs.
        const struct timeval times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        QCOMPARE(::utimes(QFile::encodeName(base + "/old/movie.mov").constData(), times), 0);
        auto tree = root(base.toStdString(), {folder("old", {file("movie.mov", 4096)}), file("gone.txt", 10)});
        // Ten entries that never existed on disk bring the top level to 12: old, gone.txt and
        // these.
        for (int i = 0; i < 10; ++i) tree->adopt(file("missing-" + std::to_string(i), 1));
        // Set by hand to get a count above 999; the overview must print this stored number with
        // its separator, not count the nodes again.
        tree->fileCount = 4'321;
        // Removed after the tree was built, as if deleted since the scan: the line is still
        // printed, with "-" in place of a date.
        QVERIFY(QFile::remove(base + "/gone.txt"));
        const DiskTools tools(tree, home);

        const QString movie = QString::fromStdString(tools.line(*tree->node(base.toStdString() + "/old/movie.mov")));
        QCOMPARE(movie, QString::fromStdString(Format::bytes(4096)) + "\tfile\t1\t" +
                            QString::fromStdString(DiskTools::date(1'600'000'000)) + "\t" + base + "/old/movie.mov");
        QCOMPARE(column(QString::fromStdString(tools.line(*tree->node(base.toStdString() + "/gone.txt"))), 3), "-");

        VolumeInfo volume;
        volume.total = 500'000'000'000;
        volume.free = 100'000'000'000;
        volume.purgeable = 0;
        const QStringList withDisk = lines(tools.overview("Scratch", volume));
        // Four lines come before the entries: the scan, the disk, the home folder and the heading
        // of the list.
        QCOMPARE(withDisk.size(), 4 + 12);
        QCOMPARE(withDisk[0], "Scan of \u201CScratch\u201D at " + base + ", " + QString::fromStdString(Format::bytes(tree->size)) +
                                  " in " + QString::fromStdString(Format::items(4'321)) + ".");
        // Checks the literal text as well, since the line above builds its expectation with the
        // same Format::items.
        QVERIFY(withDisk[0].contains("4,321 files"));
        // A purgeable size of zero is printed, not left out.
        QCOMPARE(withDisk[1], "Disk: 500 GB total, 100 GB free, 0 bytes purgeable.");
        QCOMPARE(withDisk[2], "Home folder: /home/al. Today is " + QString::fromStdString(DiskTools::date(std::time(nullptr))) + ".");
        QCOMPARE(withDisk[3], "Top level, largest first (size, kind, files, modified, path):");
        QCOMPARE(column(withDisk[4], 4), base + "/old");
        QCOMPARE(column(withDisk[4], 2), "1");
        // Without a volume only the disk line is dropped.
        QCOMPARE(lines(tools.overview("Scratch", std::nullopt)).size(), 3 + 12);

        auto big = root("/big");
        for (int i = 1; i <= 45; ++i) big->adopt(file("f" + std::to_string(i), i));
        // A count of one must read "1 file", not "1 files". The 45 entries added above do not
        // matter to this text.
        big->fileCount = 1;
        const QStringList capped = lines(DiskTools(big, home).overview("Big", std::nullopt));
        // The overview lists at most 30 entries and adds no note about the rest. They run from f45
        // down, so the last one is f16.
        QCOMPARE(capped.size(), 3 + 30);
        QVERIFY(capped[0].endsWith(" in 1 file."));
        QCOMPARE(column(capped.last(), 4), "/big/f16");
    }

    // Rows for kindsOfLines; which is an index into its nodes vector, so both must keep the same
    // order.
    void kindsOfLines_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("restricted and empty") << 0 << "restricted-folder" << "/r/locked";
        // Being restricted changes the kind only when nothing inside could be read; with children
        // it stays an ordinary folder.
        QTest::newRow("restricted with children") << 1 << "folder" << "/r/partly";
        // This node and the next stand for no single place on the disk, so a label in parentheses
        // takes the place of the path.
        QTest::newRow("small files") << 2 << "many-small-files" << "(smaller files)";
        QTest::newRow("hidden space") << 3 << "hidden-space" << "(Hidden space)";
    }
    void kindsOfLines() {
        QFETCH(int, which);
        QFETCH(QString, kind);
        QFETCH(QString, path);
        auto locked = folder("locked");
        locked->restricted = true;
        auto partly = folder("partly", {file("x", 1)});
        partly->restricted = true;
        const std::vector<FileNode::Ptr> nodes{locked, partly, smallFiles(100, 3),
                                               FileNode::make("Hidden space", FileNode::Kind::hidden, 50, 0)};
        // The nodes must hang in a tree, because the expected paths start at the root, "/r".
        auto tree = root("/r", {locked, partly, nodes[2], nodes[3]});
        const QString line = QString::fromStdString(DiskTools(tree, home).line(*nodes[std::size_t(which)]));
        QCOMPARE(column(line, 1), kind);
        // None of these nodes has a date to show, so the column holds "-" and the path keeps its
        // place in column 4.
        QCOMPARE(column(line, 3), "-");
        QCOMPARE(column(line, 4), path);
    }
};

QTEST_MAIN(DiskToolsTests)
#include "DiskToolsTests.moc"
