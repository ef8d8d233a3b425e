/*
 * Drives the asker's modal dialogs from within their own event loops, and checks both what they
 * show and what the calls return. confirm, chooseFolder and chooseSavePath wait until their dialog
 * closes, so a KeyOnAlert or an OnNextDialog must be in place before the call. It acts while the
 * call is waiting, and afterwards the test checks that it really met a dialog. The alert tests
 * cover keys, texts and button roles; the file dialog tests cover the starting folder, the
 * accepted path and the empty result of a cancel.
 */
#include "Zelvane/UI/DialogAsker.h"

#include "Fixtures/KeyOnAlert.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace zelvane;
using zelvane::fixtures::KeyOnAlert;

namespace {

// Runs `look` on the next modal dialog of type T once it is up, then lets `answer` close it.
template <typename T>
class OnNextDialog {
public:
    // The timer belongs to the application and holds its own share of the seen flag, so it never
    // reaches back into this object. It gives up after about 1000 misses at 10 ms, some ten
    // seconds.
    explicit OnNextDialog(std::function<void(T&)> look) : seen_(std::make_shared<bool>(false)) {
        auto* poll = new QTimer(QApplication::instance());
        poll->setInterval(10);
        auto seen = seen_;
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, tries, look] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                if (++*tries > 1000) poll->deleteLater();
                return;
            }
            // Stopped before look runs, so that a timeout delivered while look processes events
            // cannot run it a second time. The timer is still emitting the signal that led here,
            // hence deleteLater instead of a plain delete.
            poll->stop();
            poll->deleteLater();
            *seen = true;
            look(*dialog);
            // A look that only inspects, or that returns early from a failed check, leaves the
            // dialog open; without this the call under test would wait in its modal loop for ever.
            if (dialog->isVisible()) dialog->reject();
        });
        poll->start();
    }
    // Has to be checked after the call: if no dialog of type T came up, the comparisons inside
    // look never ran and the test would pass without them.
    bool seen() const { return *seen_; }

private:
    std::shared_ptr<bool> seen_;
};

// Types into the dialog's file name field as the user does. QFileDialog::selectFile leaves that
// field as it is while it has the keyboard focus, which it gets as soon as the window system
// activates the dialog, so a name given that way was taken or not by the window system's timing.
void typeFileName(QFileDialog& dialog, const QString& name) {
    // This is the object name of the name field in Qt's own file dialog. A failed check returns
    // from this function only; the look that called it goes on.
    auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(field != nullptr);
    // Selected first so that the keys replace a name already proposed in the field instead of
    // adding to it.
    field->selectAll();
    QTest::keyClicks(field, name);
    QCOMPARE(field->text(), name);
}

// The expected lists have to be written in sorted order too: "Move to Collector" before "OK".
QStringList texts(const QList<QAbstractButton*>& buttons) {
    QStringList all;
    for (QAbstractButton* button : buttons) all << button->text();
    all.sort(); // their order on screen follows the desktop's convention
    return all;
}

} // namespace

class DialogAskerTests : public QObject {
    Q_OBJECT
    fixtures::QtTestEnvironment environment;
    // The tests share this asker and run in the order they are declared, so the save panel opens
    // after a folder was chosen elsewhere and must still start in the home folder.
    DialogAsker asker;

private slots:
    // Every confirmation is this alert: uninstalling, removing leftovers, deleting as
    // administrator, the quit guard and the safety report.
    void onlyTheActionsOwnButtonActs_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focusOn");
        QTest::addColumn<bool>("critical");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Return") << int(Qt::Key_Return) << QString() << false << "Cancel";
        QTest::newRow("Enter") << int(Qt::Key_Enter) << QString() << true << "Cancel";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << QString() << false << "Cancel";
        QTest::newRow("Escape on the action") << int(Qt::Key_Escape) << "Delete Forever" << true << "Cancel";
        QTest::newRow("Return on the action") << int(Qt::Key_Return) << "Delete Forever" << true << "Cancel";
        // An action that is not destructive is held to the same rule: Return cancels even while
        // the action's button has the focus.
        QTest::newRow("Return on the action, not destructive") << int(Qt::Key_Return) << "Delete Forever" << false << "Cancel";
        QTest::newRow("Space on the action") << int(Qt::Key_Space) << "Delete Forever" << true << "Delete Forever";
    }
    void onlyTheActionsOwnButtonActs() {
        QFETCH(int, key);
        QFETCH(QString, focusOn);
        QFETCH(bool, critical);
        QFETCH(QString, chosen);
        KeyOnAlert answer(Qt::Key(key), focusOn);
        // One column sets both the look and the destructive flag, so the critical rows ask exactly
        // as a deletion does.
        const bool acted = asker.confirm({"Delete 2 items as Administrator?", "/a\n/b", "Delete Forever",
                                          critical ? Asker::Look::critical : Asker::Look::question, critical});
        QVERIFY(answer.answer().shown);
        QVERIFY(!answer.answer().leftOpen);
        QCOMPARE(answer.answer().chosen, chosen);
        QCOMPARE(acted, chosen == "Delete Forever");
    }

    void theAlertShowsTheQuestionAsItIs() {
        // The first two questions name no safe button and expect "Cancel", the label used by
        // default. The last case expects "OK" alone, so no button carries an action and its
        // InvalidRole is never compared.
        const struct {
            const char* name;
            Asker::Question question;
            QMessageBox::Icon icon;
            QStringList buttons;
            QMessageBox::ButtonRole actionRole;
        } cases[] = {
            {"quit guard", {"Scanning in progress", "If you quit now, the scan will not be completed.", "Quit Anyway", Asker::Look::warning},
             QMessageBox::Warning, {"Cancel", "Quit Anyway"}, QMessageBox::AcceptRole},
            {"deleting for good", {"Delete 1 item as Administrator?", "/a<b>\n\nThe files", "Delete Forever", Asker::Look::critical, true},
             QMessageBox::Critical, {"Cancel", "Delete Forever"}, QMessageBox::DestructiveRole},
            {"a report that offers an action", {"\u201cx\u201d: Check first", "\u2022 why", "Move to Collector", Asker::Look::information, false, "OK"},
             QMessageBox::Information, {"Move to Collector", "OK"}, QMessageBox::AcceptRole},
            {"a report alone", {"\u201cx\u201d: Don\u2019t delete", "\u2022 why", "", Asker::Look::critical, false, "OK"},
             QMessageBox::Critical, {"OK"}, QMessageBox::InvalidRole},
        };
        for (const auto& c : cases) {
            const Asker::Question& question = c.question;
            OnNextDialog<QMessageBox> look([&](QMessageBox& box) {
                QCOMPARE(box.text(), question.title);
                QCOMPARE(box.informativeText(), question.text);
                QCOMPARE(box.textFormat(), Qt::PlainText); // a name is never read as markup
                QCOMPARE(box.icon(), c.icon);
                QCOMPARE(texts(box.buttons()), c.buttons);
                // In a message box Return goes to the default button and Escape to the escape
                // button, so having the safe one in both places makes both keys back out.
                QCOMPARE(box.defaultButton()->text(), question.safe);
                QCOMPARE(box.escapeButton()->text(), question.safe);
                for (QAbstractButton* button : box.buttons()) {
                    if (button->text() != question.action) continue;
                    QCOMPARE(box.buttonRole(button), c.actionRole);
                    // A focused push button with autoDefault on would take Return for itself. With
                    // it off, Return goes to the default button, which is why the "Return on the
                    // action" rows end in "Cancel".
                    QVERIFY(!qobject_cast<QPushButton*>(button)->autoDefault());
                }
            });
            // The look presses nothing, so OnNextDialog rejects the box after the checks, and
            // confirm has to take that as a no.
            QVERIFY2(!asker.confirm(question), c.name);
            QVERIFY2(look.seen(), c.name);
        }
    }

    void theFolderChooserReturnsOneFolderOrNothing() {
        const QString folder = environment.path("chosen");
        QVERIFY(QDir().mkpath(folder));
        const Asker::FolderQuestion question{"Choose a folder to scan", "Scan"};
        const QString started = QDir::currentPath();
        // With the current folder moved to tmp, a dialog that opened there by default would fail
        // the home folder check below. The scope guard moves it back even when a check returns
        // early.
        QVERIFY(QDir::setCurrent(environment.path("tmp")));
        const auto back = qScopeGuard([&] { QDir::setCurrent(started); });
        {
            OnNextDialog<QFileDialog> choose([&](QFileDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QString("Choose a folder to scan"));
                QCOMPARE(dialog.labelText(QFileDialog::Accept), QString("Scan"));
                QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
                QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
                QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
                // In the home folder, never the one the program was started from.
                QCOMPARE(dialog.directory().absolutePath(), environment.home());
                // Moved to the parent first, so that the bare name typed next means the folder
                // made above.
                dialog.setDirectory(environment.path());
                typeFileName(dialog, "chosen");
                // QFileDialog makes accept protected, while in QDialog it is public. The call is
                // virtual, so the file dialog's own accept still runs and checks the typed name.
                static_cast<QDialog&>(dialog).accept(); // as the accepting button does
            });
            QCOMPARE(asker.chooseFolder(question), std::optional<QString>(folder));
            QVERIFY(choose.seen());
        }
        {
            // Or in the folder the question names.
            OnNextDialog<QFileDialog> cancel([&](QFileDialog& dialog) {
                QCOMPARE(dialog.directory().absolutePath(), folder);
                dialog.reject();
            });
            // A cancel gives no value at all, not an empty path, so callers can tell it from a
            // choice.
            QCOMPARE(asker.chooseFolder({"Choose a folder to scan", "Scan", folder}), std::nullopt);
            QVERIFY(cancel.seen());
        }
    }

    void theSavePanelProposesTheNameAndAddsTheSuffix() {
        const Asker::SaveQuestion question{"Home scan.csv", "Comma-separated values", "csv"};
        const QString started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(environment.path("tmp")));
        const auto back = qScopeGuard([&] { QDir::setCurrent(started); });
        {
            OnNextDialog<QFileDialog> save([&](QFileDialog& dialog) {
                QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
                // The filter is put together from the question's description and suffix:
                // "Comma-separated values" and "csv" give "Comma-separated values (*.csv)".
                QCOMPARE(dialog.nameFilters(), QStringList{"Comma-separated values (*.csv)"});
                QCOMPARE(dialog.defaultSuffix(), QString("csv"));
                // In the home folder, wherever the program was started and whatever was chosen before.
                QCOMPARE(dialog.directory().absolutePath(), environment.home());
                QCOMPARE(dialog.selectedFiles().value(0), environment.home() + "/Home scan.csv");
                dialog.setDirectory(environment.path());
                typeFileName(dialog, "export"); // without its suffix
                static_cast<QDialog&>(dialog).accept(); // as the accepting button does
            });
            // The typed "export" has no suffix, so the default one is added on accepting and the
            // path ends in export.csv.
            QCOMPARE(asker.chooseSavePath(question), std::optional<QString>(environment.path("export.csv")));
            QVERIFY(save.seen());
        }
        {
            OnNextDialog<QFileDialog> cancel([](QFileDialog& dialog) { dialog.reject(); });
            QCOMPARE(asker.chooseSavePath(question), std::nullopt);
            QVERIFY(cancel.seen());
        }
    }
};

QTEST_MAIN(DialogAskerTests)
#include "DialogAskerTests.moc"
