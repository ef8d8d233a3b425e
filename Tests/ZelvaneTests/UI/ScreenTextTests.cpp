// Names on screen read as they are spelled: an "&" in a name is shown, never taken for the mark
// of a keyboard mnemonic, and a character that would hide in a name (a newline, a right-to-left
// override) is shown visibly, so no two names read alike in a row, a crumb, a header or the
// collector.
#include "Zelvane/Report/CollectedItemList.h"
#include "Zelvane/Report/CollectedItemRow.h"
#include "Zelvane/Report/FileListView.h"
#include "Zelvane/Report/NavigationBar.h"
#include "Zelvane/Report/SidebarView.h"
#include "Zelvane/Start/SourceRow.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/NodeMenu.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/ScriptedAsker.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// What a menu or a button shows for a title: "&&" is one "&", a lone "&" vanishes and marks
// the next letter.
QString shown(const QString& title) {
    // Walks the title once. An "&" with something after it is dropped and the next character is
    // taken as it is, so "R&&D" gives "R&D" while an undoubled "R&D" gives "RD".
    QString text;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // The bounds check keeps an "&" that ends the title, since it has no character to mark.
        // The skipped-to character is not examined again, so "&&&&" gives "&&" and not "&".
        if (title[i] == '&' && i + 1 < title.size()) ++i;
        text += title[i];
    }
    return text;
}

// Returns the titles as stored, with "&" still doubled, so a caller has to pass them through
// shown() to get what a user reads.
QStringList titles(const QMenu& menu) {
    QStringList list;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator()) list.append(action->text());
    return list;
}

// Whether a text could read as another: it holds a character that is not seen (a control, a
// format character such as a bidirectional override, a line or paragraph separator).
bool hidesCharacters(const QString& text) {
    // Whole code points are needed here: a tag character such as U+E0001 takes two UTF-16 units in
    // a QString, and each unit alone would be classed as a surrogate, not as a format character.
    const QList<uint> characters = text.toUcs4();
    return std::any_of(characters.begin(), characters.end(), [](uint c) {
        const auto category = QChar::category(char32_t(c));
        // Space separators are left out on purpose of the check, so a no-break space or a hair
        // space does not count as hidden.
        return category == QChar::Other_Control || category == QChar::Other_Format ||
               category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
    });
}

// Reads column 0 of the top-level rows in model order, through the same role a view uses to draw
// its text.
QStringList displayed(const QAbstractItemModel& model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts.append(model.index(row, 0).data(Qt::DisplayRole).toString());
    return texts;
}

// Used both as a folder name and, with ".txt" added, as a file name, so rendered rows can be
// checked for each kind.
const QString newline = QStringLiteral("line1\nline2");
const QString overridden = QString::fromUtf8("evil\u202Etxt.exe"); // reads "evilexe.txt" when shown raw
// Shown raw, the letters after the override run backwards, so this would read "evilfold".
const QString overriddenFolder = QString::fromUtf8("evil\u202Edlof");

} // namespace

// The one ScannedHome is shared by the slots, and each slot that reads it calls scan() first to
// lay out the tree it needs. None relies on files written by another slot.
class ScreenTextTests : public QObject {
    Q_OBJECT
    ScannedHome world;

private slots:
    // Qt Test runs this once before the first test, so the theme and fonts are in place before any
    // row, bar or menu is built.
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }

    void literalDoublesEveryAmpersand() {
        // Pairs already present are doubled too: the three "&" of "&&x&" become six. Leaving a
        // pair alone would show two characters of a name as one.
        QCOMPARE(ScreenText::literal("R&D"), QString("R&&D"));
        QCOMPARE(ScreenText::literal("&&x&"), QString("&&&&x&&"));
        QCOMPARE(ScreenText::literal("plain"), QString("plain"));
        // Ties the two functions together: what literal() writes, shown() must read back
        // unchanged, including a doubled and a trailing "&".
        QCOMPARE(shown(ScreenText::literal("a & b && c&")), QString("a & b && c&"));
    }

    // The input column holds bytes, not a QString, because several rows are not valid UTF-8 and
    // would lose their bad bytes on conversion.
    void namesShowWhatWouldHide_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* tag, QByteArray bytes, const char* expected) {
            QTest::newRow(tag) << bytes << QString::fromUtf8(expected);
        };
        row("plain", "notes.txt", "notes.txt");
        row("accents and other scripts", "caf\xc3\xa9 \xd7\x90\xd7\x91 \xf0\x9f\x90\xa2", "caf\u00e9 \u05d0\u05d1 \U0001F422");
        // C0 controls become their control pictures, at U+2400 plus the code: newline 0x0A gives
        // U+240A and tab 0x09 gives U+2409.
        row("newline and tab", "line1\nline2\tx", "line1\u240aline2\u2409x");
        // The explicit length of 5 is needed because a QByteArray made from a plain C string stops
        // at the first NUL and would hold just "a". Delete, 0x7F, has its picture at U+2421,
        // outside the run of the others.
        row("nul, escape and delete", QByteArray("a\0b\x1b\x7f", 5), "a\u2400b\u241b\u2421");
        // The bytes C2 9B are the UTF-8 form of U+009B. It is written as a code point in angle
        // brackets, unlike the C0 controls, which get a picture.
        row("C1 control", "csi\xc2\x9bx", "csi\u27e8U+009B\u27e9x");
        row("right-to-left override", "evil\xe2\x80\xaetxt.exe", "evil\u27e8U+202E\u27e9txt.exe");
        row("arabic letter mark and isolates", "\xd8\x9c\xe2\x81\xa6\xe2\x81\xa9", "\u27e8U+061C\u27e9\u27e8U+2066\u27e9\u27e8U+2069\u27e9");
        row("directional marks", "\xe2\x80\x8e\xe2\x80\x8f", "\u27e8U+200E\u27e9\u27e8U+200F\u27e9");
        // The literal is split because a hex escape takes every hex digit that follows, so an
        // adjoining "b" would become part of the last byte.
        row("line separator", "a\xe2\x80\xa8" "b", "a\u27e8U+2028\u27e9b");
        // A real U+240A in a name is escaped itself. Were it left as it is, this name would show
        // the same text as the one with a newline.
        row("a picture spelled out", "line1\xe2\x90\x8aline2", "line1\u27e8U+240A\u27e9line2");
        // Escaping the opening bracket U+27E8 is enough to tell a spelled-out escape from a real
        // one, so the closing bracket stays as typed.
        row("an escape spelled out", "a\xe2\x9f\xa8U+202E\xe2\x9f\xa9", "a\u27e8U+27E8\u27e9U+202E\u27e9");
        // An undecodable byte is shown as two hex digits without "U+", which keeps byte FF apart
        // from the code point U+00FF.
        row("not UTF-8: each byte as its value", "bad\xff\xfe", "bad\u27e8FF\u27e9\u27e8FE\u27e9");
        row("Latin-1 letters", "caf\xe9\xff", "caf\u27e8E9\u27e9\u27e8FF\u27e9");
        // E2 82 begins a three-byte sequence that never ends, so each byte is shown by itself
        // instead of one mark standing for the pair.
        row("a sequence cut short", "euro\xe2\x82", "euro\u27e8E2\u27e9\u27e882\u27e9");
        // ED A0 80 would decode to the surrogate U+D800, which UTF-8 forbids, so all three bytes
        // count as invalid.
        row("a surrogate in UTF-8", "s\xed\xa0\x80", "s\u27e8ED\u27e9\u27e8A0\u27e9\u27e880\u27e9");
        // U+FFFD is valid text here and stays. A failed decode therefore has to be told from a
        // genuine replacement character by the bytes, not by finding U+FFFD in the result.
        row("a replacement character the name really holds", "sub\xef\xbf\xbd", "sub\ufffd");
        row("zero-width space, joiner and word joiner", "a\xe2\x80\x8b" "b\xe2\x80\x8d" "c\xe2\x81\xa0" "d",
            "a\u27e8U+200B\u27e9b\u27e8U+200D\u27e9c\u27e8U+2060\u27e9d");
        row("byte-order mark and soft hyphen", "\xef\xbb\xbf" "a\xc2\xad" "b", "\u27e8U+FEFF\u27e9a\u27e8U+00AD\u27e9b");
        // U+E0000 is unassigned, not a format character, so hidesCharacters() would let it pass.
        // The exact expected text is what proves that it is escaped.
        row("tags", "flag\xf3\xa0\x80\x81\xf3\xa0\x81\xbf\xf3\xa0\x80\x80",
            "flag\u27e8U+E0001\u27e9\u27e8U+E007F\u27e9\u27e8U+E0000\u27e9");
        row("paragraph separator", "a\xe2\x80\xa9" "b", "a\u27e8U+2029\u27e9b");
        // These sit next to escaped ranges: U+00A0 follows the C1 controls, U+202F follows the
        // override U+202E, U+200A precedes the zero-width space and U+061B precedes U+061C. A
        // range one too wide would fail here.
        row("ordinary characters beside them stay", "\xc2\xa0\xe2\x80\xaf\xe2\x80\x8a\xd8\x9b",
            "\u00a0\u202f\u200a\u061b");
    }

    void namesShowWhatWouldHide() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // Built from pointer and size so that the NUL inside one of the rows does not end the name
        // early.
        const std::string_view raw(bytes.constData(), std::size_t(bytes.size()));
        QCOMPARE(ScreenText::name(raw), expected);
        // A path must render its last part exactly as name() does and leave the slashes and plain
        // folders before it untouched.
        QCOMPARE(ScreenText::path("/home/al/" + std::string(raw)), "/home/al/" + expected);
        QVERIFY(!hidesCharacters(ScreenText::name(raw)));
    }

    // Each pair differs only in what would not be seen, or in a character that stands for it:
    // shown, every one is seen and no two are the same text.
    void namesThatDifferNeverReadAlike() {
        // Holds a raw character beside its spelled-out form, such as byte E9 beside the typed text
        // "⟨E9⟩", and the same two bad bytes in either order. A rendering that dropped, merged or
        // failed to escape one of them would make two entries equal.
        const std::string names[] = {"line1line2.txt", "line1\nline2.txt", "line1\xe2\x90\x8aline2.txt",
                                     "line1\xe2\x80\xa8line2.txt", "evilexe.txt", "evil\xe2\x80\xaetxt.exe",
                                     "evil\xe2\x9f\xa8U+202E\xe2\x9f\xa9txt.exe", "a\xc2\x85" "b", "ab",
                                     "sub\xe9", "sub\xe8", "sub\xef\xbf\xbd", "sub\xe2\x9f\xa8" "E9\xe2\x9f\xa9",
                                     "caf\xe9\xff", "caf\xff\xe9", "a\xe2\x80\x8b" "b", "a\xe2\x81\xa0" "b",
                                     "a\xc2\xad" "b", "a\xf3\xa0\x80\x81" "b", "a\xe2\x80\xa9" "b"};
        QSet<QString> read;
        for (const auto& name : names) {
            const QString text = ScreenText::name(name);
            QVERIFY2(!hidesCharacters(text), qPrintable(text));
            read.insert(text);
        }
        // The set keeps equal texts once, so any two names that render alike leave it smaller than
        // the array.
        QCOMPARE(read.size(), qsizetype(std::size(names)));
    }

    // A folder of look-alikes scanned into the window: the sidebar's rows, the crumbs and the
    // header of a folder, and the collector's rows each tell them apart.
    void namesWithHiddenCharactersReadApartInTheWindow() {
        // The writes are chained with &&, so the first one that fails makes the callback return
        // false.
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/line1line2.txt", 40000) && writeFile(home + "/" + newline + ".txt", 50000) &&
                   writeFile(home + "/evilexe.txt", 60000) && writeFile(home + "/" + overridden, 70000) &&
                   writeFile(home + "/" + newline + "/inner/a", 4000) &&
                   writeFile(home + "/" + overriddenFolder + "/inner/b", 4000);
        }));
        AppState& state = *world.state;
        const QString nl = QString::fromUtf8("line1\u240Aline2");
        const QString rlo = QString::fromUtf8("evil\u27E8U+202E\u27E9txt.exe");
        const QString rloFolder = QString::fromUtf8("evil\u27E8U+202E\u27E9dlof");

        FileListView list(state);
        const QStringList rows = displayed(*list.model());
        for (const QString& expected : QStringList{"line1line2.txt", nl + ".txt", "evilexe.txt", rlo, nl, rloFolder})
            QVERIFY2(rows.contains(expected), qPrintable(rows.join(" | ")));
        for (const QString& text : rows) QVERIFY2(!hidesCharacters(text), qPrintable(text));

        // Pairs the raw name, which finds the node, with the rendered name, which the window
        // should show.
        for (const auto& [folder, expected] : {std::pair{newline, nl}, std::pair{overriddenFolder, rloFolder}}) {
            const FileNode::Ptr inner = world.node(folder + "/inner");
            QVERIFY(inner);
            // Going one level below the odd folder puts its name in the middle of the crumbs, with
            // "inner" after it.
            state.navigate(inner);
            NavigationBar bar(state);
            QStringList crumbs;
            for (const QPushButton* button : bar.crumbButtons()) crumbs.append(shown(button->text()));
            // The first crumb belongs to the scanned source, whose name is not under test here, so
            // it is skipped.
            QCOMPARE(crumbs.mid(1), (QStringList{expected, "inner"}));
            // Moves up to the odd folder itself, because the header describes the folder navigated
            // to. The parent link is weak and has to be locked to get a usable pointer.
            state.navigate(inner->parent.lock());
            QCOMPARE(SidebarView::header(state).title, expected);
            QVERIFY(SidebarView::header(state).caption.endsWith("/" + expected));
        }

        state.navigate(world.session->root());
        // Nodes are looked up by their raw names; the rendered form appears only in what the
        // collector displays.
        for (const QString& name : QStringList{"line1line2.txt", newline + ".txt", "evilexe.txt", overridden})
            state.collect(world.node(name));
        CollectedItemModel collected(state);
        const QStringList items = displayed(collected);
        // Compared as sets, so the order in which the collector lists its items does not matter.
        QCOMPARE(QSet<QString>(items.begin(), items.end()), (QSet<QString>{"line1line2.txt", QString(nl + ".txt"), "evilexe.txt", rlo}));
        // The accessible text is checked as well, since a screen reader gets that instead of the
        // drawn row.
        for (const CollectedItemRow& row : collected.rows()) QVERIFY2(!hidesCharacters(row.accessibleText()), qPrintable(row.accessibleText()));
    }

    // Folders whose names differ only in bytes that are not UTF-8, or in a character that shows as
    // nothing, scanned into the window: the sidebar's rows, a folder's header and crumbs, and the
    // collector tell every one apart.
    void namesThatAreNotTextReadApartInTheWindow() {
        // These stay byte strings throughout, because a QString cannot hold a lone E9 or FF.
        // Decoded loosely, "sub\xE9" and "sub\xE8" would both end in U+FFFD and become one text.
        const std::string names[] = {"sub\xE9", "sub\xE8", "caf\xE9\xFF", "zero\xE2\x80\x8Bwidth", "zerowidth",
                                     "tagged\xF3\xA0\x80\x81", "tagged"};
        QVERIFY(world.scan([&](const QString& home) {
            const std::string base = QFile::encodeName(home).toStdString();
            for (const auto& name : names) {
                const std::string folder = base + "/" + name;
                // The folders are made with POSIX calls, which take the name's bytes as they are;
                // a QString path could not carry them to the file system.
                if (::mkdir(folder.c_str(), 0755) != 0) return false;
                const int fd = ::open((folder + "/inner.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) return false;
                const std::string bytes(40000, 'x');
                const bool whole = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
                // close() comes first in the condition, so the descriptor is released even after a
                // short write, and a failing close counts as a failure too.
                if (::close(fd) != 0 || !whole) return false;
            }
            return true;
        }));
        AppState& state = *world.state;
        const QStringList expected{QString::fromUtf8("sub\u27E8E9\u27E9"),
                                   QString::fromUtf8("sub\u27E8E8\u27E9"),
                                   QString::fromUtf8("caf\u27E8E9\u27E9\u27E8FF\u27E9"),
                                   QString::fromUtf8("zero\u27E8U+200B\u27E9width"),
                                   "zerowidth",
                                   QString::fromUtf8("tagged\u27E8U+E0001\u27E9"),
                                   "tagged"};

        FileListView list(state);
        const QStringList rows = displayed(*list.model());
        // Equality, not containment: the root must list exactly these folders, and two that
        // rendered alike would leave the set one short.
        QCOMPARE(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(expected.begin(), expected.end()));
        for (const QString& text : rows) QVERIFY2(!hidesCharacters(text), qPrintable(text));

        const std::string base = QFile::encodeName(world.home).toStdString();
        // The lookup path is built from encoded bytes, the same way the folder was created, so the
        // node is found by its real name and not by its rendering.
        const FileNode::Ptr latin1 = world.session->root()->node(base + "/caf\xE9\xFF");
        QVERIFY(latin1);
        state.navigate(latin1);
        QCOMPARE(SidebarView::header(state).title, expected[2]);
        QVERIFY(SidebarView::header(state).caption.endsWith("/" + expected[2]));
        NavigationBar bar(state);
        // The last crumb is the folder navigated to; the earlier ones lead down to it from the
        // source.
        QCOMPARE(shown(bar.crumbButtons().back()->text()), expected[2]);

        state.navigate(world.session->root());
        for (const char* name : {"sub\xE9", "sub\xE8"}) state.collect(world.session->root()->node(base + "/" + name));
        CollectedItemModel collected(state);
        const QStringList items = displayed(collected);
        // Both expected texts must be there, so a collector that showed the two bad bytes alike
        // would yield one entry and fail.
        QCOMPARE(QSet<QString>(items.begin(), items.end()), (QSet<QString>{expected[0], expected[1]}));
    }

    // A source whose own name holds a newline heads its crumbs with the name as it reads.
    void aSourceNamedWithANewlineReadsAsItIs() {
        QVERIFY(world.scan([](const QString& home) { return writeFile(home + "/" + newline + "/a.txt", 4000); }));
        AppState& state = *world.state;
        // The folder is opened as a source of its own, so its name becomes the session's name
        // instead of a row within another scan.
        state.scanFolder(world.home + "/" + newline);
        ScanSession* source = state.active();
        QVERIFY(source);
        // The scan finishes while the event loop runs, so this keeps processing events until the
        // root is there, for up to 30 seconds. Reading the root or the crumbs earlier could find
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!source->isScanning() && source->root(), 30000);
        // The session's name is already the readable form, and the first crumb below has to agree
        // with it.
        QCOMPARE(source->name(), QString::fromUtf8("line1\u240Aline2"));
        NavigationBar bar(state);
        QVERIFY(!bar.crumbButtons().isEmpty());
        QCOMPARE(shown(bar.crumbButtons().front()->text()), QString::fromUtf8("line1\u240Aline2"));
    }

    // A safety reason that quotes a folder's name shows the name as it reads everywhere else.
    void aReasonQuotesANameAsItReads() {
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/projects/" + newline + "/node_modules/lib/index.js", 4000);
        }));
        // Has to exist before inspectSafety() is called: nothing passes it along, yet it records
        // the question that call raises, which is then read from asked.
        ScriptedAsker asker;
        world.state->collecting().inspectSafety(world.node("projects/" + newline + "/node_modules"));
        QCOMPARE(asker.asked.size(), std::size_t(1));
        const QString text = asker.asked.front().text;
        // The reason names the folder that holds node_modules, so the newline in that folder's
        // name must come out as its picture inside the quotes.
        QVERIFY2(text.contains(QString::fromUtf8("Dependencies of \u201Cline1\u240Aline2\u201D")), qPrintable(text));
    }

    // The first column picks which menu or bar the test builds; the second is a title as the user
    // reads it, with a single "&".
    void namesWithAnAmpersandReadAsSpelledOnEveryMenuAndButton_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("expected");
        QTest::newRow("node menu") << "node menu" << QString::fromUtf8("Expand \u201CR&D\u201D");
        QTest::newRow("source row menu") << "source row menu" << QString::fromUtf8("Close \u201CR&D\u201D");
        QTest::newRow("breadcrumb") << "breadcrumb" << QString("R&D");
        QTest::newRow("collected row menu") << "collected row menu"
                                            << QString::fromUtf8("Remove \u201CR&D\u201D from Collector");
    }

    void namesWithAnAmpersandReadAsSpelledOnEveryMenuAndButton() {
        QFETCH(QString, place);
        QFETCH(QString, expected);
        // A source whose own name has the "&", holding a folder of the same name.
        QVERIFY(world.scan([](const QString& home) { return writeFile(home + "/R&D/R&D/plan.txt", 4000); }));
        AppState& state = *world.state;
        // Opening the outer "R&D" as a source lets one tree serve all four rows: the source row
        // needs a source of that name, the others a folder.
        state.scanFolder(world.home + "/R&D");
        ScanSession* source = state.active();
        QVERIFY(source);
        QTRY_VERIFY_WITH_TIMEOUT(!source->isScanning() && source->root(), 30000);
        const FileNode::Ptr inner = source->root()->children.front();
        // The node keeps the raw name. Doubling the "&" belongs to the titles built from it.
        QCOMPARE(inner->name, std::string("R&D"));

        QStringList texts;
        QWidget host;
        if (place == "node menu") {
            // The unique_ptr is declared after host and so is destroyed first. If host is the
            // menu's parent, the menu has left its children by the time host goes, and it is not
            // deleted twice.
            std::unique_ptr<QMenu> menu(NodeMenu::menu(state, inner, &host));
            texts = titles(*menu);
        } else if (place == "source row menu") {
            SourceRow row(state, *source);
            std::unique_ptr<QMenu> menu(row.buildMenu());
            texts = titles(*menu);
        } else if (place == "breadcrumb") {
            state.navigate(inner);
            NavigationBar bar(state);
            for (const QPushButton* button : bar.crumbButtons()) texts.append(button->text());
        } else {
            CollectedItemRow row(state, inner);
            std::unique_ptr<QMenu> menu(row.menu(&host));
            texts = titles(*menu);
        }
        QStringList read;
        for (const QString& text : texts) {
            read.append(shown(text));
            // Checked on every title, not just the expected one. An undoubled "R&D" would yield
            // the shortcut Alt+D here, while "R&&D" yields none.
            QVERIFY2(QKeySequence::mnemonic(text).isEmpty(), qPrintable(text));
        }
        // A menu holds other actions too, so the expected title only has to be among those read.
        QVERIFY2(read.contains(expected), qPrintable(read.join(" | ")));
    }
};

QTEST_MAIN(ScreenTextTests)
#include "ScreenTextTests.moc"
