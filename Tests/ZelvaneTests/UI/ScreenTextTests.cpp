// Names on menus and buttons read as they are spelled: an "&" in a name is shown, never taken
// for the mark of a keyboard mnemonic, wherever a name becomes an entry's or a button's title.
#include "Zelvane/Report/CollectedItemRow.h"
#include "Zelvane/Report/NavigationBar.h"
#include "Zelvane/Start/SourceRow.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/NodeMenu.h"
#include "Fixtures/ScannedHome.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// What a menu or a button shows for a title: "&&" is one "&", a lone "&" vanishes and marks
// the next letter.
QString shown(const QString& title) {
    QString text;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == '&' && i + 1 < title.size()) ++i;
        text += title[i];
    }
    return text;
}

QStringList titles(const QMenu& menu) {
    QStringList list;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator()) list.append(action->text());
    return list;
}

} // namespace

class ScreenTextTests : public QObject {
    Q_OBJECT
    ScannedHome world;

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }

    void literalDoublesEveryAmpersand() {
        QCOMPARE(ScreenText::literal("R&D"), QString("R&&D"));
        QCOMPARE(ScreenText::literal("&&x&"), QString("&&&&x&&"));
        QCOMPARE(ScreenText::literal("plain"), QString("plain"));
        QCOMPARE(shown(ScreenText::literal("a & b && c&")), QString("a & b && c&"));
    }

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
        state.scanFolder(world.home + "/R&D");
        ScanSession* source = state.active();
        QVERIFY(source);
        QTRY_VERIFY_WITH_TIMEOUT(!source->isScanning() && source->root(), 30000);
        const FileNode::Ptr inner = source->root()->children.front();
        QCOMPARE(inner->name, std::string("R&D"));

        QStringList texts;
        QWidget host;
        if (place == "node menu") {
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
            QVERIFY2(QKeySequence::mnemonic(text).isEmpty(), qPrintable(text));
        }
        QVERIFY2(read.contains(expected), qPrintable(read.join(" | ")));
    }
};

QTEST_MAIN(ScreenTextTests)
#include "ScreenTextTests.moc"
