#include "Zelvane/Report/RailCat.h"

#include "Zelvane/Platform/DirectFrames.h"
#include "Zelvane/Platform/PointerTracker.h"
#include "Zelvane/Platform/WindowPixels.h"
#include "Zelvane/Platform/ReducedMotion.h"
#include "Zelvane/Report/BannerView.h"
#include "Zelvane/Report/CatPainter.h"
#include "Zelvane/Report/CatPictures.h"
#include "Zelvane/Report/SpeechBubble.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/FrameClock.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ViewFixtures.h"

#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <QEnterEvent>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>

using zelvane::CatBrain;
using zelvane::CatPainter;
using zelvane::CatPictures;
using zelvane::PointerTracker;
using zelvane::CatPose;
using zelvane::FrameClock;
using zelvane::RailCat;
using zelvane::ReducedMotion;
using zelvane::SpeechBubble;
using Act = CatBrain::Act;

namespace {

// A window like the main one, holding a cat where the rail puts it.
struct Window {
    QWidget widget;
    RailCat* cat = new RailCat(&widget);
    explicit Window(const QString& name = "main") {
        widget.setObjectName(name);
        widget.resize(400, 300);
        cat->move(6, 6);
        cat->setRandom([] { return 0.0; });
        widget.show();
    }
};

void frames(int count, double step = 1.0 / 60) {
    for (int i = 0; i < count; ++i) FrameClock::shared().advance(step);
}

// The largest difference of one colour channel (and alpha) between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// A window whose background changes under the cat, so that a frame shows whether what lies
// beneath it was kept.
void paintBackdrop(QWidget& widget) {
    QLinearGradient gradient(0, 0, 80, 80);
    gradient.setColorAt(0, QColor(200, 40, 40));
    gradient.setColorAt(1, QColor(30, 60, 220));
    QPalette palette = widget.palette();
    palette.setBrush(QPalette::Window, QBrush(gradient));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// What the window shows at a rectangle of device pixels.
QImage shownAt(QWidget& window, QRect device) {
    const double ratio = window.devicePixelRatioF();
    const QRect logical(QPointF(device.topLeft() / ratio).toPoint(), QSizeF(device.size() / ratio).toSize());
    return window.screen()->grabWindow(window.winId(), logical.x(), logical.y(), logical.width(), logical.height()).toImage();
}

// Frames go straight to the window only where a point is a whole number of device pixels.
#define skipUnlessWholePixels(widget) \
    if (std::fmod((widget).devicePixelRatioF(), 1.0) != 0) QSKIP("frames go straight at whole device pixels only")

// The frames put straight on the window, kept as they were put.
struct PutFrames {
    std::vector<std::pair<QImage, QPoint>> frames;
    explicit PutFrames(RailCat& cat, bool reachDisplay = false) {
        cat.directFrames().put = [this, reachDisplay](QWindow* window, const QImage& frame, QPoint at) {
            if (reachDisplay && !zelvane::WindowPixels::put(window, frame, at)) return false;
            frames.emplace_back(frame.copy(), at);
            return true;
        };
    }
};

// A main window over the backdrop, shown with the pointer away from the cat (which would
// speak and float its bubble over itself), and the frames it puts straight.
struct BackdropWindow {
    bool pointerAway = (QCursor::setPos(1000, 1000), true);
    Window window;
    PutFrames put;
    explicit BackdropWindow(bool reachDisplay = false) : put(*window.cat, reachDisplay) { paintBackdrop(window.widget); }
};

} // namespace

class RailCatTests : public QObject {
    Q_OBJECT
private slots:
    void init() {
        FrameClock::shared().setManualTime(1000);
        ReducedMotion::shared().force(false);
    }

    void reducedMotionKeepsTheCatStillAndItsBrainUntouched() {
        ReducedMotion::shared().force(true);
        Window window;
        QVERIFY(!window.cat->isAnimating());
        frames(60);
        QCOMPARE(window.cat->framesDrawn(), 0);
        QCOMPARE(window.cat->pose(), CatPose::resting());
        QCOMPARE(window.cat->brain().nextBlink, 0.0); // never asked for a pose

        // Turned off, the cat moves again; turned on mid-act, it comes back to rest at once.
        ReducedMotion::shared().force(false);
        QVERIFY(window.cat->isAnimating());
        window.cat->brain().pending = Act::yawn;
        frames(30);
        QVERIFY(window.cat->pose() != CatPose::resting());
        ReducedMotion::shared().force(true);
        QCOMPARE(window.cat->pose(), CatPose::resting());
        const int drawn = window.cat->framesDrawn();
        frames(30);
        QCOMPARE(window.cat->framesDrawn(), drawn);
    }

    void drawsThirtyFramesASecondWhenActiveAndEightOtherwise() {
        Window window;
        QApplication::setActiveWindow(&window.widget);
        QVERIFY(window.cat->isActiveWindow());
        QCOMPARE(window.cat->minimumInterval(), 1.0 / 30);
        frames(60);
        QCOMPARE(window.cat->framesDrawn(), 30);

        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(!window.cat->isActiveWindow());
        QCOMPARE(window.cat->minimumInterval(), 1.0 / 8);
        const int before = window.cat->framesDrawn();
        frames(60);
        QCOMPARE(window.cat->framesDrawn() - before, 8);

        // A hidden cat takes no frames at all.
        window.widget.hide();
        QVERIFY(!window.cat->isAnimating());
    }

    void theBubbleKeepsTheNewestLineForItsOwnTime() {
        Window window;
        RailCat& cat = *window.cat;
        cat.say("Purrrr…");
        frames(60);
        cat.say("Mrrrow ♥");
        QCOMPARE(cat.bubble(), std::optional<QString>("Mrrrow ♥"));
        frames(3, 1.0); // 4.2 s after the first line: it does not clear the second
        FrameClock::shared().advance(0.2);
        QCOMPARE(cat.bubble(), std::optional<QString>("Mrrrow ♥"));
        FrameClock::shared().advance(1.0);
        QVERIFY(!cat.bubble());
    }

    void theSameLineTwiceGoesWhenTheFirstOneEnds() {
        ReducedMotion::shared().force(true); // the bubble does not depend on frames
        Window window;
        RailCat& cat = *window.cat;
        cat.say("Pet me!");
        FrameClock::shared().advance(1);
        cat.say("Pet me!");
        FrameClock::shared().advance(3.1);
        cat.settle();
        QCOMPARE(cat.bubble(), std::optional<QString>("Pet me!"));
        FrameClock::shared().advance(0.1);
        cat.settle();
        QVERIFY(!cat.bubble());
    }

    void aClickDuringANapStartsPurringOnTheNextFrame() {
        Window window;
        RailCat& cat = *window.cat;
        cat.brain().pending = Act::sleep;
        frames(4);
        QCOMPARE(cat.brain().act, Act::sleep);
        QTest::mouseClick(&cat, Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(cat.brain().pending, std::optional<Act>(Act::purr));
        QCOMPARE(cat.brain().act, Act::sleep);
        QVERIFY(cat.bubble() && RailCat::Lines::petted().contains(*cat.bubble()));
        const int drawn = cat.framesDrawn();
        while (cat.framesDrawn() == drawn) frames(1);
        QCOMPARE(cat.brain().act, Act::purr);
        QCOMPARE(cat.brain().actStart, FrameClock::shared().now());
    }

    void thePointerIsReadOverTheMainWindowOnly() {
        {
            Window window;
            QPoint onScreen = window.widget.mapToGlobal(QPoint(300, 100));
            window.cat->cursor = [&] { return onScreen; };
            // The gaze anchor: 6 + 33 across, 6 + 0.45 × 60 down.
            QCOMPARE(window.cat->pointer(), std::optional<QPointF>(QPointF(300 - 39, 100 - 33)));
            onScreen = window.widget.mapToGlobal(QPoint(0, 0));
            QCOMPARE(window.cat->pointer(), std::optional<QPointF>(QPointF(-39, -33)));
            // The brain sees it: far to the right and high up is a clamped gaze.
            onScreen = window.widget.mapToGlobal(QPoint(39 + 520, 33 - 1000));
            frames(2);
            QCOMPARE(window.cat->pose().gaze, QPointF(1, -1));
        }
        Window elsewhere("settings");
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!elsewhere.cat->pointer());
    }

    // On X every question about the pointer is a round trip to the display server. The cat
    // draws thirty frames a second but asks a few times a second at most; over our windows
    // the motion events tell it without asking.
    void theCatAsksWhereThePointerIsAFewTimesASecond() {
        Window window;
        QApplication::setActiveWindow(&window.widget);
        PointerTracker& tracker = PointerTracker::shared();
        QPoint pointer = window.widget.mapToGlobal(QPoint(300, 100));
        // The question goes to this test's pointer, and back to the one asked before when it ends.
        struct Asking {
            PointerTracker& tracker;
            std::function<QPoint()> before = tracker.query;
            ~Asking() { tracker.query = before; }
        } asking{tracker};
        tracker.query = [&] { return pointer; };
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window.widget.windowHandle(), &leave);
        const int before = tracker.queries();
        frames(120);
        QCOMPARE(window.cat->framesDrawn(), 60);
        QVERIFY2(tracker.queries() - before <= 9, qPrintable(QString::number(tracker.queries() - before)));
        QVERIFY(window.cat->pose().gaze.x() > 0.9); // it looks at the pointer far to its right
        window.cat->brain().nextAct = 1e9; // no act that looks elsewhere

        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(window.widget.mapToGlobal(QPoint(39 - 520, 33))),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.widget.windowHandle(), &move);
        const int asked = tracker.queries();
        frames(60);
        QCOMPARE(tracker.queries(), asked);
        QVERIFY(window.cat->pose().gaze.x() < -0.9); // and turns to where the pointer went
    }

    // A frame copies its still parts from pictures and looks as the painter draws its pose,
    // at most a shade apart on the rims where a copied part lies over a painted one.
    void aFrameLooksAsThePainterDrawsIt() {
        Window window;
        window.cat->cursor = [] { return QPoint(0, 0); };
        frames(20);
        const CatPose pose = CatPictures::snapped(window.cat->pose());
        QImage expected(RailCat::frameSize, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        CatPainter(pose, 0).draw(painter, QSizeF(RailCat::frameSize));
        painter.end();
        for (int copiedFaces = 0; copiedFaces <= 1; ++copiedFaces) {
            QImage image(RailCat::frameSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            window.cat->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            QCOMPARE(window.cat->pictures().facesCopied(), copiedFaces); // the same pose again: its face is copied
            const int largest = largestDifference(image, expected);
            QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
        }
        QCOMPARE(window.cat->pictures().tailPictures(), 1);
    }

    void hoverAndChatterLines() {
        Window window;
        RailCat& cat = *window.cat;
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), window.widget.mapToGlobal(QPointF(16, 16)));
        QCoreApplication::sendEvent(&cat, &enter);
        QVERIFY(cat.isHovered());
        QCOMPARE(cat.bubble(), std::optional<QString>(RailCat::Lines::hoverHappy().first()));
        // Chatter waits while the pointer is on the cat, and comes 20 s after the cat appeared.
        FrameClock::shared().advance(20);
        QCOMPARE(cat.bubble(), std::optional<QString>());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&cat, &leave);
        QVERIFY(!cat.isHovered());
        FrameClock::shared().advance(39.9);
        QVERIFY(!cat.bubble());
        FrameClock::shared().advance(0.1); // the next round: 40 s with a draw of 0
        QCOMPARE(cat.bubble(), std::optional<QString>(RailCat::Lines::happy().first()));
        // Hidden, the cat stops talking; shown again it waits 20 s once more.
        window.widget.hide();
        ReducedMotion::shared().force(true);
        FrameClock::shared().advance(200);
        cat.settle();
        QVERIFY(!cat.bubble());
        window.widget.show();
        FrameClock::shared().advance(19.9);
        cat.settle();
        QVERIFY(!cat.bubble());
        FrameClock::shared().advance(0.1);
        cat.settle();
        QVERIFY(cat.bubble());
    }

    void theBubbleFloatsBesideTheCatAndTakesNoClicks() {
        Window window;
        window.cat->say("Hello, human");
        auto* bubble = window.widget.findChild<SpeechBubble*>();
        QVERIFY(bubble);
        QVERIFY(bubble->isVisible());
        QCOMPARE(bubble->pos() + QPoint(SpeechBubble::margin, SpeechBubble::margin), QPoint(6 + 60, 6 + 14));
        QVERIFY(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(window.cat->accessibleName(), QString("Happy cat"));
        // A cat that goes away takes its bubble and its pending work with it.
        delete window.cat;
        QVERIFY(!window.widget.findChild<SpeechBubble*>());
        FrameClock::shared().advance(10);
        QTest::qWait(0);
    }

    // Beside the cat lie the report's first controls; the bubble goes below them, never over
    // them, and back beside the cat where nothing is in the way.
    void theBubbleCoversNoControl() {
        Window window;
        auto* back = new QPushButton("Back", &window.widget);
        back->setGeometry(6 + 60, 0, 60, 46);
        auto* field = new QLineEdit(&window.widget);
        field->setGeometry(250, 50, 100, 24);
        back->show();
        field->show();
        window.cat->say("Best human ever ♥");
        auto* bubble = window.widget.findChild<SpeechBubble*>();
        QVERIFY(bubble);
        const QRect frame(bubble->pos() + QPoint(SpeechBubble::margin, SpeechBubble::margin), bubble->frameSize());
        QVERIFY(frame.width() > 60);
        QVERIFY2(!frame.intersects(back->geometry()), qPrintable(QString("%1,%2").arg(frame.top()).arg(frame.height())));
        QVERIFY(!frame.intersects(field->geometry()));
        QCOMPARE(frame.left(), 6 + 60); // still beside the cat
        QVERIFY(frame.top() < window.widget.height());

        // The placement itself: past each control in turn, or where it was wanted when no room is left.
        const QSize size(100, 30);
        using Place = std::optional<QPoint>;
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {}, 300), Place(QPoint(10, 10)));
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {QRect(0, 0, 50, 46)}, 300), Place(QPoint(10, 50)));
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {QRect(0, 0, 50, 46), QRect(100, 60, 20, 20)}, 300),
                 Place(QPoint(10, 84)));
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {QRect(0, 0, 50, 280)}, 300), Place()); // no room left
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {QRect(200, 0, 50, 46)}, 300), Place(QPoint(10, 10)));
    }

    // The banner under the report's first controls keeps its text too, and a bubble that is
    // showing when the screen under it changes is placed again.
    void theBubbleKeepsClearOfTheBannerAndFollowsTheScreen() {
        zelvane::fixtures::QtTestEnvironment environment;
        zelvane::fixtures::ViewMachine machine;
        zelvane::AppState state(machine.environment(environment.home()));
        QCursor::setPos(1000, 1000); // away from the cat, which would speak when the pointer comes in
        Window window;
        window.widget.resize(600, 400);
        auto* back = new QPushButton("Back", &window.widget);
        back->setGeometry(6 + 60 + 14, 8, 28, 28);
        auto* banner = new zelvane::BannerView(state, &window.widget);
        banner->setText("Moved to the Trash: 6.5 MB");
        banner->setGeometry(6 + 60, 46, 500, zelvane::BannerView::rowHeight);
        back->show();
        banner->show();
        window.cat->say("Best human ever \u2764");
        auto* bubble = window.widget.findChild<SpeechBubble*>();
        QVERIFY(bubble && bubble->isVisible());
        const auto frame = [&] { return QRect(bubble->pos() + QPoint(SpeechBubble::margin, SpeechBubble::margin), bubble->frameSize()); };
        QVERIFY2(!frame().intersects(back->geometry()), qPrintable(QString::number(frame().top())));
        QVERIFY2(!frame().intersects(banner->geometry()), qPrintable(QString::number(frame().top())));

        // Another screen: the banner goes and a control comes where the bubble is.
        banner->hide();
        auto* history = new QPushButton("Show All", &window.widget);
        history->setGeometry(frame().adjusted(-4, -4, 4, 4));
        history->show();
        QTRY_VERIFY2(!frame().intersects(history->geometry()), qPrintable(QString::number(frame().top())));
        QVERIFY(!frame().intersects(back->geometry()));
        QVERIFY(bubble->isVisible());

        // With no clear place left, the bubble stays out of sight rather than cover a control.
        auto* wall = new QPushButton("Wall", &window.widget);
        wall->setGeometry(0, 40, 600, 360);
        wall->show();
        QTRY_VERIFY(!bubble->isVisible());
        wall->hide();
        QTRY_VERIFY(bubble->isVisible());
        QVERIFY(!frame().intersects(history->geometry()));
    }

    // The items of the column the cat sits in reach under the bubble's tail with their blank
    // edge: the bubble stays beside the cat rather than walk down the column.
    void theBubbleStaysBesideTheCatsOwnColumn() {
        QCursor::setPos(1000, 1000);
        QWidget window;
        window.setObjectName("main");
        window.resize(500, 400);
        auto* column = new QWidget(&window);
        column->setGeometry(0, 0, 78, 400);
        auto* cat = new RailCat(column);
        cat->move(6, 6);
        cat->setRandom([] { return 0.0; });
        auto* item = new QPushButton("Disks", column);
        item->setGeometry(4, 30, 70, 50);
        window.show();
        cat->say("Hello, human");
        auto* bubble = window.findChild<SpeechBubble*>();
        QVERIFY(bubble && bubble->isVisible());
        QCOMPARE(bubble->pos() + QPoint(SpeechBubble::margin, SpeechBubble::margin), QPoint(6 + 60, 6 + 14));
    }

    // The window paints over the bubble's corner with every frame of the cat beneath it; the
    // bubble's shadow is blurred once for each look it takes, and what the window shows is
    // what Qt's own shadow paints, a level apart at most.
    void theBubblesShadowIsBlurredOncePerLook() {
        Window window;
        window.cat->say("Hello, human");
        auto* bubble = window.widget.findChild<SpeechBubble*>();
        QVERIFY(bubble);
        QTest::qWait(800); // the spring settles
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        window.cat->repaint();
        const int settled = bubble->shadowsWorkedOut();
        QVERIFY(settled >= 1);
        for (int i = 0; i < 10; ++i) window.cat->repaint();
        QCOMPARE(bubble->shadowsWorkedOut(), settled);
        // A new line is a new look, whose shadow is worked out afresh and then kept.
        bubble->setText(QString("Nap time, human"));
        QTest::qWait(800);
        window.cat->repaint();
        const int renewed = bubble->shadowsWorkedOut();
        QVERIFY(renewed > settled);
        for (int i = 0; i < 10; ++i) window.cat->repaint();
        QCOMPARE(bubble->shadowsWorkedOut(), renewed);

        const auto onScreen = [&] {
            window.widget.repaint();
            const QImage whole = window.widget.screen()->grabWindow(window.widget.winId()).toImage();
            const double ratio = window.widget.devicePixelRatioF();
            const QRect shown = bubble->geometry();
            return whole.copy(QRect(shown.topLeft() * ratio, shown.size() * ratio));
        };
        const QImage kept = onScreen();
        const auto* own = qobject_cast<QGraphicsDropShadowEffect*>(bubble->graphicsEffect());
        QVERIFY(own);
        auto* plain = new QGraphicsDropShadowEffect;
        plain->setColor(own->color());
        plain->setBlurRadius(own->blurRadius());
        plain->setOffset(own->offset());
        bubble->setGraphicsEffect(plain);
        const QImage qts = onScreen();
        QCOMPARE(kept.size(), qts.size());
        const int largest = largestDifference(kept, qts);
        QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
        int shaded = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                if (qts.pixel(x, y) != window.widget.palette().color(QPalette::Window).rgb()) ++shaded;
        QVERIFY(shaded > kept.width() * kept.height() / 2); // the bubble and its shadow were there to compare
    }

    // A frame goes straight to the window and shows what the window's own repaint of the same
    // pose shows there, the background beneath the cat included, a shade apart at most where
    // one of the two copied the face that the other painted.
    void aFramePutStraightShowsWhatARepaintShows() {
        BackdropWindow backdrop;
        Window& window = backdrop.window;
        PutFrames& put = backdrop.put;
        skipUnlessWholePixels(window.widget);
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        window.widget.repaint();
        window.cat->brain().pending = Act::yawn; // a frame unlike the resting one
        frames(30);
        QCOMPARE(int(put.frames.size()), 15);
        QCOMPARE(window.cat->directFrames().presented(), 15);
        const auto& [frame, at] = put.frames.back();
        const double ratio = window.cat->devicePixelRatioF();
        QCOMPARE(at, QPoint(6, 6) * ratio);
        QCOMPARE(frame.size(), RailCat::frameSize * ratio);
        const QImage before = shownAt(window.widget, QRect(at, frame.size()));
        window.cat->repaint();
        const QImage shown = shownAt(window.widget, QRect(at, frame.size()));
        QVERIFY(before != shown); // the window's own picture was still an older frame
        const int largest = largestDifference(frame.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
        QVERIFY(frame.pixelColor(0, 0).red() > 150); // the backdrop's red corner, not a blank one
    }

    // Where a frame put straight could show something a repaint would not, the cat repaints
    // through the window instead, and goes the short way again once that has passed.
    void theCatRepaintsWhereAFramePutStraightWouldBeWrong() {
        BackdropWindow backdrop;
        Window& window = backdrop.window;
        PutFrames& put = backdrop.put;
        skipUnlessWholePixels(window.widget);
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        // Over the next few frames (every one drawn, one way or the other), whether all went
        // straight or none did.
        enum Went { allStraight, noneStraight, some };
        const auto framesWent = [&](int count) {
            const size_t before = put.frames.size();
            const int drawn = window.cat->framesDrawn();
            frames(2 * count);
            const int straight = int(put.frames.size() - before);
            if (window.cat->framesDrawn() - drawn < count) return some;
            return straight == window.cat->framesDrawn() - drawn ? allStraight : straight == 0 ? noneStraight : some;
        };
        QCOMPARE(framesWent(4), allStraight);

        // Another widget over a corner of the cat.
        QWidget cover(&window.widget);
        cover.setGeometry(60, 50, 40, 40);
        cover.show();
        QCOMPARE(framesWent(4), noneStraight);
        cover.hide();
        QCOMPARE(framesWent(4), allStraight);

        // Its speech bubble, which lies over the cat's corner, for as long as it shows.
        window.cat->say("Hello, human");
        QCOMPARE(framesWent(4), noneStraight);
        FrameClock::shared().advance(RailCat::bubbleSeconds + 0.1);
        QTRY_VERIFY(!window.widget.findChild<SpeechBubble*>()->isVisible()); // it fades out
        QVERIFY(framesWent(4) != noneStraight);

        // Partly outside the window.
        window.cat->move(370, 6);
        QCOMPARE(framesWent(4), noneStraight);
        // At a new place, only once the window has painted what lies beneath it there.
        window.cat->move(100, 120);
        QCOMPARE(framesWent(1), noneStraight); // the frame that repaints it there
        QCOMPARE(framesWent(4), allStraight);
        QCOMPARE(put.frames.back().second, QPoint(100, 120) * window.cat->devicePixelRatioF());

        // Under a parent that shows only part of it.
        QWidget holder(&window.widget);
        holder.setGeometry(200, 20, 66, 30);
        holder.show();
        window.cat->setParent(&holder);
        window.cat->move(0, 0);
        window.cat->show();
        QCOMPARE(framesWent(4), noneStraight);
        window.cat->setParent(&window.widget);
        window.cat->move(6, 6);
        window.cat->show();
        QCOMPARE(framesWent(1), noneStraight); // the frame that repaints it there
        QCOMPARE(framesWent(4), allStraight);
    }

    // The window's own picture of the cat is older than what the frames show: when the display
    // asks for the window again, the cat is painted there afresh before that picture is shown.
    void anExposedWindowShowsTheCatsNewestFrame() {
        BackdropWindow backdrop;
        Window& window = backdrop.window;
        PutFrames& put = backdrop.put;
        skipUnlessWholePixels(window.widget);
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        window.cat->brain().pending = Act::yawn;
        frames(30);
        QVERIFY(!put.frames.empty());
        const auto& [frame, at] = put.frames.back();
        QExposeEvent expose(QRegion(QRect(QPoint(0, 0), window.widget.size() * window.widget.devicePixelRatioF())));
        QCoreApplication::sendEvent(window.widget.windowHandle(), &expose);
        QCoreApplication::processEvents();
        const QImage shown = shownAt(window.widget, QRect(at, frame.size()));
        const int largest = largestDifference(frame.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
    }

    // On an X display the frames reach the window's pixels on the server. (Run by its own test
    // entry under a virtual X server; skipped on other platforms.)
    void aFramePutStraightReachesTheDisplay() {
        if (QGuiApplication::platformName() != "xcb") QSKIP("needs an X display");
        BackdropWindow backdrop(true);
        Window& window = backdrop.window;
        PutFrames& put = backdrop.put;
        QApplication::setActiveWindow(&window.widget);
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        QTest::qWait(200);
        window.widget.repaint();
        window.cat->brain().pending = Act::yawn;
        frames(30);
        QVERIFY(put.frames.size() >= 10);
        const auto& [frame, at] = put.frames.back();
        const QImage shown = shownAt(window.widget, QRect(at, frame.size()));
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), frame.convertToFormat(QImage::Format_RGB32));
    }

    void theTailPointsLeftAtTheCat() {
        const QPainterPath tail = SpeechBubble::tail(QRectF(0, 0, 7, 10));
        QCOMPARE(tail.boundingRect().right(), 7.0);
        QVERIFY(tail.contains(QPointF(5, 5)));
        QVERIFY(!tail.contains(QPointF(0.5, 1)));
        QCOMPARE(tail.elementAt(0).x, 7.0);
        QCOMPARE(SpeechBubble::spring(0), 0.0);
        QVERIFY(SpeechBubble::spring(0.2) > 1); // it overshoots
        QVERIFY(std::abs(SpeechBubble::spring(0.7) - 1) < 0.01);
    }
};

QTEST_MAIN(RailCatTests)
#include "RailCatTests.moc"
