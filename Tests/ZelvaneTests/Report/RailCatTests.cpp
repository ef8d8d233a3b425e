#include "Zelvane/Report/RailCat.h"

#include "Zelvane/Platform/PointerTracker.h"
#include "Zelvane/Platform/ReducedMotion.h"
#include "Zelvane/Report/CatPainter.h"
#include "Zelvane/Report/CatPictures.h"
#include "Zelvane/Report/SpeechBubble.h"
#include "Zelvane/UI/FrameClock.h"

#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <QEnterEvent>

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
            int largest = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y), q = expected.pixel(x, y);
                    largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                }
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
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {}, 300), QPoint(10, 10));
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {QRect(0, 0, 50, 46)}, 300), QPoint(10, 50));
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {QRect(0, 0, 50, 46), QRect(100, 60, 20, 20)}, 300),
                 QPoint(10, 84));
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {QRect(0, 0, 50, 280)}, 300), QPoint(10, 10));
        QCOMPARE(SpeechBubble::clearOf(QPoint(10, 10), size, {QRect(200, 0, 50, 46)}, 300), QPoint(10, 10));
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
        int largest = 0;
        int shaded = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x) {
                const QRgb p = kept.pixel(x, y), q = qts.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
                if (qts.pixel(x, y) != window.widget.palette().color(QPalette::Window).rgb()) ++shaded;
            }
        QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
        QVERIFY(shaded > kept.width() * kept.height() / 2); // the bubble and its shadow were there to compare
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
