// The collector strip and panel, collected item rows and the safety badge, on a real scan of
// a fixture home: drops, summary lines, the three rows, the countdown wording and the panel.
#include "Zelvane/Report/CollectedItemList.h"
#include "Zelvane/Report/CollectedItemRow.h"
#include "Zelvane/Report/CollectorPanel.h"
#include "Zelvane/Report/CollectorView.h"
#include "Zelvane/Report/FileListView.h"
#include "Zelvane/Report/SafetyBadge.h"
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Popover.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/DragPreview.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/ViewFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMimeData>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <fstream>

using namespace zelvane;
using namespace zelvane::fixtures;
using Verdict = SafetyReport::Verdict;

// Runs the collector's widgets against a real AppState. Before each test init() writes a small
// home folder and scans it; a test then fetches nodes by path, collects or drops them, and checks
// both the state and what the widgets show. cleanup() stops any countdown and waits for a running
// deletion before it lets the state go, so no test leaves work behind for the next.
class CollectorTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // References into world, not copies: the state is dropped and made anew between tests, and
    // these keep naming whatever world holds now. world stands first because they bind to its
    // members.
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;

    // Looks the path up in the scanned tree, not on disk, so a file written after the scan is
    // found only once the home has been scanned again.
    FileNode::Ptr node(const QString& relative) { return session->root()->node((home + "/" + relative).toStdString()); }
    QString path(const QString& relative) { return home + "/" + relative; }

    // What the file manager was asked to show.
    QStringList revealed;

    // Waits for both stages, since a countdown that runs out turns into a deletion. On a timeout
    // the macro records the failure and returns from this helper only, so the caller carries on.
    void waitForDeletion() { QTRY_VERIFY_WITH_TIMEOUT(!state->countdown() && !state->isDeleting(), 20000); }

private slots:
    // Runs once, before any widget exists, so that colours and fonts are in place when the first
    // one is built and measured.
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    void init() {
        revealed.clear();
        // The files are chosen for their verdicts and sizes: the keychain is refused by the
        // collector, the cache folder counts as safe, and a.bin with its 3,000,000 bytes reads as
        // "3 MB".
        QVERIFY(world.scan(
            [](const QString& home) {
                return writeFile(home + "/Library/Keychains/login.keychain-db", 50'000) &&
                       writeFile(home + "/Library/Caches/com.example.app/cache.db", 2'000'000) &&
                       writeFile(home + "/Downloads/a.bin", 3'000'000) && writeFile(home + "/Downloads/b/inner.bin", 1'500'000) &&
                       writeFile(home + "/Downloads/c.bin", 1'000'000);
            },
            [this](AppState::Environment& machine) {
                // Replaces the call to the file manager with a recorder, so that no window opens
                // and the tests can check which path was asked for, or that none was.
                machine.reveal = [this](const std::string& path) { revealed.push_back(QString::fromStdString(path)); };
            }));
    }
    void cleanup() {
        // The state may be missing when the scan in init() failed. Otherwise the order matters:
        // cancelling first keeps a countdown from turning into a deletion, and the wait lets a
        // deletion already under way finish before the state is destroyed.
        if (state) {
            state->cancelDeletionCountdown();
            waitForDeletion();
        }
        state.reset();
    }

    void badgeTable() {
        // An unknown verdict has no badge at all: make() gives null and the size is empty, so a
        // caller must be ready for both.
        QCOMPARE(SafetyBadge::make(Verdict::unknown), nullptr);
        QCOMPARE(SafetyBadge::text(Verdict::safe), QString("SAFE"));
        QCOMPARE(SafetyBadge::text(Verdict::check), QString("CHECK"));
        QCOMPARE(SafetyBadge::text(Verdict::blocked), QString::fromUtf8("DON\u2019T DELETE"));
        QCOMPARE(SafetyBadge::tint(Verdict::safe), Theme::green());
        QCOMPARE(SafetyBadge::tint(Verdict::check), Theme::accent());
        QCOMPARE(SafetyBadge::tint(Verdict::blocked), Theme::red());
        QVERIFY(SafetyBadge::size(Verdict::unknown).isEmpty());

        // The word takes the text colour of the row it stands in.
        for (const QColor& rowText : {Theme::secondary(), Theme::label()}) {
            QWidget row;
            QPalette palette = row.palette();
            palette.setColor(QPalette::WindowText, rowText);
            row.setPalette(palette);
            // Declared after its parent row, so it is destroyed first and takes itself off the
            // parent's list; the other way round both would delete it.
            std::unique_ptr<SafetyBadge> badge(SafetyBadge::make(Verdict::check, &row));
            QCOMPARE(badge->palette().color(badge->foregroundRole()), rowText);
            badge->resize(badge->sizeHint());
            // The qualified name is needed because SafetyBadge has a size() of its own, which
            // takes a verdict and hides the widget's.
            QImage image(badge->QWidget::size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            badge->render(&image);
            // Somewhere the capsule shows the accent tint, over black.
            bool tinted = false;
            for (int x = 0; x < image.width() && !tinted; ++x) {
                const QColor pixel = image.pixelColor(x, image.height() / 2);
                tinted = pixel.red() > pixel.blue() + 20;
            }
            QVERIFY(tinted);
        }
    }

    // In a row a blocked item gets the accent colour, the same as one to check; only the badge
    // uses red for it. An unknown verdict and a missing report both give no colour.
    void rowHeadlinesAndMenu() {
        const auto colour = [](std::optional<Verdict> verdict) {
            std::optional<SafetyReport> report;
            if (verdict) report = SafetyReport{*verdict, {"A reason."}};
            return CollectedItemRow::headlineColour(report);
        };
        QCOMPARE(colour(Verdict::safe), std::optional<QColor>(Theme::green()));
        QCOMPARE(colour(Verdict::check), std::optional<QColor>(Theme::accent()));
        QCOMPARE(colour(Verdict::blocked), std::optional<QColor>(Theme::accent()));
        QCOMPARE(colour(Verdict::unknown), std::nullopt);
        QCOMPARE(colour(std::nullopt), std::nullopt);

        const auto file = node("Downloads/a.bin");
        QCOMPARE(CollectedItemRow::icon(*file), QString("doc.fill"));
        QCOMPARE(CollectedItemRow::icon(*node("Downloads/b")), QString("folder.fill"));
        QCOMPARE(CollectedItemRow::origin(*file), path("Downloads"));
        QCOMPARE(CollectedItemRow::menuTitles(*file),
                 (QStringList{"Preview", "Show in File Manager", QString::fromUtf8("Remove \u201Ca.bin\u201D from Collector")}));
        // A node whose parent chain is gone has no origin and no safety report, and its
        // preview shows nothing: the panel keeps the file it showed before.
        CollectedItemRow(*state, file).preview();
        // QuickLook is shared by the whole program, so what one row previews stays there. That is
        // how the orphan's preview below can be seen to change nothing.
        QCOMPARE(QuickLook::shared().url(), std::optional(QUrl::fromLocalFile(path("Downloads/a.bin"))));
        // Made by hand and never put into a tree, so there is no parent from which a path could be
        // built.
        const auto orphan = FileNode::make("lost.bin", FileNode::Kind::file, 10, 1);
        QCOMPARE(CollectedItemRow::origin(*orphan), QString());
        CollectedItemRow row(*state, orphan);
        QVERIFY(!row.report());
        QVERIFY(!CollectedItemRow::headlineColour(row.report()));
        row.preview();
        QCOMPARE(QuickLook::shared().url(), std::optional(QUrl::fromLocalFile(path("Downloads/a.bin"))));
        row.showInFinder(); // nothing to reveal: the file manager is not asked
        QCOMPARE(revealed, QStringList());
        CollectedItemRow(*state, file).showInFinder();
        QCOMPARE(revealed, QStringList{path("Downloads/a.bin")});
        // The shared panel outlives this test, so it is closed here instead of staying open during
        // the next ones.
        if (QuickLook::shared().panel()) QuickLook::shared().panel()->close();
    }

    // The remove symbol is drawn in the secondary colour, as the icon is, not in the text's.
    void theRemoveSymbolTakesTheSecondaryColour() {
        const CollectedItemRow row(*state, node("Downloads/a.bin"));
        QImage image(360, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        const auto layout = row.rowLayout(QRectF(0, 0, image.width(), image.height()));
        row.paint(painter, QRectF(0, 0, image.width(), image.height()));
        painter.end();
        // Over black, antialiasing only darkens the ink, so the brightest pixel of an area comes
        // closest to the colour it was drawn in.
        const auto brightest = [&](const QRectF& area) {
            int most = 0;
            const QRect pixels = area.toAlignedRect() & image.rect();
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x) most = std::max(most, qGray(image.pixel(x, y)));
            return most;
        };
        const int icon = brightest(layout.icon);
        const int remove = brightest(layout.removeButton);
        // Guards the comparison below: if neither symbol were painted, both areas would give 0 and
        // pass as equal.
        QVERIFY2(icon > 40, qPrintable(QString::number(icon)));
        QVERIFY2(std::abs(remove - icon) <= 6, qPrintable(QString("remove %1, icon %2").arg(remove).arg(icon)));
    }

    void rowRemovesItsItem() {
        const auto file = node("Downloads/a.bin");
        state->collect(file);
        QVERIFY(state->isCollected(file));
        CollectedItemList list(*state);
        list.resize(CollectorPanel::width, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.model()->rowCount(), 1);
        // The accessible text starts with the name, followed by further parts after commas, so
        // only the first part is compared.
        QCOMPARE(list.model()->index(0, 0).data(Qt::AccessibleTextRole).toString().section(", ", 0, 0), QString("a.bin"));
        // A click beside the button takes nothing out; on the button it does.
        const QRect button = list.removeButtonRect(list.model()->index(0, 0));
        QVERIFY(!button.isEmpty());
        QVERIFY(list.viewport()->rect().contains(button));
        // The click has the same height as the button but lies far to its left: it hits the same
        // row, which shows that the row as a whole does not remove the item.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, button.center().y()));
        QVERIFY(state->isCollected(file));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, button.center());
        QVERIFY(!state->isCollected(file));
        // Leaving the collector must not lose the file: its node has to be in the tree again,
        // ready to be collected once more.
        QVERIFY(file->isAttached());
        QCOMPARE(list.model()->rowCount(), 0);
    }

    void summaryLines() {
        const auto a = node("Downloads/a.bin"), b = node("Downloads/b"), c = node("Downloads/c.bin");
        // The verdicts are made up here instead of computed, so the wording can be tested apart
        // from the safety rules. a, b and c keep the nodes alive behind the raw pointers used as
        // keys.
        std::unordered_map<const FileNode*, std::optional<SafetyReport>> reports{
            {a.get(), SafetyReport{Verdict::safe, {"Fine."}}},
            {b.get(), SafetyReport{Verdict::check, {"Look."}}},
            {c.get(), SafetyReport{Verdict::blocked, {"No."}}}};
        // Reads the map by reference, so the changes made to it further down reach the same
        // function.
        const auto safety = [&](const FileNode::Ptr& item) { return reports[item.get()]; };

        auto one = CollectorView::summary({a}, safety);
        QCOMPARE(one.items, QString::fromUtf8("1 item \u2014 click to review"));
        QVERIFY(!one.needsCheck);
        QCOMPARE(one.total, QString("3 MB collected"));
        // Check and blocked both count as "to check first", and safe does not, which makes 2 of 3.
        auto three = CollectorView::summary({a, b, c}, safety);
        QCOMPARE(three.items, QString::fromUtf8("3 items \u2014 2 to check first"));
        QVERIFY(three.needsCheck);
        // Neither an unknown verdict nor a missing report is counted.
        reports[b.get()] = SafetyReport{Verdict::unknown, {"?"}};
        reports[c.get()] = std::nullopt;
        QCOMPARE(CollectorView::summary({a, b, c}, safety).items, QString::fromUtf8("3 items \u2014 click to review"));
    }

    // A countdown wins over a deletion: with 3 seconds left the mode is countdown even if the
    // deleting flag is set. Deleting shows only when no countdown is given, and the summary when
    // neither holds.
    void modes() {
        using Mode = CollectorView::Mode;
        QCOMPARE(CollectorView::mode(std::nullopt, false), Mode::summary);
        QCOMPARE(CollectorView::mode(std::nullopt, true), Mode::deleting);
        QCOMPARE(CollectorView::mode(3, true), Mode::countdown);
        QCOMPARE(CollectorView::mode(5, false), Mode::countdown);
    }

    void dropsAcceptOnlyWhatCanBeCollected() {
        CollectorView view(*state);
        const auto a = node("Downloads/a.bin");
        // Makes Downloads/b the current folder, which puts Downloads and the home on the path to
        // it. Collecting any of these three would take away the place being shown.
        state->navigate(node("Downloads/b"));
        struct Case {
            const char* what;
            QString text;
            bool accepted;
        };
        state->collect(node("Downloads/c.bin"));
        // The accepted case stands last because it changes the collector, while the refused ones
        // before it leave the state as it was.
        const std::vector<Case> cases{
            {"the current folder", path("Downloads/b"), false},
            {"an ancestor of it", path("Downloads"), false},
            {"the root", home, false},
            {"an item already collected", path("Downloads/c.bin"), false},
            {"a path outside the tree", "/etc/passwd", false},
            {"a path that names nothing", path("Downloads/none"), false},
            {"a file beside the current folder", path("Downloads/a.bin"), true},
        };
        for (const auto& c : cases) QCOMPARE(view.drop({c.text}), c.accepted);
        QVERIFY(state->isCollected(a));
    }

    // drop() tells whether the dragged item was one the collector deals with, not whether it was
    // taken. The refusal comes from the state, which leaves the file in the tree and explains
    // itself through refusal() and the banner.
    void dropOfABlockedItemIsAcceptedButRefused() {
        CollectorView view(*state);
        const auto keychain = node("Library/Keychains/login.keychain-db");
        QVERIFY(view.drop({path("Library/Keychains/login.keychain-db")}));
        QVERIFY(!state->isCollected(keychain));
        QVERIFY(keychain->isAttached());
        QVERIFY(state->refusal());
        QVERIFY(state->banner() && state->banner()->contains("was not collected"));
    }

    void dropsWithNoSourceOrDuringADeletionTakeNothing() {
        CollectorView view(*state);
        // With the list of sources showing, no scan is open in which the dropped path could be
        // looked up. Opening the session again below brings the tree back for the second half.
        state->showSources();
        QVERIFY(!view.drop({path("Downloads/a.bin")}));
        state->open(session);

        // Hold the deletion in the pool's queue, so it is under way for as long as the test needs.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        // Starts with no permits, so the job below blocks in acquire() and occupies the pool's
        // only thread. The deletion queued after it cannot begin until release(), while the state
        // already reports that it is deleting.
        QSemaphore gate;
        QThreadPool::globalInstance()->start([&gate] { gate.acquire(); });
        state->collect(node("Downloads/c.bin"));
        state->startDeletionCountdown(true);
        // The countdown has to run out first, which takes about five seconds, hence the ten-second
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(state->isDeleting(), 10000);
        QCOMPARE(view.mode(), CollectorView::Mode::deleting);
        QVERIFY(!view.drop({path("Downloads/a.bin")}));
        QVERIFY(!state->isCollected(node("Downloads/a.bin")));
        // Must come before the wait: with the thread still blocked the deletion could not finish
        // and the wait would run into its timeout.
        gate.release();
        waitForDeletion();
        // The pool belongs to the whole process, so its limit is put back to Qt's default for the
        // tests that follow.
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    }

    void dropEventsTakePlainTextOnly() {
        CollectorView view(*state);
        view.resize(300, 70);
        // Events keep only a pointer to their mime data, so the data is declared first and
        // outlives them.
        QMimeData urls;
        urls.setUrls({QUrl::fromLocalFile(path("Downloads/a.bin"))});
        QDragEnterEvent enterUrls(QPoint(5, 5), Qt::MoveAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enterUrls);
        QVERIFY(!enterUrls.isAccepted());
        QVERIFY(!view.isTargeted());

        QMimeData text;
        text.setText(path("Downloads/a.bin"));
        // Entering marks the strip as a target and dropping clears the mark again. sendEvent()
        // delivers at once, so the result can be read on the next line without waiting.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(view.isTargeted());
        QDropEvent dropped(QPointF(5, 5), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
        // Looked up before the drop, so the check afterwards does not depend on finding a
        // collected file by its path.
        const auto file = node("Downloads/a.bin");
        QCoreApplication::sendEvent(&view, &dropped);
        QVERIFY(dropped.isAccepted());
        QVERIFY(!view.isTargeted());
        QVERIFY(state->isCollected(file));
    }

    // A name the file system spells in bytes that are not UTF-8 reaches the collector intact
    // from every place a node is dragged from.
    void dragsCarryNamesThatAreNotUTF8_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("a sidebar row") << "row";
        QTest::newRow("the canvas") << "canvas";
    }

    void dragsCarryNamesThatAreNotUTF8() {
        QFETCH(QString, source);
        // Built as raw bytes, not as a QString: 0xFF never occurs in UTF-8, and 0xE9 would need
        // continuation bytes after it. A detour through Unicode text could replace them, and the
        // path would no longer name the file.
        const std::string raw = QFile::encodeName(path("Downloads")).toStdString() + "/caf\xE9 \xFF.bin";
        { std::ofstream(raw) << "some bytes"; }
        // The file was written after init() scanned the home, so a second scan is needed before
        // the tree has a node for it.
        state->scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        state->open(session);
        const FileNode::Ptr odd = session->root()->node(raw);
        QVERIFY(odd);
        state->navigate(node("Downloads"));

        std::unique_ptr<QMimeData> data;
        if (source == "row") {
            data = FileListView::dragData(*odd);
        } else {
            // A drag from the canvas carries whatever node is hovered, so hovering stands in for
            // the pointer here. The sidebar row builds its data from the node directly.
            state->setHovered(odd);
            data = DragPreview::payload(*state);
        }
        CollectorView view(*state);
        view.resize(300, 70);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &dropped);
        QVERIFY(dropped.isAccepted());
        QVERIFY(state->isCollected(odd));
    }

    // The view is never shown here, so isVisible() would be false for its button at all times.
    // isVisibleTo() instead answers whether the button would appear if the view did.
    void summaryRowFollowsTheCollector() {
        CollectorView view(*state);
        QVERIFY(!view.deleteButton()->isVisibleTo(&view));
        QCOMPARE(view.bounces(), 0);
        const auto file = node("Downloads/a.bin");
        state->collect(file);
        QVERIFY(view.deleteButton()->isVisibleTo(&view));
        QCOMPARE(view.shownSummary().items, QString::fromUtf8("1 item \u2014 click to review"));
        QCOMPARE(view.bounces(), 1);
        state->collect(node("Library/Caches/com.example.app"));
        QCOMPARE(view.bounces(), 2);
        // A change that leaves the count alone plays no bounce.
        state->setHovered(node("Downloads"));
        QCOMPARE(view.bounces(), 2);
        state->uncollect(file);
        // Taking an item out changes the count as well and bounces just like adding one: 1, 2,
        // then 3 after the removal.
        QCOMPARE(view.bounces(), 3);
    }

    void popoverListsTheItemsAndEmptiesTheCollector() {
        QWidget window;
        window.resize(400, 200);
        auto* view = new CollectorView(*state, &window);
        view->setGeometry(0, 100, 400, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        state->collect(node("Downloads/a.bin"));
        state->collect(node("Downloads/c.bin"));
        view->summaryButton()->click();
        QVERIFY(view->showsItems());
        const auto lists = view->itemsPopover()->findChildren<CollectedItemList*>();
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.front()->model()->rowCount(), 2);
        // The popover offers no accessor for this button, so it is found by its text; changing
        // that text makes the check below fail.
        QAbstractButton* removeAll = nullptr;
        for (auto* button : view->itemsPopover()->findChildren<QAbstractButton*>()) {
            if (button->text() == "Remove All Items from Collector") removeAll = button;
        }
        QVERIFY(removeAll);
        removeAll->click();
        QVERIFY(state->collector().empty());
        // With nothing left to list, the popover has to close by itself.
        QVERIFY(!view->showsItems());
    }

    void countdownRowWordingFollowsTheSetting() {
        QWidget window;
        auto* view = new CollectorView(*state, &window);
        window.resize(420, 80);
        view->resize(420, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        state->collect(node("Downloads/a.bin"));
        // Set before the countdown starts, then switched while it runs: the sentence must follow
        // the setting at once, without a restart. Both comparisons expect 5 seconds, so they have
        // to happen before the first tick.
        Settings::setValue(Settings::deletePermanently, true);
        state->startDeletionCountdown(true);
        QCOMPARE(view->mode(), CollectorView::Mode::countdown);
        QVERIFY(view->stopButton()->isVisible());
        QCOMPARE(view->countdownText(), QString("5 seconds to start. The files will be deleted forever!"));
        Settings::setValue(Settings::deletePermanently, false);
        QCOMPARE(view->countdownText(), QString("5 seconds to start. The files will be moved to the Trash."));

        // Escape presses "Stop" while the countdown shows.
        QApplication::setActiveWindow(&window);
        // Qt delivers shortcuts only in the active window, so the key press waits for that. The
        // key goes to the window and not to the button, which is what proves the shortcut.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Escape);
        // A shortcut presses the button as a click would, released a moment later.
        QTRY_VERIFY(!state->countdown());
        QCOMPARE(view->mode(), CollectorView::Mode::summary);
    }

    // Renders the panel, the strip's popover and tiny sizes offscreen; with ZELVANE_SHOTS set
    // the pictures are also written there as PNG files to look at.
    void paintsThePanelAndThePopover() {
        const QString shots = qEnvironmentVariable("ZELVANE_SHOTS");
        state->collect(node("Downloads/a.bin"));
        state->collect(node("Library/Caches/com.example.app"));
        state->collect(node("Downloads/b"));
        QWidget window;
        window.resize(CollectorPanel::width, 520);
        auto* panel = new CollectorPanel(*state, &window);
        panel->setGeometry(0, 0, CollectorPanel::width, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage picture = window.grab().toImage();
        // Compares pixels with widget units, so it holds at a device pixel ratio of 1.
        QCOMPARE(picture.size(), QSize(CollectorPanel::width, 520));
        // The "Delete" button sits at the bottom right, filled with red.
        const QPoint deleteCentre = panel->strip()->deleteButton()->mapTo(&window, panel->strip()->deleteButton()->rect().center());
        // Sampled 12 pixels left of the centre and 6 below it, since the centre itself could hit a
        // letter of the label instead of the fill.
        const QColor fill = picture.pixelColor(deleteCentre + QPoint(-12, 6));
        QVERIFY2(fill.red() > 150 && fill.green() < 120, qPrintable(fill.name()));
        if (!shots.isEmpty()) picture.save(shots + "/collector-panel.png");

        panel->strip()->summaryButton()->click();
        QVERIFY(panel->strip()->showsItems());
        const QImage popover = panel->strip()->itemsPopover()->grab().toImage();
        QCOMPARE(popover.width(), 400);
        if (!shots.isEmpty()) popover.save(shots + "/collector-popover.png");
        // Closed before the panel shrinks, so the sizes below are tried on the panel and strip
        // alone.
        panel->strip()->setShowsItems(false);

        // Nothing is compared: laying out and painting in no space at all, or in a few pixels,
        // only has to return.
        for (const QSize tiny : {QSize(0, 0), QSize(1, 1), QSize(3, 2)}) {
            panel->resize(tiny);
            panel->grab();
        }
    }

    // The badge follows the name at the badge's spacing, not the end of the column; a name too
    // long for its room is cut so that the badge still fits before the size.
    void theBadgeFollowsTheName_data() {
        // All names are the same in the wide and the narrow row of the cache folder, so only the
        // room decides there: at 190 the name no longer fits beside badge and size.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("nameFits");
        QTest::newRow("to check, wide") << "Downloads" << 420.0 << true;
        QTest::newRow("safe, wide") << "Library/Caches/com.example.app" << 420.0 << true;
        QTest::newRow("safe, narrow") << "Library/Caches/com.example.app" << 190.0 << false;
    }
    void theBadgeFollowsTheName() {
        QFETCH(QString, relative);
        QFETCH(double, width);
        QFETCH(bool, nameFits);
        const CollectedItemRow row(*state, node(relative));
        // Without a known verdict the badge would be empty and the spacing checks would mean
        // nothing.
        QVERIFY(row.report() && row.report()->verdict != Verdict::unknown);
        const auto layout = row.rowLayout(QRectF(0, 0, width, 60));
        QVERIFY(!layout.badge.isEmpty());
        const double advance = QFontMetricsF(Typography::font(Typography::TextStyle::body))
                                   .horizontalAdvance(QString::fromStdString(row.node()->name));
        // Measured from the name's rectangle, which may be wider than its text. The last check
        // therefore measures from the text's own end: 5 units of spacing and at most 2 of slack,
        // which a rectangle stretched over the whole column would exceed.
        QCOMPARE(layout.badge.left(), layout.name.right() + 5);
        QVERIFY(layout.badge.right() <= layout.size.left() - 8);
        // Works in both directions: a name that fits must get its full width, and one marked as
        // too long must really be cut.
        QCOMPARE(layout.name.width() >= advance, nameFits);
        if (nameFits) QVERIFY2(layout.badge.left() - (layout.name.left() + advance) <= 7, qPrintable(QString::number(layout.badge.left())));
    }

    // "Remove All" in the panel's header is a link: accent-coloured text on nothing, under a
    // pointing hand, and a click on it empties the collector.
    void thePanelsRemoveAllIsALink() {
        state->collect(node("Downloads/a.bin"));
        QWidget window;
        window.resize(CollectorPanel::width, 400);
        auto* panel = new CollectorPanel(*state, &window);
        panel->setGeometry(0, 0, CollectorPanel::width, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAbstractButton* removeAll = panel->removeAllButton();
        // Blue is far from the accent, whose ink is expected to hold little of it, so the text
        // stands out clearly from what lies behind.
        const QColor backdrop(0, 0, 255);
        const QImage image = overBackdrop(*removeAll, backdrop);
        QCOMPARE(image.pixelColor(1, 1), backdrop); // no fill, no outline
        const QColor ink = strongestInk(image, backdrop);
        const QColor accent = Theme::accent();
        // The margin of 40 leaves room for antialiasing, as thin strokes may nowhere reach the
        // full accent colour.
        QVERIFY2(std::abs(ink.red() - accent.red()) < 40 && std::abs(ink.green() - accent.green()) < 40 && ink.blue() < 150,
                 qPrintable(ink.name()));
        QCOMPARE(removeAll->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(removeAll, Qt::LeftButton);
        QVERIFY(state->collector().empty());
    }

    // The strip sits at the window's bottom right, as in the sidebar: its list opens above it and
    // moves left so that all of it stays inside the window.
    void thePopoverStaysInsideTheWindow() {
        QWidget window;
        window.setGeometry(40, 40, 700, 500);
        auto* view = new CollectorView(*state, &window);
        // 420 + 280 = 700 and 420 + 80 = 500 put the strip exactly in the corner. The popover is
        // 400 wide, so opened at the strip's left edge it would reach 820; it has to move at least
        // 120 to the left.
        view->setGeometry(420, 420, 280, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        state->collect(node("Downloads/a.bin"));
        state->collect(node("Downloads/c.bin"));
        QTest::mouseClick(view->summaryButton(), Qt::LeftButton);
        QVERIFY(view->showsItems());
        // The window's area is turned into screen coordinates, the ones in which the popover's
        // frame is compared with it.
        const QRect windowArea(window.mapToGlobal(QPoint()), window.size());
        const QRect popover = view->itemsPopover()->frameGeometry();
        QVERIFY2(windowArea.contains(popover), qPrintable(QString("%1,%2 %3x%4").arg(popover.x()).arg(popover.y())
                                                              .arg(popover.width()).arg(popover.height())));
        view->setShowsItems(false);
    }

    // An empty panel shows only the note, without the strip or "Remove All". The panel is never
    // shown itself, so visibility is asked relative to it.
    void panelWhenEmptyAndDuringACountdown() {
        CollectorPanel panel(*state);
        panel.resize(CollectorPanel::width, 500);
        QVERIFY(!panel.removeAllButton()->isVisibleTo(&panel));
        QVERIFY(panel.emptyNote()->isVisibleTo(&panel));
        QVERIFY(!panel.strip()->isVisibleTo(&panel));

        state->collect(node("Downloads/a.bin"));
        QVERIFY(panel.strip()->isVisibleTo(&panel));
        QCOMPARE(panel.list()->model()->rowCount(), 1);
        state->startDeletionCountdown(true);
        QVERIFY(panel.removeAllButton()->isVisibleTo(&panel));
        QCOMPARE(panel.strip()->mode(), CollectorView::Mode::countdown);
        // "Remove All" also stops the countdown.
        panel.removeAllButton()->click();
        QVERIFY(!state->countdown());
        QVERIFY(state->collector().empty());
        QVERIFY(!panel.strip()->isVisibleTo(&panel));
        QVERIFY(panel.emptyNote()->isVisibleTo(&panel));
    }
};

QTEST_MAIN(CollectorTests)
#include "CollectorTests.moc"
