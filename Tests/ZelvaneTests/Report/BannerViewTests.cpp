#include "Zelvane/Report/BannerView.h"
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/Report/CountUpBytes.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Zelvane/Services/Settings.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ViewFixtures.h"
#include "Fixtures/SteeredDeleter.h"

#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using Form = BannerView::Form;

namespace {

QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

// The banner row's left edge, where the refusal stripe lies, and its fill further in.
QColor pixel(QWidget& widget, QPoint at) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::background());
    widget.render(&image);
    return image.pixelColor(at);
}

// The platform's warning colour, orange, as the stripe of a failure shows it.
bool isCaution(const QColor& colour) { return colour.red() > 200 && colour.green() > 130 && colour.blue() < 80; }

} // namespace

class BannerViewTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    void init() { FrameClock::shared().setManualTime(100); }
    void cleanup() { FrameClock::shared().useRealTime(); }

    void theFormComesFromTheTextItself() {
        const AppState::Refusal refusal{"System", "It holds the operating system.", 1};
        const QString refused = QString("\u201cSystem\u201d was not collected. It holds the operating system.");
        QCOMPARE(BannerView::refusalText(refusal), refused);
        QCOMPARE(BannerView::form(refused, refusal, std::nullopt), Form::refusal);
        QCOMPARE(BannerView::form(refused, std::nullopt, std::nullopt), Form::plain); // record cleared

        const AppState::Freed freed{"Moved to the Trash:", 2'000'000, ""};
        const QString freedText = "Moved to the Trash: " + bytes(2'000'000);
        QCOMPARE(BannerView::form(freedText, refusal, freed), Form::freed);
        // A stale record or one character off: plain.
        QCOMPARE(BannerView::form("Moved to the Trash: " + bytes(3'000'000), refusal, freed), Form::plain);
        QCOMPARE(BannerView::form(freedText + ".", refusal, freed), Form::plain);
        QCOMPARE(BannerView::form(refused.left(refused.size() - 1), refusal, freed), Form::plain);
    }

    void theTailLosesItsFullStopsAndSpaces_data() {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one item") << ". Could not delete 1 item: a.txt" << "Could not delete 1 item: a.txt";
        QTest::newRow("both ends") << " .. names: x. . " << "names: x";
        QTest::newRow("only stops") << ". ." << "";
    }
    void theTailLosesItsFullStopsAndSpaces() {
        QFETCH(QString, tail);
        QFETCH(QString, shown);
        QCOMPARE(BannerView::trimmedTail(tail), shown);
    }

    void shakeSwingsAndRests() {
        QCOMPARE(Shake::offset(0), 0.0);
        QVERIFY(std::abs(Shake::offset(0.5)) < 1e-9);
        QVERIFY(std::abs(Shake::offset(1)) < 1e-9);
        QVERIFY(std::abs(Shake::offset(1.0 / 12) - 8.25) < 1e-9);
        QVERIFY(std::abs(Shake::offset(2 + 1.0 / 12) - 8.25) < 1e-9);
    }

    void theCounterEasesOutToItsTarget() {
        QCOMPARE(CountUpBytes::value(2'000'000, 0), std::int64_t(0));
        QCOMPARE(CountUpBytes::value(2'000'000, 0.55), std::int64_t(1'750'000));
        QCOMPARE(CountUpBytes::value(2'000'000, 1.1), std::int64_t(2'000'000));
        QCOMPARE(CountUpBytes::value(2'000'000, 5), std::int64_t(2'000'000));
        for (const double t : {0.0, 0.3, 2.0}) QCOMPARE(CountUpBytes::value(0, t), std::int64_t(0));

        FrameClock& clock = FrameClock::shared();
        clock.setManualTime(0); // whole steps from zero, so 0.55 s is exactly 0.55 s
        CountUpBytes counter(2'000'000);
        QCOMPARE(counter.shown(), std::int64_t(0));
        clock.advance(0.55);
        QCOMPARE(counter.shown(), std::int64_t(1'750'000));
        clock.advance(0.6);
        QCOMPARE(counter.shown(), std::int64_t(2'000'000));
        QVERIFY(!clock.hasJoined(&counter)); // settled: off the clock
        counter.setTarget(4'000'000); // a new target counts from 0 again
        QCOMPARE(counter.shown(), std::int64_t(0));
        QVERIFY(clock.hasJoined(&counter));
    }

    void aRefusalFlashesAndShakesAndTwoQuickOnesStoreTwo() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        BannerView banner(state);
        banner.resize(800, BannerView::rowHeight);
        QCOMPARE(banner.shakes(), 0.0);
        banner.warn();
        QCOMPARE(banner.flash(), 1.0);
        QCOMPARE(banner.shakes(), 1.0);
        FrameClock::shared().advance(0.2);
        const double between = banner.shakePhase();
        QVERIFY(between > 0.3 && between < 0.6);
        banner.warn();
        QCOMPARE(banner.shakes(), 2.0);
        QCOMPARE(banner.shakePhase(), between); // runs on from where it was
        FrameClock::shared().advance(0.45);
        QCOMPARE(banner.shakePhase(), 2.0);
        FrameClock::shared().advance(0.9);
        QCOMPARE(banner.flash(), 0.0);
        QVERIFY(!FrameClock::shared().hasJoined(&banner));
        QCOMPARE(BannerView::fillOpacity(1), 0.35);
    }

    void theRowInEachForm() {
        const QString home = environment.home();
        QVERIFY(writeFile(home + "/Library/Keychains/login.keychain-db", 4'000));
        QVERIFY(writeFile(home + "/Library/Caches/app/cache.db", 8'000));
        QVERIFY(writeFile(home + "/Downloads/a.bin", 2'000'000));
        QVERIFY(writeFile(home + "/Downloads/c.bin", 10'000));
        ViewMachine machine;
        AppState state(machine.environment(home), AppState::Models{}, std::make_unique<SteeredDeleter>([](SteeredDeleter::Way, const std::string& path) {
                           // c.bin cannot be removed, as when its folder is locked.
                           return path.ends_with("/c.bin") ? EACCES : 0;
                       }));
        state.scanFolder(home);
        ScanSession* session = state.sessions().last();
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 20000);
        state.open(session);
        const auto node = [&](const QString& relative) {
            return session->root()->node(QFile::encodeName(home + "/" + relative).toStdString());
        };

        // Plain: a message without a record.
        state.setBanner(QString("Could not export: the disk is full."));
        BannerView plain(state);
        plain.resize(900, BannerView::rowHeight);
        plain.show();
        QCOMPARE(plain.currentForm(), Form::plain);
        QVERIFY(!plain.administratorButton()->isVisible());
        QCOMPARE(plain.shakes(), 0.0); // no warning for a plain row
        QVERIFY(!plain.showsFailure());
        saveShot(plain, "banner-plain");
        QVERIFY(pixel(plain, QPoint(1, 17)).red() < 80);

        // A refusal: the stripe along the leading edge, the warning when the row appears and again
        // when the refusal is repeated.
        state.collect(node("Library/Keychains"));
        QVERIFY(state.refusal());
        BannerView refused(state);
        refused.resize(900, BannerView::rowHeight);
        refused.show();
        QCOMPARE(refused.currentForm(), Form::refusal);
        QCOMPARE(refused.shakes(), 1.0);
        QCOMPARE(refused.shownText(), *state.banner());
        state.collect(node("Library/Keychains"));
        QCOMPARE(refused.shakes(), 2.0);
        FrameClock::shared().advance(1);
        const QColor stripe = pixel(refused, QPoint(1, 17));
        QVERIFY(stripe.red() > 200 && stripe.green() < 120);
        saveShot(refused, "banner-refusal");
        // The same text with the record cleared is plain and does not warn.
        const QString refusalText = *state.banner();
        state.dismissBanner();
        state.setBanner(refusalText);
        QCOMPARE(refused.currentForm(), Form::plain);
        QCOMPARE(refused.shakes(), 2.0);
        // Several refused at once: a refusal all the same, its heading counting them.
        state.navigate(node("Library"));
        state.collecting().collectAllInCurrentFolder();
        QCOMPARE(state.refusal()->count, std::size_t(2));
        QCOMPARE(refused.currentForm(), Form::refusal);
        QCOMPARE(refused.shownText(), *state.banner());
        QVERIFY(refused.shownText().startsWith("2 items were not collected: Caches ("));
        QCOMPARE(refused.shakes(), 3.0);
        saveShot(refused, "banner-refusals");
        // Names that do not fit the row are cut, and the pointer resting on them shows them all.
        refused.resize(320, BannerView::rowHeight);
        QCoreApplication::processEvents();
        TextLine* cut = nullptr;
        for (TextLine* line : refused.findChildren<TextLine*>()) {
            if (line->isVisible() && line->shownText() != line->text()) cut = line;
        }
        QVERIFY(cut);
        QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), cut->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(cut, &hover);
        QCOMPARE(QToolTip::text(), cut->text());
        QVERIFY(QToolTip::text().contains("Caches ("));
        QToolTip::hideText();
        refused.resize(900, BannerView::rowHeight);
        state.goBack();
        state.dismissBanner();

        // A deletion that could not remove one item: the freed form with the administrator button.
        Settings::setValue(Settings::deletePermanently, true);
        const auto a = node("Downloads/a.bin");
        state.collect(a);
        state.collect(node("Downloads/c.bin"));
        state.startDeletionCountdown(true);
        FrameClock::shared().useRealTime(); // the countdown runs on its own timer
        QTRY_VERIFY_WITH_TIMEOUT(state.freed().has_value(), 20000);
        FrameClock::shared().setManualTime(1000);
        BannerView freed(state);
        freed.resize(900, BannerView::rowHeight);
        freed.show();
        QCOMPARE(freed.currentForm(), Form::freed);
        QVERIFY(freed.administratorButton()->isVisible());
        QCOMPARE(freed.counter()->target(), a->size);
        QCOMPARE(freed.counter()->shown(), std::int64_t(0));
        FrameClock::shared().advance(0.55);
        QVERIFY(std::abs(freed.counter()->shown() - std::int64_t(double(a->size) * 0.875)) <= 1);
        FrameClock::shared().advance(1);
        QCOMPARE(freed.shownText(), "Deleted " + bytes(a->size) + " Could not delete 1 item: c.bin. Permission denied");
        // What it could not delete makes it a failure: the warning symbol and colour.
        QVERIFY(freed.showsFailure());
        QCOMPARE(freed.symbol()->name(), QString("exclamationmark.triangle.fill"));
        QVERIFY(isCaution(pixel(freed, QPoint(1, 17))));
        saveShot(freed, "banner-freed");
        freed.closeButton()->click();
        QVERIFY(!state.banner() && state.undeletable().empty());
        QVERIFY(!freed.administratorButton()->isVisible());
    }

    // A failure looks like one, in every form it takes: the warning triangle and a stripe in the
    // platform's warning colour, and the reason the system gave. News keeps the sparkle.
    void aFailureWearsTheWarningSymbolAndColour() {
        const QString folder = environment.path("failing");
        QVERIFY(writeFile(folder + "/a.bin", 10'000));
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(folder);
        ScanSession* session = state.sessions().last();
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 20000);
        state.open(session);
        BannerView banner(state);
        banner.resize(900, BannerView::rowHeight);
        banner.show();

        // The password refused: the prompt's own words are the reason.
        Admin::setElevation({"/bin/sh",
                             [](const QString&, const QString&) {
                                 return QStringList{"-c", "echo 'Not authorized.'; exit 1"};
                             },
                             126});
        state.scan(session, true);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 20000);
        Admin::resetElevation();
        QCOMPARE(banner.text(), QString("Failed to scan as Administrator: Not authorized."));
        QCOMPARE(banner.currentForm(), Form::plain);
        QVERIFY(banner.showsFailure());
        QCOMPARE(banner.symbol()->name(), QString("exclamationmark.triangle.fill"));
        QCOMPARE(banner.symbol()->colour(), Theme::orange());
        QVERIFY(banner.symbol()->isVisible());
        QVERIFY(isCaution(pixel(banner, QPoint(1, 17))));
        saveShot(banner, "banner-failure");

        // News after it is news again; so is the same text once its failure is dismissed.
        state.collecting().announce("Home grew by 2 GB", session);
        QVERIFY(!banner.showsFailure());
        QCOMPARE(banner.symbol()->name(), QString("sparkles"));
        QVERIFY(!isCaution(pixel(banner, QPoint(1, 17))));
        state.dismissBanner();
        state.setBanner(QString("Failed to scan as Administrator: Not authorized."));
        QVERIFY(!banner.showsFailure());
    }

    // A step that failed reads as a failure whatever the step: a volume that would not eject, an
    // export that could not be written, a folder gone before its rescan.
    void aFailedStepWearsTheFailureLook_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("text");
        QTest::newRow("eject") << "eject" << "Could not eject \u201cstep\u201d: The device is busy.";
        QTest::newRow("export") << "export" << "Could not export: ";
        QTest::newRow("missing folder") << "rescan" << "The current folder is missing. Rescan recommended";
    }
    void aFailedStepWearsTheFailureLook() {
        QFETCH(QString, step);
        QFETCH(QString, text);
        const QString folder = environment.path("step");
        QVERIFY(writeFile(folder + "/inner/a.bin", 10'000));
        ViewMachine machine;
        AppState::Environment world = machine.environment(environment.home());
        world.eject = [](const QString&, QString& error) {
            error = "The device is busy.";
            return false;
        };
        AppState state(std::move(world));
        state.scanFolder(folder);
        ScanSession* session = state.sessions().last();
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 20000);
        state.open(session);
        BannerView banner(state);
        banner.resize(900, BannerView::rowHeight);
        banner.show();

        if (step == "eject") {
            state.eject(session);
        } else if (step == "export") {
            QVERIFY(!state.navigation().exportCSV(environment.path("no-such-folder/x.csv")));
        } else {
            state.navigate(session->root()->node(QFile::encodeName(folder + "/inner").toStdString()));
            QVERIFY(QDir(folder + "/inner").removeRecursively());
            state.navigation().rescanCurrentFolder();
            QTRY_VERIFY_WITH_TIMEOUT(!state.isRescanningFolder(), 20000);
        }
        QVERIFY2(banner.text().startsWith(text), qPrintable(banner.text()));
        QCOMPARE(banner.currentForm(), Form::plain);
        QVERIFY(banner.showsFailure());
        QCOMPARE(banner.symbol()->name(), QString("exclamationmark.triangle.fill"));
        QVERIFY(banner.symbol()->isVisible());
        QVERIFY(isCaution(pixel(banner, QPoint(1, 17))));
        saveShot(banner, "banner-failed-" + step);
    }

    // A banner belongs to the report it was raised over: the report of another source does not
    // show it, and it is back with its own. A deletion's result shows over the report on
    // screen when it ends, wherever it was started, and replaces the banner there was.
    void aBannerStaysWithTheReportItWasRaisedOver() {
        const QString home = environment.path("two");
        QVERIFY(writeFile(home + "/first/a.bin", 1'000'000));
        QVERIFY(writeFile(home + "/first/b.bin", 900'000));
        QVERIFY(writeFile(home + "/second/c.bin", 800'000));
        ViewMachine machine;
        AppState state(machine.environment(home));
        const auto scanned = [&](const QString& folder) {
            state.scanFolder(folder);
            ScanSession* session = state.sessions().last();
            return QTest::qWaitFor([&] { return !session->isScanning(); }, 20000) ? session : nullptr;
        };
        ScanSession* first = scanned(home + "/first");
        ScanSession* second = scanned(home + "/second");
        QVERIFY(first && second && first != second);
        const auto node = [&](const QString& relative) {
            return first->root()->node(QFile::encodeName(home + "/" + relative).toStdString());
        };
        FrameClock::shared().useRealTime(); // the countdown runs on its own timer
        Settings::setValue(Settings::deletePermanently, true);
        const auto deletedNow = [&] {
            return QTest::qWaitFor([&] { return !state.countdown() && !state.isDeleting() && state.collector().empty(); }, 20000);
        };
        state.open(first);
        ReportView report(state);
        report.resize(1180, 760);
        report.show();
        QVERIFY(QTest::qWaitForWindowExposed(&report));

        const auto a = node("first/a.bin");
        state.collect(a);
        state.startDeletionCountdown(true);
        QVERIFY(deletedNow());
        const QString freedA = "Deleted " + bytes(a->size);
        QCOMPARE(state.banner(), std::optional(freedA));
        QVERIFY(report.bannerWidget());
        QTRY_VERIFY(report.bannerWidget()->isVisible());

        state.open(second);
        QCOMPARE(state.banner(), std::nullopt);
        QVERIFY(!report.bannerWidget());
        state.open(first);
        QCOMPARE(state.banner(), std::optional(freedA));
        QVERIFY(report.bannerWidget());
        QTRY_VERIFY(report.bannerWidget()->isVisible());

        // Deleting from the first report, then moving on to the second during the countdown.
        const auto b = node("first/b.bin");
        state.collect(b);
        state.startDeletionCountdown(true);
        state.open(second);
        QVERIFY(deletedNow());
        QVERIFY(!QFile::exists(home + "/first/b.bin"));
        const QString freedB = "Deleted " + bytes(b->size);
        QCOMPARE(state.banner(), std::optional(freedB));
        QVERIFY(report.bannerWidget());
        state.open(first);
        QCOMPARE(state.banner(), std::nullopt); // the older result over the first is replaced
        state.open(second);
        QCOMPARE(state.banner(), std::optional(freedB));

        // What the second report raises shows there and not over the first.
        state.open(second);
        state.setBanner(QString("Could not export: the disk is full."));
        QVERIFY(report.bannerWidget());
        state.open(first);
        QCOMPARE(state.banner(), std::nullopt);
        QVERIFY(!report.bannerWidget());
        Settings::setValue(Settings::deletePermanently, false);
    }
};

QTEST_MAIN(BannerViewTests)
#include "BannerViewTests.moc"
