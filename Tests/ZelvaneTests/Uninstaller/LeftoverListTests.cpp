/*
 * Checks LeftoverList, the cards of files left behind by apps that are no longer installed, over a
 * fixture home holding two such groups, org.gone.Painter and io.old.Tool. The List helper loads
 * the model first and then builds the widget on it, with a scripted asker that agrees by default.
 * Wording, search and verdicts are checked through static functions, while layout, keyboard use
 * and removal are checked on the widget itself. Loads and removals finish later, so the tests wait
 * on the model's flags before they look at the result.
 */
#include "Zelvane/Uninstaller/LeftoverList.h"

#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/VerdictBadge.h"

#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ScriptedAsker.h"
#include "Fixtures/UninstallerHome.h"
#include "ZelvaneCore/DiskModel/Format.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <map>
#include <set>

using namespace zelvane;
using fixtures::UninstallerHome;
namespace fs = std::filesystem;

namespace {

// Uses the program's own formatter, so the expected texts follow its number format and the tests
// check the sums and the wording around them.
QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

struct List {
    UninstallerHome fixture;
    AppsModel model;
    // A pointer, because the widget is created in the constructor body once the load is over.
    // Declared after the model, it is destroyed before the model it refers to.
    std::unique_ptr<LeftoverList> list;
    fixtures::ScriptedAsker asker;

    explicit List(bool fill = true) {
        if (fill) fixture.fill();
        fixture.configure(model);
        model.load();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
        // The empty string is the starting search, so both groups are shown until a test calls
        // setSearch().
        list = std::make_unique<LeftoverList>(model, QString());
        asker.agree();
        list->resize(800, 600);
    }
    // Visibility is judged relative to the list, so this works even when the list has no window on
    // screen. Labels that are hidden, such as an empty text that does not apply, are left out.
    QStringList texts() const {
        QStringList all;
        for (auto* label : list->findChildren<QLabel*>()) {
            if (label->isVisibleTo(list.get())) all << label->text();
        }
        return all;
    }
    // Hands out a reference into the model's leftovers, so a test that needs the group after its
    // removal has to copy it. An unknown identifier aborts the run through qFatal, which is why no
    // value is returned after it.
    const AppsModel::Leftover& group(const std::string& identifier) const {
        for (const auto& leftover : model.leftovers()) {
            if (leftover.group.identifier == identifier) return leftover;
        }
        qFatal("no such group");
    }
};

} // namespace

class LeftoverListTests : public QObject {
    Q_OBJECT
    fixtures::QtTestEnvironment environment;

private slots:
    void headerCountsTheGroupsTheSearchLetsThrough() {
        List list;
        const auto& painter = list.group("org.gone.Painter");
        const auto& tool = list.group("io.old.Tool");
        const auto all = LeftoverList::shown(list.model.leftovers(), "");
        QCOMPARE(LeftoverList::header(all),
                 bytes(painter.total() + tool.total()) + " left behind by 2 apps that are no longer installed");
        // Results come in the model's order, Painter before Tool, and the match ignores case.
        const struct {
            QString search;
            std::vector<std::string> shown;
        } cases[] = {
            {"", {"org.gone.Painter", "io.old.Tool"}},
            {"GONE", {"org.gone.Painter"}}, // the vendor part, whatever the case
            {"tool", {"io.old.Tool"}},
            {"Caches", {}}, // locations and paths are not searched
            {"zzz", {}},
        };
        for (const auto& c : cases) {
            std::vector<std::string> identifiers;
            for (const auto& leftover : LeftoverList::shown(list.model.leftovers(), c.search)) {
                identifiers.push_back(leftover.group.identifier);
            }
            QCOMPARE(identifiers, c.shown);
        }
        // With one group left, both the noun and the verb change: "1 app that is" against "2 apps
        // that are".
        QCOMPARE(LeftoverList::header(LeftoverList::shown(list.model.leftovers(), "painter")),
                 bytes(painter.total()) + " left behind by 1 app that is no longer installed");

        // A search without a match counts as zero groups: the header takes the plural again and
        // the empty text appears, although the model still holds both groups.
        list.list->setSearch("zzz");
        QVERIFY(list.list->showsEmptyText());
        QVERIFY(list.texts().contains(bytes(0) + " left behind by 0 apps that are no longer installed"));
        QVERIFY(list.texts().contains("Nothing left behind."));
        list.list->setSearch("");
        QVERIFY(!list.list->showsEmptyText());
    }

    void nothingLeftBehindWaitsForTheLoad() {
        // The constructor has already finished one load of the unfilled home, so the first check
        // sees a settled empty list. The second load below then shows the text going away and
        // coming back.
        List list(false);
        QVERIFY(list.list->showsEmptyText());
        list.model.load();
        QVERIFY(!list.list->showsEmptyText()); // while loading, only the header
        QTRY_VERIFY_WITH_TIMEOUT(!list.model.isLoading(), 20000);
        QVERIFY(list.list->showsEmptyText());
    }

    void oneItemIsSingular() {
        List list;
        const auto& tool = list.group("io.old.Tool");
        QCOMPARE(LeftoverList::itemLine(tool), QString("io.old.Tool · 1 item"));
        QCOMPARE(LeftoverList::itemLine(list.group("org.gone.Painter")), QString("org.gone.Painter · 3 items"));
        // The title uses the short name "Tool", while the text gives the full identifier, the
        // count and the size, so the user can tell which files are meant.
        QCOMPARE(LeftoverList::alert(tool),
                 (Asker::Question{"Move the files of \u201cTool\u201d to the Trash?",
                                      "1 item, " + bytes(tool.total()) + ", named after io.old.Tool. No installed app was found for them.",
                                      "Move to Trash", Asker::Look::question, false}));
    }

    void marksRegenerableLocationsSafe() {
        // Each location is written out with its verdict, so moving one from check to safe fails
        // here and has to be a deliberate change. Preferences and Application Support, for
        // instance, must stay at check.
        const struct {
            LibraryLocation location;
            Rulebook::Verdict verdict;
        } cases[] = {
            {LibraryLocation::caches, Rulebook::Verdict::safe},
            {LibraryLocation::logs, Rulebook::Verdict::safe},
            {LibraryLocation::savedState, Rulebook::Verdict::safe},
            {LibraryLocation::httpStorages, Rulebook::Verdict::safe},
            {LibraryLocation::webKit, Rulebook::Verdict::safe},
            {LibraryLocation::cookies, Rulebook::Verdict::safe},
            {LibraryLocation::applicationSupport, Rulebook::Verdict::check},
            {LibraryLocation::preferences, Rulebook::Verdict::check},
            {LibraryLocation::hostPreferences, Rulebook::Verdict::check},
            {LibraryLocation::containers, Rulebook::Verdict::check},
            {LibraryLocation::groupContainers, Rulebook::Verdict::check},
            {LibraryLocation::launchAgents, Rulebook::Verdict::check},
            {LibraryLocation::scripts, Rulebook::Verdict::check},
        };
        for (const auto& c : cases) QCOMPARE(LeftoverList::verdict(c.location), c.verdict);
        QCOMPARE(VerdictBadge::text(Rulebook::Verdict::safe), QString("SAFE"));
        QCOMPARE(VerdictBadge::text(Rulebook::Verdict::check), QString("CHECK"));

        // An open card shows one badge per item, in the group's order.
        List list;
        list.list->toggle("org.gone.Painter");
        std::vector<QString> badges;
        // The comparison below relies on findChildren() returning the badges in the order they
        // were added to the card. Badges that are not visible, as in a closed card, are skipped.
        for (auto* badge : list.list->findChildren<VerdictBadge*>()) {
            if (badge->isVisibleTo(list.list.get())) badges.push_back(VerdictBadge::text(badge->verdict()));
        }
        QCOMPARE(badges, (std::vector<QString>{"SAFE", "SAFE", "CHECK"})); // Caches, Logs, Preferences by path
        // A second toggle closes the card and must take its identifier out of expanded() again.
        list.list->toggle("org.gone.Painter");
        QCOMPARE(list.list->expanded().size(), std::size_t(0));
    }

    // The rows of an open card are columns: a SAFE row's location and path start where a
    // CHECK row's do, though its badge is narrower.
    void theRowsOfAnOpenCardLineUp() {
        List list;
        list.list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.list.get()));
        list.list->toggle("org.gone.Painter");
        // Delivers the layout requests posted by opening the card; before that, the rows may not
        // be at their final positions.
        QCoreApplication::sendPostedEvents();
        std::map<QString, std::set<int>> starts; // the x of each kind of text, across the rows
        int rows = 0;
        for (auto* line : list.list->findChildren<TextLine*>()) {
            if (!line->isVisibleTo(list.list.get())) continue;
            // Mapped to the list, because a position inside each line's own parent could not be
            // compared across rows.
            const int x = line->mapTo(list.list.get(), QPoint(0, 0)).x();
            if (line->text().contains("org.gone.Painter")) {
                starts["path"].insert(x);
                ++rows;
            } else if (line->text() == "Caches" || line->text() == "Logs" || line->text() == "Preferences") {
                starts["location"].insert(x);
            }
        }
        // Makes sure all three rows were measured. The sets then hold distinct positions, so a
        // size of 1 means one shared column, while starts at 90, 90 and 104 would give a size of
        // 2.
        QCOMPARE(rows, 3);
        QCOMPARE(starts["path"].size(), std::size_t(1));
        QCOMPARE(starts["location"].size(), std::size_t(1));
    }

    // A card opens from the keyboard as it does with a click: Tab reaches its top line, Space
    // and Return open and close it, and the keyboard stays on that card.
    void aCardOpensFromTheKeyboard() {
        List list;
        list.list->show();
        // Keyboard focus needs an active window, so being merely visible is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(list.list.get()));
        list.list->setFocus(Qt::TabFocusReason);
        QAbstractButton* painter = nullptr;
        // Presses Tab until the card's top line has the focus, and gives up after 20 so that an
        // unreachable card fails instead of looping for ever. If no widget has the focus, the key
        // goes to the list.
        for (int tab = 0; tab < 20 && !painter; ++tab) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : list.list.get(), Qt::Key_Tab);
            // The test for a null focus comes first, because a missing opener is null too and the
            // two would compare equal.
            if (auto* focus = QApplication::focusWidget(); focus && focus == list.list->opener("org.gone.Painter"))
                painter = list.list->opener("org.gone.Painter");
        }
        QVERIFY2(painter, "Tab never reached the card's top line");
        QCOMPARE(painter->accessibleName(), QString::fromStdString(list.group("org.gone.Painter").group.displayName()));

        // The card starts closed and each press flips it, so the expected states alternate, and
        // the order of these rows matters.
        const struct {
            Qt::Key key;
            bool open;
        } presses[] = {{Qt::Key_Space, true}, {Qt::Key_Space, false}, {Qt::Key_Return, true}, {Qt::Key_Enter, false}};
        for (const auto& press : presses) {
            // Sent to whatever has the focus and not to the saved button, so a card that lost the
            // keyboard after a press would fail on the next one. The opener is likewise asked for
            // again below instead of being reused.
            QTest::keyClick(QApplication::focusWidget(), press.key);
            QTRY_COMPARE(list.list->expanded().contains("org.gone.Painter"), press.open);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list.list->opener("org.gone.Painter")));
        }
    }

    // The items are listed where the home really lies; the rows still write the home as "~",
    // whichever of its names the user's environment gives.
    void rowsWriteTheHomeAsTildeUnderEitherName() {
        UninstallerHome fixture;
        fixture.fill();
        const std::string linked = environment.path("linked-home").toStdString();
        // Gives the same home a second name, so HOME can hold a path that differs from the one the
        // items are listed under.
        fs::create_directory_symlink(fixture.home.path(), linked);
        const QByteArray home = qgetenv("HOME");
        for (const std::string& written : {fixture.home.path(), linked}) {
            // Set before the model and the list are made, so that both work under this spelling of
            // the home.
            qputenv("HOME", QByteArray::fromStdString(written));
            AppsModel model;
            fixture.configure(model);
            model.load();
            QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
            LeftoverList list(model, QString());
            list.toggle("org.gone.Painter");
            QStringList paths;
            for (auto* line : list.findChildren<TextLine*>()) {
                if (line->isVisibleTo(&list) && line->text().contains("org.gone.Painter")) paths << line->text();
            }
            // Without this count, an empty list of paths would pass the loop below unchecked.
            QCOMPARE(paths.size(), 3);
            for (const QString& path : paths) QVERIFY2(path.startsWith("~/Library/"), qPrintable(path));
        }
        // HOME belongs to the whole process, so the value saved above is put back for the tests
        // that follow.
        qputenv("HOME", home);
    }

    void movesOneCardToTheTrashAfterItsQuestion() {
        List list;
        // A copy and not a reference, because the group leaves the model while its items are still
        // needed for the checks at the end.
        const auto painter = list.group("org.gone.Painter");
        QPushButton* button = list.list->trashButton("org.gone.Painter");
        QVERIFY(button && button->isEnabled());

        // A refusal comes first: the question is asked once and nothing starts. The same button
        // must then still work for the second click.
        list.asker.agree(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(list.asker.asked.size(), std::size_t(1));
        QVERIFY(!list.model.isRemoving());

        list.asker.agree();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(list.asker.asked.back(), LeftoverList::alert(painter));
        // The click returns while the removal is still running, so this state can be seen before
        // the wait below.
        QVERIFY(list.model.isRemoving());
        QVERIFY(!list.list->trashButton("io.old.Tool")->isEnabled()); // every card waits for the removal
        QTRY_VERIFY_WITH_TIMEOUT(!list.model.isRemoving() && !list.model.isLoading(), 20000);
        for (const auto& item : painter.items) QVERIFY(!fs::exists(item.item.url));
        // The other group's file must still be on disk, which shows that the removal kept to the
        // one card.
        QVERIFY(fs::exists(list.group("io.old.Tool").items.front().item.url));
        QCOMPARE(list.model.leftovers().size(), std::size_t(1));
        // The card goes with its group, so asking for its button now gives null and not a disabled
        // button.
        QVERIFY(!list.list->trashButton("org.gone.Painter"));
    }
};

// Creates the application object and runs the slots. The generated moc code is included below
// because the test class lives in this source and not in a header.
QTEST_MAIN(LeftoverListTests)
#include "LeftoverListTests.moc"
