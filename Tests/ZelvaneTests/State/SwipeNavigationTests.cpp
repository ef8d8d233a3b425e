/*
 * Sends made-up wheel and mouse events through a real window and checks what a SwipeNavigator does
 * with them, and what a SwipeIndicator draws from the result. The events go to the window's native
 * handle, so they take Qt's normal route; input the navigator claims never reaches the counting
 * chart, and input it leaves alone raises the chart's counters. A scanned folder tree supplies the
 * history to move through, and a recorder stands in for the sound player. The order is the same
 * throughout: scan and walk the tree, start the navigator, show and activate the window, send
 * events, then compare amount, commitment, folder, sounds and counters.
 */
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Symbols.h"
#include "Zelvane/State/SwipeNavigation.h"
#include "Zelvane/Report/SwipeIndicator.h"
#include "Zelvane/UI/Theme.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// A widget that counts the input that reaches it.
class Target : public QWidget {
public:
    using QWidget::QWidget;
    int wheels = 0;
    int presses = 0;
    int releases = 0;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        // Accepting ends the event here; an ignored one would be passed on to the parent widget.
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
    // Qt delivers the second press of a quick pair as a double click in place of a press, so it is
    // counted with the presses.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        ++releases;
        event->accept();
    }
};

// A report-like window: the chart on the left, a strip that scrolls sideways on the right.
struct Window {
    QWidget window;
    // Both children belong to `window` through their parent pointer and are deleted with it, so
    // nothing here deletes them.
    Target* chart = new Target(&window);
    QScrollArea* strip = new QScrollArea(&window);
    QPointF overChart{100, 100};
    QPointF overStrip{500, 100};

    Window() {
        window.resize(640, 300);
        chart->setGeometry(0, 0, 400, 300);
        strip->setGeometry(420, 0, 200, 120);
        // Turning the bars off hides them but keeps the scroll range: the label is 900 wide in an
        // area 200 wide, so there is still room to scroll sideways. That range is what makes this
        // a side scroller.
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* wide = new QLabel("wide");
        wide->resize(900, 100);
        strip->setWidget(wide);
    }

    // Has to run before any event is sent: the native handle the senders below use exists only
    // once the window has been created on screen. Waiting for activation matters too, because one
    // test shows that an inactive window gets no navigation.
    void showActive() {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    void wheel(QPointF at, double dx, double dy, Qt::ScrollPhase phase, quint64 time = 0) {
        // Deltas are rounded to whole pixels. A test that expects an exact amount therefore needs
        // a distance per step that is whole, or the rounding would show up in the sum.
        const QPoint pixels{int(std::lround(dx)), int(std::lround(dy))};
        QWheelEvent event(at, window.mapToGlobal(at), pixels, pixels * 4, Qt::NoButton, Qt::NoModifier, phase, false);
        event.setTimestamp(time);
        // The event goes to the window handle and not to the chart, so Qt itself picks the child
        // under `at`. Sending it straight to a widget would skip that step and prove nothing about
        // who receives the input.
        QCoreApplication::sendEvent(window.windowHandle(), &event);
    }

    void button(QEvent::Type type, Qt::MouseButton button, QPointF at) {
        // The held buttons describe the state after the event: a press or double click includes
        // its own button, a release leaves none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, window.mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &event);
    }

    void click(Qt::MouseButton which, QPointF at) {
        button(QEvent::MouseButtonPress, which, at);
        button(QEvent::MouseButtonRelease, which, at);
    }

    // A two-finger swipe of `travel` pixels in `steps` moves, the fingers still down.
    void swipe(double travel, int steps = 4, quint64 start = 1000, quint64 every = 16) {
        // The opening event already carries one share of the distance, so the loop adds `steps -
        // 1` more and the shares sum to `travel`. With the defaults the moves are stamped 1000,
        // 1016, 1032 and 1048; with one step there is just the opening event.
        wheel(overChart, travel / steps, 0, Qt::ScrollBegin, start);
        for (int i = 1; i < steps; ++i) wheel(overChart, travel / steps, 0, Qt::ScrollUpdate, start + every * i);
    }

    void lift(quint64 time = 0) { wheel(overChart, 0, 0, Qt::ScrollEnd, time); }
};

// A scanned folder a/b/c with a file in each, opened in the state.
class Scanned {
public:
    explicit Scanned(const QtTestEnvironment& environment) {
        for (const char* path : {"tree/top.bin", "tree/a/one.bin", "tree/a/b/two.bin", "tree/a/b/c/three.bin", "tree/d/four.bin"})
            writeFile(environment.path(path), 4096);
        // Replaces what the state would take from the machine: no volumes, an eject that reports
        // failure, an empty mount table and no installed apps. The outcome then depends on the
        // tree written above and not on the computer running the test.
        AppState::Environment machine;
        machine.home = environment.home();
        machine.mountedVolumes = [] { return std::vector<VolumeInfo>{}; };
        machine.eject = [](const QString&, QString&) { return false; };
        machine.mountTable.clear();
        machine.loadInstalledApps = false;
        state = std::make_unique<AppState>(machine);
        base = environment.path("tree");
        state->scanFolder(base);
        // The scan finishes later than the call that starts it. The macro keeps processing events
        // while it waits, for at most 20 seconds, until there is an active scan that has ended and
        // a current folder to navigate from.
        QTRY_VERIFY_WITH_TIMEOUT(state->active() && !state->active()->isScanning() && state->current(), 20000);
    }

    FileNode::Ptr folder(const QString& relative) const {
        return state->current()->root()->node((base + "/" + relative).toStdString());
    }

    // Walks into a, a/b and a/b/c, then back once: two folders behind, one ahead.
    void walkIntoTheMiddle() {
        state->navigate(folder("a"));
        state->navigate(folder("a/b"));
        state->navigate(folder("a/b/c"));
        // The three moves leave the top folder, a and a/b behind and a/b/c current. Going back
        // makes a/b current, with the top folder and a behind and a/b/c ahead, so both directions
        // are open.
        state->goBack();
    }

    // Gives an empty string when the current folder has no path. It dereferences `current()`, so
    // call it only while there is a current folder.
    QString here() const { return QString::fromStdString(state->current()->path().value_or("")); }

    std::unique_ptr<AppState> state;
    QString base;
};

// Records the sounds a navigator asks for instead of playing them.
struct Sounds {
    std::vector<SoundPlayer::Sound> played;
    SwipeNavigator::Environment environment(bool swipesOn = true) {
        // The first function keeps a pointer to this object, so a Sounds must outlive the
        // navigator it was given to and must not be moved meanwhile. The second holds its own copy
        // of the flag, fixed at the time of the call.
        return {[this](const SoundPlayer::Sound& sound) { played.push_back(sound); }, [swipesOn] { return swipesOn; }};
    }
};

// The report as a user meets it: a scanned tree walked into its middle, a listening navigator,
// and an active window.
struct Scene {
    // The order of these members matters. The navigator is built from `sounds`, so it must come
    // after it and be destroyed before it, and the tests unpack the scene by position with
    // structured bindings: a swapped or added member breaks them.
    Scanned scanned;
    Sounds sounds;
    SwipeNavigator navigator;
    Window window;

    explicit Scene(const QtTestEnvironment& environment) : scanned(environment), navigator(sounds.environment()) {
        scanned.walkIntoTheMiddle();
        navigator.start(*scanned.state);
        window.showActive();
    }
    // The body runs before any member is destroyed, so the navigator stops while the state and the
    // window still exist. Tests that have already stopped it rely on a second stop being harmless,
    // which the "stopped" case below exercises.
    ~Scene() { navigator.stop(); }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` fills a table first, and its
// namesake then runs once for every row, fetching the columns by name, so the names in both must
// agree. The environment is shared by the tests, while each run scans its own state.
class SwipeNavigationTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

private slots:
    void eventsReachTheViewsUntouchedWhereNoGestureMayNavigate_data() {
        QTest::addColumn<QString>("situation");
        for (const char* row : {"list of sources", "uninstaller", "window not key", "sheet open",
                                "over a side scroller", "stopped", "state gone", "navigator gone", "swipes off"})
            QTest::newRow(row) << QString(row);
    }
    void eventsReachTheViewsUntouchedWhereNoGestureMayNavigate() {
        QFETCH(QString, situation);
        Scanned scanned(environment);
        scanned.walkIntoTheMiddle();
        const QString start = scanned.here();
        Sounds sounds;
        // Held by pointer so that one of the situations can destroy it before the events are sent.
        // It is started before the window exists, so it has to notice input to windows created
        // later.
        auto navigator = std::make_unique<SwipeNavigator>(sounds.environment(situation != "swipes off"));
        navigator->start(*scanned.state);
        Window window;
        window.showActive();
        QWidget other;
        // Lives on the stack although it has a parent. That works because it is declared after
        // `window` and so is destroyed first, which removes it from the parent's children; the
        // other way round the parent would try to delete it.
        QDialog sheet(&window.window);
        QPointF at = window.overChart;
        Target* receiver = window.chart;

        if (situation == "list of sources") scanned.state->showSources();
        if (situation == "uninstaller") scanned.state->show(AppState::Section::uninstall);
        if (situation == "window not key") {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        if (situation == "sheet open") {
            // Modality has to be set before the dialog is shown, as changing it on a visible
            // window has no effect.
            sheet.setWindowModality(Qt::WindowModal);
            sheet.show();
            // Showing the sheet can take activation away from the window. Activating the window
            // again makes the sheet the reason for the outcome, and not a lost activation, which
            // has its own row.
            window.window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window.window));
            receiver = nullptr; // the toolkit itself keeps input from a window under a sheet
        }
        if (situation == "over a side scroller") {
            at = window.overStrip;
            // The strip counts nothing, so this row checks just the amount, the commitment, the
            // folder and the silence.
            receiver = nullptr;
        }
        if (situation == "stopped") {
            navigator->stop();
            navigator->stop();
        }
        // The navigator stays started after its state is destroyed, and the events that follow
        // must still pass through without touching the dead state.
        if (situation == "state gone") scanned.state.reset();
        if (situation == "navigator gone") navigator.reset();

        const int wheelsBefore = receiver ? receiver->wheels : 0;
        window.wheel(at, 30, 2, Qt::ScrollBegin);
        window.wheel(at, 30, 2, Qt::ScrollUpdate);
        window.wheel(at, 0, 0, Qt::ScrollEnd);
        // With swipes switched off the clicks are left out, so that row makes no statement about
        // the mouse buttons.
        if (situation != "swipes off") {
            window.click(Qt::BackButton, at);
            window.click(Qt::ForwardButton, at);
        }

        if (receiver) {
            // Three wheel events were sent, and the last, which has no movement, counts as well:
            // the chart must also see the end of a scroll it saw begin.
            QCOMPARE(receiver->wheels - wheelsBefore, 3);
            if (situation != "swipes off") {
                // A Back followed by a Forward would end in the same folder, so the folder check
                // below cannot tell on its own whether the buttons navigated. These counts can: a
                // click used for navigation would be missing from them.
                QCOMPARE(receiver->presses, 2);
                QCOMPARE(receiver->releases, 2);
            }
        }
        if (navigator) {
            QCOMPARE(navigator->amount(), 0.0);
            QVERIFY(!navigator->isCommitted());
        }
        // Some situations leave no state or no current folder, and then there is no position to
        // compare.
        if (scanned.state && scanned.state->current()) QCOMPARE(scanned.here(), start);
        QVERIFY(sounds.played.empty());
        if (navigator) navigator->stop();
    }

    void theMouseButtonsGoBackAndForwardAtOnce() {
        Scene scene(environment);
        auto& [scanned, sounds, navigator, window] = scene;
        navigator.start(*scanned.state); // a second start only replaces the state
        int changes = 0;
        connect(&navigator, &SwipeNavigator::changed, [&] { ++changes; });

        window.click(Qt::BackButton, window.overChart);
        QCOMPARE(scanned.here(), scanned.base + "/a");
        QCOMPARE(scanned.state->backStack().size(), 1u);
        // A quick second press arrives as a double click and still counts.
        window.button(QEvent::MouseButtonDblClick, Qt::BackButton, window.overChart);
        window.button(QEvent::MouseButtonRelease, Qt::BackButton, window.overChart);
        QCOMPARE(scanned.here(), scanned.base);
        // The releases are swallowed along with the presses that navigated. A view that saw a
        // release without its press would be left with half a click.
        QCOMPARE(window.chart->presses + window.chart->releases, 0);

        // Nowhere further back: the press is the views' own.
        window.click(Qt::BackButton, window.overChart);
        QCOMPARE(scanned.here(), scanned.base);
        QCOMPARE(window.chart->presses, 1);
        QCOMPARE(window.chart->releases, 1);

        // Three folders lie ahead of the top one: a, a/b and a/b/c. The first three clicks use
        // them up and the fourth finds nowhere to go, so it reaches the chart and raises its
        // presses from 1 to 2.
        for (int i = 0; i < 4; ++i) window.click(Qt::ForwardButton, window.overChart);
        QCOMPARE(scanned.here(), scanned.base + "/a/b/c");
        QCOMPARE(window.chart->presses, 2);

        window.click(Qt::LeftButton, window.overChart);
        QCOMPARE(window.chart->presses, 3);
        QCOMPARE(scanned.here(), scanned.base + "/a/b/c");

        // Buttons move neither the arrows nor the sound.
        QCOMPARE(changes, 0);
        QVERIFY(sounds.played.empty());
        // Stops the navigator while `changes` still exists. The connected lambda refers to that
        // counter, which goes out of scope before the scene does.
        navigator.stop();
    }

    void onlyAHorizontalScrollAtAGesturesStartIsTracked_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("tracked");
        QTest::newRow("began, sideways") << int(Qt::ScrollBegin) << 12.0 << 3.0 << true;
        QTest::newRow("began, sideways towards forward") << int(Qt::ScrollBegin) << -12.0 << -3.0 << true;
        QTest::newRow("began, upright") << int(Qt::ScrollBegin) << 3.0 << 12.0 << false;
        // Equal distances on both axes count as a scroll: the sideways part has to be the larger
        // one.
        QTest::newRow("began, diagonal") << int(Qt::ScrollBegin) << 8.0 << -8.0 << false;
        // An update with no beginning before it cannot start a swipe, however sideways it is.
        QTest::newRow("update") << int(Qt::ScrollUpdate) << 12.0 << 0.0 << false;
        QTest::newRow("end") << int(Qt::ScrollEnd) << 12.0 << 0.0 << false;
        QTest::newRow("momentum") << int(Qt::ScrollMomentum) << 12.0 << 0.0 << false;
        QTest::newRow("a wheel without phases") << int(Qt::NoScrollPhase) << 12.0 << 0.0 << false;
    }
    void onlyAHorizontalScrollAtAGesturesStartIsTracked() {
        QFETCH(int, phase);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(bool, tracked);
        Scene scene(environment);
        auto& [scanned, sounds, navigator, window] = scene;

        window.wheel(window.overChart, dx, dy, Qt::ScrollPhase(phase));
        window.wheel(window.overChart, dx, dy, Qt::ScrollUpdate);
        // A tracked gesture keeps both events from the chart, the opening one included; an
        // untracked one lets both through, even though the second may be sideways.
        QCOMPARE(window.chart->wheels, tracked ? 0 : 2);
        QCOMPARE(navigator.amount() != 0, tracked);
        // A positive `dx` gives a positive amount, which means back; a negative one means forward.
        if (tracked) QCOMPARE(navigator.amount() > 0, dx > 0);
        navigator.stop();
        QCOMPARE(navigator.amount(), 0.0);
    }

    void aGestureThatBeginsStillStartsWithItsFirstMovement() {
        Scene scene(environment);
        auto& [scanned, sounds, navigator, window] = scene;

        window.wheel(window.overChart, 0, 0, Qt::ScrollBegin);
        window.wheel(window.overChart, 0, 0, Qt::ScrollUpdate);
        window.wheel(window.overChart, 24, 0, Qt::ScrollUpdate);
        window.wheel(window.overChart, 24, 0, Qt::ScrollUpdate);
        // The two events without movement leave the decision open and pass to the chart, hence its
        // count of 2. The first one that moves decides, and its own distance counts too: 24 + 24 =
        // 48 pixels.
        QCOMPARE(navigator.amount(), 48.0 / SwipeTracking::travel);
        QCOMPARE(window.chart->wheels, 2);
        navigator.stop();

        // Its first movement upright: the gesture is a scroll and stays one.
        window.wheel(window.overChart, 0, 0, Qt::ScrollBegin);
        window.wheel(window.overChart, 0, 24, Qt::ScrollUpdate);
        window.wheel(window.overChart, 24, 0, Qt::ScrollUpdate);
        QCOMPARE(navigator.amount(), 0.0);
    }

    void aDirectionWithNowhereToGoIsHeldAtZero_data() {
        QTest::addColumn<int>("behind");
        QTest::addColumn<int>("ahead");
        QTest::addColumn<double>("farBack");
        QTest::addColumn<double>("farForward");
        QTest::newRow("only back") << 1 << 0 << 1.0 << 0.0;
        QTest::newRow("only forward") << 0 << 1 << 0.0 << -1.0;
        QTest::newRow("both") << 1 << 1 << 1.0 << -1.0;
    }
    void aDirectionWithNowhereToGoIsHeldAtZero() {
        QFETCH(int, behind);
        QFETCH(int, ahead);
        QFETCH(double, farBack);
        QFETCH(double, farForward);
        Scene scene(environment);
        auto& [scanned, sounds, navigator, window] = scene;
        // Entering a/b/c afresh drops what lay ahead, which leaves just the way back. Going back
        // until the history is empty does the opposite. The two comparisons after this confirm the
        // setup before any swipe is judged.
        if (!ahead) scanned.state->navigate(scanned.folder("a/b/c"));
        while (!behind && !scanned.state->backStack().empty()) scanned.state->goBack();
        QCOMPARE(!scanned.state->backStack().empty(), bool(behind));
        QCOMPARE(!scanned.state->forwardStack().empty(), bool(ahead));

        // Three times the full distance, so an open direction has to stop at 1 or -1 and a closed
        // one has to stay at 0.
        window.swipe(3 * SwipeTracking::travel);
        QCOMPARE(navigator.amount(), farBack);
        // The fingers are still down here. Stopping and starting again clears the gesture, so the
        // next swipe does not inherit its side.
        navigator.stop();
        navigator.start(*scanned.state);
        window.swipe(-3 * SwipeTracking::travel);
        QCOMPARE(navigator.amount(), farForward);
        navigator.stop();

        // The first side the swipe moves to is the only one it has.
        navigator.start(*scanned.state);
        if (behind && ahead) {
            window.swipe(0.3 * SwipeTracking::travel, 1);
            QCOMPARE(navigator.amount(), 0.3);
            // The sum is 0.3 - 0.9 = -0.6, which lies on the forward side. Forward is open in this
            // row, yet the gesture began towards back, so it is held at 0 and does not cross over.
            window.wheel(window.overChart, -0.9 * SwipeTracking::travel, 0, Qt::ScrollUpdate);
            QCOMPARE(navigator.amount(), 0.0);
        }
        navigator.stop();
    }

    void aCompletedSwipeNavigatesOnceTicksAndComesToRest_data() {
        QTest::addColumn<double>("travel");
        QTest::addColumn<QString>("arrivesAt");
        QTest::addColumn<int>("step");
        QTest::newRow("back") << 0.6 << "/a" << 2;
        QTest::newRow("forward") << -0.6 << "/a/b/c" << 5;
    }
    void aCompletedSwipeNavigatesOnceTicksAndComesToRest() {
        QFETCH(double, travel);
        QFETCH(QString, arrivesAt);
        QFETCH(int, step);
        Scene scene(environment);
        auto& [scanned, sounds, navigator, window] = scene;
        // A child of the chart on the stack: it is declared after the scene, so it is gone before
        // the chart could delete it.
        SwipeIndicator indicator(navigator, window.chart);
        std::vector<std::pair<double, bool>> seen;
        // Keeps every state the navigator announces, so that the animation can be checked
        // afterwards as a whole and not just at its end.
        connect(&navigator, &SwipeNavigator::changed, [&] { seen.emplace_back(navigator.amount(), navigator.isCommitted()); });

        window.swipe(travel * SwipeTracking::travel);
        // At 0.6 the swipe is past halfway, but distance alone neither commits nor navigates while
        // the fingers are down. The lift does both at once, before the animation has run.
        QVERIFY(!navigator.isCommitted());
        QCOMPARE(scanned.here(), scanned.base + "/a/b");
        window.lift();
        QVERIFY(navigator.isCommitted());
        QCOMPARE(scanned.here(), scanned.base + arrivesAt);
        QVERIFY(sounds.played == std::vector{SoundPlayer::Sound::tick(step)});

        // What the device still sends of the gesture after the lift is the gesture's.
        window.wheel(window.overChart, travel * 10, 0, Qt::ScrollMomentum);
        QCOMPARE(window.chart->wheels, 0);

        QTRY_VERIFY(!navigator.isCommitted());
        QCOMPARE(navigator.amount(), 0.0);
        QCOMPARE(sounds.played.size(), 1u);
        QCOMPARE(scanned.here(), scanned.base + arrivesAt);
        // It moved on towards a whole swipe before coming to rest, never past it.
        double furthest = 0;
        for (const auto& [amount, committed] : seen) {
            QVERIFY(std::abs(amount) <= 1);
            furthest = std::max(furthest, std::abs(amount));
        }
        // The swipe was lifted at 0.6, so reaching 1 shows that the animation carried it on rather
        // than dropping straight back to 0.
        QCOMPARE(furthest, 1.0);
        // From the lift until the gesture completes, the arrow shows, armed.
        const auto lifted = std::find_if(seen.begin(), seen.end(), [](const auto& entry) { return entry.second; });
        QVERIFY(lifted != seen.end());
        // Stops two entries short of the end. The last one is the state at rest, with amount 0,
        // for which `arrow` gives nothing to dereference; it is compared by itself afterwards.
        for (auto entry = lifted; entry + 2 < seen.end(); ++entry) {
            QVERIFY(entry->second);
            QVERIFY(SwipeIndicator::arrow(entry->first, 1)->armed);
        }
        QCOMPARE(seen.back(), std::make_pair(0.0, false));

        // After the rest, momentum is the views' again.
        window.wheel(window.overChart, 5, 0, Qt::ScrollMomentum);
        QCOMPARE(window.chart->wheels, 1);
        navigator.stop();
    }

    void whenALiftedSwipeCompletes_data() {
        QTest::addColumn<double>("travel");
        QTest::addColumn<quint64>("every");      // milliseconds between moves
        QTest::addColumn<double>("pullBack");    // a last quick move the other way
        QTest::addColumn<quint64>("restBefore"); // milliseconds still before the lift
        QTest::addColumn<bool>("completes");
        QTest::newRow("short and slow") << 0.3 << quint64(100) << 0.0 << quint64(0) << false;
        QTest::newRow("past halfway") << 0.55 << quint64(100) << 0.0 << quint64(0) << true;
        QTest::newRow("short but flicked") << 0.3 << quint64(8) << 0.0 << quint64(8) << true;
        // The same movement as the row before, but 300 ms of rest before the lift use up the
        // flick, and 0.3 is too short to complete by distance.
        QTest::newRow("flicked, then held still") << 0.3 << quint64(8) << 0.0 << quint64(300) << false;
        QTest::newRow("towards forward, quick") << -0.4 << quint64(8) << 0.0 << quint64(8) << true;
        // The swipe ends at 0.7 - 0.15 = 0.55, the distance that completes in the second row. Here
        // the quick last move points the other way, and that outweighs the distance.
        QTest::newRow("far, then pulled back quickly") << 0.7 << quint64(100) << -0.15 << quint64(8) << false;
    }
    void whenALiftedSwipeCompletes() {
        QFETCH(double, travel);
        QFETCH(quint64, every);
        QFETCH(double, pullBack);
        QFETCH(quint64, restBefore);
        QFETCH(bool, completes);
        Scene scene(environment);
        auto& [scanned, sounds, navigator, window] = scene;
        const QString start = scanned.here();

        quint64 time = 1000;
        window.swipe(travel * SwipeTracking::travel, 4, time, every);
        // Moves the clock to the last of the four moves, which came at 1000 + 3 * `every`. With 8
        // ms between moves that is 1024, and a rest of 8 puts the lift at 1032.
        time += 3 * every;
        if (pullBack != 0) window.wheel(window.overChart, pullBack * SwipeTracking::travel, 0, Qt::ScrollUpdate, time += 8);
        window.lift(time + restBefore);
        QCOMPARE(navigator.isCommitted(), completes);
        QCOMPARE(scanned.here() != start, completes);
        QCOMPARE(sounds.played.size(), completes ? 1u : 0u);
        QTRY_COMPARE(navigator.amount(), 0.0);
        QVERIFY(!navigator.isCommitted());
        // Checked again at rest: an abandoned swipe must not navigate late, nor a completed one be
        // undone.
        QCOMPARE(scanned.here() != start, completes);
    }

    void aNewGestureEndsTheOneBeforeIt() {
        Scene scene(environment);
        auto& [scanned, sounds, navigator, window] = scene;

        window.swipe(0.8 * SwipeTracking::travel);
        window.lift();
        QCOMPARE(scanned.here(), scanned.base + "/a");
        window.swipe(-0.2 * SwipeTracking::travel); // while the first still animates
        QVERIFY(!navigator.isCommitted());
        // The new gesture counts from 0. If it took over the amount of the running animation, the
        // result would not be exactly -0.2.
        QCOMPARE(navigator.amount(), -0.2);
        // Fingers that never lifted: the next gesture ends this one, going nowhere.
        window.swipe(0.3 * SwipeTracking::travel);
        QCOMPARE(navigator.amount(), 0.3);
        QCOMPARE(scanned.here(), scanned.base + "/a");
        QCOMPARE(sounds.played.size(), 1u);
        navigator.stop();
        QCOMPARE(navigator.amount(), 0.0);
    }

    void theArrowFollowsTheAmount_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("committed");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("armed");
        QTest::newRow("halfway back") << 0.5 << 0.0 << "chevron.left" << 0.8 << 0.5 << -20.0 << false;
        QTest::newRow("halfway forward") << -0.5 << 0.0 << "chevron.right" << 0.8 << 0.5 << 20.0 << false;
        QTest::newRow("almost there") << 0.95 << 0.0 << "chevron.left" << 0.98 << 0.95 << -2.0 << false;
        // From here on the rows are armed, and the part that grows with the amount is enlarged by
        // 1.1: 0.6 + 0.4 * 0.96 * 1.1 = 1.0224. Unarmed it is plain 0.6 + 0.4 * amount, so 0.5
        // gives 0.8. The offset is 40 pixels times the missing part: 0.04 * 40 = 1.6. Together
        // with the row above, this places the arming distance above 0.95 and no higher than 0.96.
        QTest::newRow("armed by distance") << 0.96 << 0.0 << "chevron.left" << 0.6 + 0.4 * 0.96 * 1.1 << 0.96 << -1.6 << true;
        QTest::newRow("armed by commitment") << -0.5 << 1.0 << "chevron.right" << 0.6 + 0.4 * 0.5 * 1.1 << 0.5 << 20.0 << true;
        QTest::newRow("whole") << 1.0 << 1.0 << "chevron.left" << 1.04 << 1.0 << 0.0 << true;
    }
    void theArrowFollowsTheAmount() {
        QFETCH(double, amount);
        QFETCH(double, committed);
        QFETCH(QString, symbol);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        QFETCH(double, offset);
        QFETCH(bool, armed);
        const auto arrow = SwipeIndicator::arrow(amount, committed);
        QVERIFY(arrow);
        QCOMPARE(arrow->symbol, symbol);
        QVERIFY(qFuzzyCompare(arrow->scale, scale));
        QVERIFY(qFuzzyCompare(arrow->opacity, opacity));
        // `qFuzzyCompare` measures relative to its operands, so a tiny rounding error next to an
        // expected 0 would fail, as could happen in the last row. Adding 1 to both sides avoids
        // that.
        QVERIFY(qFuzzyCompare(1 + arrow->offset, 1 + offset));
        QCOMPARE(arrow->armed, armed);
        QCOMPARE(arrow->fill, armed ? Theme::accent() : Theme::panelHover());
        QCOMPARE(arrow->glyph, armed ? Theme::background() : Theme::accent());
        QVERIFY(std::abs(arrow->ring.alphaF() - (armed ? 0.0 : 0.5)) < 0.01);
        // At amount 0 there is no arrow at all, committed or not, so callers must check the result
        // before using it.
        QVERIFY(!SwipeIndicator::arrow(0, committed));
    }

    void theCommittedLookSpringsIn() {
        QCOMPARE(SwipeIndicator::spring(0), 0.0);
        QCOMPARE(SwipeIndicator::spring(1), 1.0);
        double peak = 0;
        for (int i = 0; i <= 100; ++i) peak = std::max(peak, SwipeIndicator::spring(i / 100.0));
        // An under-damped spring overshoots a little and settles before the animation ends.
        QVERIFY(peak > 1.0 && peak < 1.1);
        // The curve must already be near 1 shortly before the end; since its end value is exactly
        // 1, anything else would show as a jump.
        QVERIFY(std::abs(SwipeIndicator::spring(0.99) - 1) < 0.01);
    }

    void theIndicatorDrawsAtTheEdgeAndLetsInputThrough() {
        Scene scene(environment);
        auto& [scanned, sounds, navigator, window] = scene;
        // Owned by the chart, which deletes it, unlike the indicator on the stack in the earlier
        // test.
        auto* indicator = new SwipeIndicator(navigator, window.chart);
        indicator->show();
        QCOMPARE(indicator->geometry(), window.chart->rect());
        window.chart->resize(380, 280);
        QCOMPARE(indicator->geometry(), QRect(0, 0, 380, 280));

        // Gives the highest alpha in the columns from `fromX` up to but not including `toX`, over
        // the full height. 0 means nothing was painted there.
        auto strongest = [&](const QImage& image, int fromX, int toX) {
            int alpha = 0;
            for (int x = fromX; x < toX; ++x)
                for (int y = 0; y < image.height(); ++y) alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
            return alpha;
        };
        auto picture = [&] {
            QImage image(indicator->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Empty flags leave out the window background and the children that `render` would
            // otherwise include, so a nonzero alpha can only come from the indicator's own
            // painting.
            indicator->render(&image, {}, {}, QWidget::RenderFlags());
            return image;
        };
        QCOMPARE(strongest(picture(), 0, 380), 0); // nothing at rest

        window.swipe(0.5 * SwipeTracking::travel);
        QImage image = picture();
        QVERIFY(strongest(image, 0, 60) > 0);
        QCOMPARE(strongest(image, 60, 380), 0);
        // At 0.5 the arrow sits 20 pixels left of its place: its centre at 6 + 22 - 20.
        QVERIFY(qAlpha(image.pixel(8, 140)) > 0);
        // The chart is 280 high, so the arrow is centred at 140; this point, 40 pixels above, lies
        // outside it.
        QCOMPARE(qAlpha(image.pixel(8, 100)), 0);

        // The indicator takes no input: the chart beneath receives it.
        QCOMPARE(window.window.childAt(QPoint(8, 140)), window.chart);
        // The swipe is still being tracked at this point, and an ordinary click must get through
        // all the same.
        window.click(Qt::LeftButton, {8, 140});
        QCOMPARE(window.chart->presses, 1);
        navigator.stop();
        QCOMPARE(strongest(picture(), 0, 380), 0);
    }

    void theArrowsHaveTheirGlyphs() {
        const QFont font = Symbols::font(17, true);
        const QFontMetrics metrics(font);
        for (const char* name : {"chevron.left", "chevron.right"}) {
            const QString glyph = Symbols::glyph(name);
            // Exactly one UTF-16 unit, so that `at(0)` below is the whole character and not half
            // of a surrogate pair.
            QCOMPARE(glyph.size(), 1);
            QVERIFY2(metrics.inFont(glyph.at(0)), name);
        }
        QVERIFY(Symbols::glyph("no.such.symbol").isEmpty());
    }
};

// Supplies `main` with an application object. The test class is declared in a .cpp file, so its
// moc output has to be included after it.
QTEST_MAIN(SwipeNavigationTests)
#include "SwipeNavigationTests.moc"
