/*
 * Checks how an assistant's reply becomes styled runs and how each kind of entry is drawn. The
 * table test passes reply text to EntryView::markdown and compares the runs, written out by
 * shown(), with an expected string, so it needs no widget. The other tests build an EntryView
 * around one entry, on a single AppState that lives from initTestCase to cleanupTestCase. Link
 * clicks end in a replaced opener that only records the address, which lets a test see what would
 * have opened.
 */
#include "Zelvane/Assistant/EntryView.h"
#include "Zelvane/Assistant/ReplyText.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/UI/WrappingText.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ViewShots.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using Kind = Assistant::Entry::Kind;

namespace {

// The runs as the reader sees them: plain text as it is, a styled run as {flags:text} with
// i emphasis, b strong, c code, s strikethrough and l=ADDRESS for a link that opens.
QString shown(const std::vector<ReplyText::Run>& runs) {
    // Flags are added in the fixed order i, b, c, s, l, and expected strings must keep to it:
    // strong emphasis is {ib:...}, a bold link {bl=...:...}. Runs are not merged, so styled text
    // split in two gives two brace groups, while a split between plain runs does not show.
    QString text;
    for (const auto& run : runs) {
        QString flags;
        if (run.format.fontItalic()) flags += 'i';
        if (run.format.fontWeight() == QFont::Bold) flags += 'b';
        if (run.format.fontFixedPitch()) flags += 'c';
        if (run.format.fontStrikeOut()) flags += 's';
        if (run.format.isAnchor()) flags += "l=" + run.format.anchorHref();
        text += flags.isEmpty() ? run.text : "{" + flags + ":" + run.text + "}";
    }
    return text;
}

Assistant::Entry entry(Kind kind, const QString& text) { return {QUuid::createUuid(), kind, text, std::nullopt}; }

// Where the text first shows in a reply, in its viewport's coordinates.
QPoint pointOf(ReplyText& reply, const QString& text) {
    // The middle of the match is used because its ends border on other text. "the site" at 5 to 13
    // gives position 9, well inside the link. The text must occur in the document, since a failed
    // find returns a null cursor.
    const QTextCursor found = reply.document()->find(text);
    QTextCursor middle(reply.document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    return reply.cursorRect(middle).center();
}

} // namespace

class EntryViewTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    // Built on the environment's home, so it is declared after it and goes before it.
    std::unique_ptr<AppState> state;
    std::vector<QUrl> opened;

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
        state = std::make_unique<AppState>(quietMachine(environment.home()));
        // opener() hands out a reference, so this replaces the function itself instead of setting
        // something on one reply. The lambda keeps this, which stays valid while the tests run.
        ReplyText::opener() = [this](const QUrl& url) { opened.push_back(url); };
    }
    void cleanupTestCase() { state.reset(); }

    // Inline markers are consumed and become formats, while block syntax (headings, list dashes,
    // tables, fences) must come back as typed.
    void markdown_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("heading, list, bold and code on two lines")
            << "## Usage\n- **Caches** take `12 GB`" << "## Usage\n- {b:Caches} take {c:12 GB}";
        QTest::newRow("a table stays a table")
            << "| Name | Size |\n|---|---|\n| **a** | 1 |" << "| Name | Size |\n|---|---|\n| {b:a} | 1 |";
        QTest::newRow("emphasis both ways") << "*one* and _two_" << "{i:one} and {i:two}";
        // Nesting splits runs: the inner emphasis cuts the strong text in three, and only the
        // middle run carries both flags.
        QTest::newRow("strong with emphasis inside") << "**big *and* more**" << "{b:big }{ib:and}{b: more}";
        QTest::newRow("three stars") << "***all***" << "{ib:all}";
        QTest::newRow("unbalanced markers") << "**open and *half" << "**open and *half";
        QTest::newRow("a lone star between spaces") << "2 * 3 = 6" << "2 * 3 = 6";
        QTest::newRow("underscores inside a word") << "snake_case_name" << "snake_case_name";
        QTest::newRow("strikethrough") << "~~gone~~ and ~this~" << "{s:gone} and {s:this}";
        // One or two tildes strike text out, as the row above shows, but three do not.
        QTest::newRow("three tildes are text") << "~~~x~~~" << "~~~x~~~";
        QTest::newRow("code keeps markers") << "`**not bold**`" << "{c:**not bold**}";
        // A double backtick as delimiter lets a single one stand inside, and the one space at each
        // end is dropped.
        QTest::newRow("code with a backtick inside") << "`` a ` b ``" << "{c:a ` b}";
        QTest::newRow("an open backtick") << "`open" << "`open";
        QTest::newRow("a fence stays a fence") << "```sh\nrm -rf x\n```" << "```sh\nrm -rf x\n```";
        QTest::newRow("an HTML tag is text") << "<b>bold</b> <script>x</script>" << "<b>bold</b> <script>x</script>";
        QTest::newRow("escaped markers") << "\\*not\\* \\`x\\`" << "*not* `x`";
        // Named and numeric entities are decoded, &#65; to A, but an unknown name stays as typed.
        QTest::newRow("entities") << "AT&amp;T &lt;tag&gt; &#65; &bogus;" << "AT&T <tag> A &bogus;";
        QTest::newRow("a web link") << "see [the site](https://example.com/a?b=1) now"
                                    << "see {l=https://example.com/a?b=1:the site} now";
        QTest::newRow("a link with a title and bold text") << "[**docs**](http://x.org \"Docs\")" << "{bl=http://x.org:docs}";
        QTest::newRow("an autolink") << "<https://a.org/x>" << "{l=https://a.org/x:https://a.org/x}";
        // An address that may not open leaves just the link's text, with no l flag and so nothing
        // to click.
        QTest::newRow("a file link is inert") << "[passwd](file:///etc/passwd)" << "passwd";
        // The address has brackets of its own; they must be matched, or a stray ")" would follow
        // "run".
        QTest::newRow("a script link is inert") << "[run](javascript:alert(1))" << "run";
        QTest::newRow("an autolink to a file is inert") << "<file:///etc/passwd>" << "file:///etc/passwd";
        QTest::newRow("brackets without a link") << "[not a link] and [x](" << "[not a link] and [x](";
        QTest::newRow("spaces and line breaks as typed") << "a  b\n\n   c\t d  \n" << "a  b\n\n   c\t d  \n";
        QTest::newRow("empty") << "" << "";
    }
    void markdown() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        QCOMPARE(shown(EntryView::markdown(reply)), expected);
    }

    void replyIsSelectablePlainTextWhoseWebLinksOpen() {
        const QString text = "Open [the site](https://example.com/x) or [passwd](file:///etc/passwd).\n<b>kept</b>";
        EntryView view(*state, entry(Kind::assistant, text));
        QVERIFY(view.hasHeightForWidth());
        view.resize(320, view.heightForWidth(320));
        view.show();
        // The clicks below are aimed at text positions, so the window must be up and laid out
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ReplyText* reply = view.reply();
        QVERIFY(reply);
        QCOMPARE(reply->toPlainText(), QString("Open the site or passwd.\n<b>kept</b>"));
        QVERIFY(reply->isReadOnly());
        QVERIFY(reply->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QCOMPARE(reply->document()->blockCount(), 2);
        // As tall as its two lines, no more and no less.
        QCOMPARE(reply->height(), reply->heightForWidth(reply->width()));
        // A lower bound as well, because the comparison above would also hold if heightForWidth
        // itself were too small.
        QVERIFY(reply->height() >= 2 * QFontMetrics(reply->document()->defaultFont()).height());

        opened.clear();
        // The inert link comes first, while the list is empty. Comparing the whole list after the
        // second click then shows that the web link opened, and opened once.
        QTest::mouseClick(reply->viewport(), Qt::LeftButton, {}, pointOf(*reply, "passwd"));
        QVERIFY(opened.empty());
        QTest::mouseClick(reply->viewport(), Qt::LeftButton, {}, pointOf(*reply, "the site"));
        QCOMPARE(opened, std::vector<QUrl>{QUrl("https://example.com/x")});
        QVERIFY(!ReplyText::opensOnClick(QUrl("file:///etc/passwd")));
        // A web scheme alone is not enough: this address has no host. The next line shows that the
        // scheme's case does not matter.
        QVERIFY(!ReplyText::opensOnClick(QUrl("HTTPS:")));
        QVERIFY(ReplyText::opensOnClick(QUrl("HTTP://example.com")));
    }

    void eachKindDrawsItsOwnWay() {
        // A short question hugs its text at the trailing edge; a long one wraps inside the row.
        EntryView shortQuestion(*state, entry(Kind::user, "Why?"));
        shortQuestion.resize(300, 100);
        shortQuestion.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shortQuestion));
        auto* bubble = shortQuestion.findChild<WrappingText*>()->parentWidget();
        // QRect::right() is left + width - 1, so a bubble flush with the edge of a 300 wide row
        // ends at 299.
        QCOMPARE(bubble->geometry().right(), shortQuestion.width() - 1);
        QVERIFY(bubble->width() < 80);

        // 190 characters without a space, so wrapping has to break inside the path to stay within
        // 300.
        const QString path = "/home/al/" + QString("very-long-folder-name/").repeated(8) + "x.bin";
        EntryView longQuestion(*state, entry(Kind::user, "What is " + path + " and is it safe to delete?"));
        longQuestion.resize(300, longQuestion.heightForWidth(300));
        longQuestion.show();
        QVERIFY(QTest::qWaitForWindowExposed(&longQuestion));
        auto* wrapped = longQuestion.findChild<WrappingText*>();
        QVERIFY(wrapped->parentWidget()->geometry().right() == 299);
        QVERIFY(wrapped->parentWidget()->width() <= 300);
        QVERIFY(wrapped->lineCount(wrapped->width()) >= 3);
        QVERIFY(wrapped->height() >= wrapped->heightForWidth(wrapped->width()));
        QCOMPARE(wrapped->text(), "What is " + path + " and is it safe to delete?");

        EntryView activity(*state, entry(Kind::activity, "Listed " + path));
        activity.resize(300, 40);
        activity.show();
        auto* line = activity.findChild<TextLine*>();
        QVERIFY(line->shownText().startsWith("Listed /home"));
        QVERIFY(line->shownText().endsWith("x.bin"));
        // U+2026 is the ellipsis. With both ends checked above, the cut must lie in the middle,
        // which keeps the file name readable.
        QVERIFY(line->shownText().contains(QChar(0x2026)));

        // Unlike in a reply, nothing is decoded here: the tags and &amp; show exactly as they
        // came.
        EntryView error(*state, entry(Kind::error, "<i>Not</i> &amp; allowed"));
        auto* text = error.findChild<WrappingText*>();
        QCOMPARE(text->text(), QString("<i>Not</i> &amp; allowed"));
        QCOMPARE(text->colour(), Theme::orange());
        QVERIFY(!error.reply() && !error.card());

        QVERIFY(keepShot(longQuestion, {300, longQuestion.height()}, "entry-long-question.png"));
    }
};

// Supplies a main() with a QApplication, which widgets need. The .moc is included below because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(EntryViewTests)
#include "EntryViewTests.moc"
