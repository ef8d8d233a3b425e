// The mascot at the top of the navigation rail: a small cat that breathes, blinks, follows
// the pointer, now and then does something of its own, purrs when clicked and says a short
// line in a bubble beside it. Decoration only: it reads and changes nothing outside itself.
#pragma once

#include "Zelvane/Report/CatBrain.h"
#include "Zelvane/Report/CatPose.h"
#include "Zelvane/Report/CatPictures.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zelvane {

class DirectFrames;
class SpeechBubble;

class RailCat : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize frameSize{66, 60};
    static constexpr QPoint bubbleOffset{60, 14};
    static constexpr double bubbleSeconds = 4.2;
    static constexpr double firstChatter = 20;

    // The lines the cat says; every pick is uniformly random.
    struct Lines {
        static const QStringList& happy();      // now and then, on its own
        static const QStringList& petted();     // when clicked
        static const QStringList& hoverHappy(); // when the pointer comes in
    };

    explicit RailCat(QWidget* parent = nullptr);
    ~RailCat() override;

    // Randomness for the lines and the chatter's pauses: uniform in [0, 1]. The brain has its own.
    void setRandom(CatBrain::Random random);
    // Where the pointer is on the screen: as the pointer tracker last saw it, unless replaced.
    std::function<QPoint()> cursor;

    void say(const QString& text);
    const std::optional<QString>& bubble() const { return bubble_; }
    bool isHovered() const { return isHovered_; }

    // The pointer relative to the cat's gaze anchor (its middle, 45 % down from its top), y
    // downwards, read over the visible window named "main"; none without such a window.
    std::optional<QPointF> pointer() const;

    // Runs the delayed work due by the frame clock's now (clearing the bubble, a chatter
    // round); the cat's own timer calls it, and so does every frame.
    void settle();

    CatBrain& brain() { return brain_; }
    const CatPose& pose() const { return pose_; }
    int framesDrawn() const { return framesDrawn_; }
    const CatPictures& pictures() const { return pictures_; }
    // How the frames reach the screen: past the toolkit's repaint where they can.
    DirectFrames& directFrames() { return *direct_; }
    // The shortest time between two frames: 1/30 s in the active window, 1/8 s otherwise.
    double minimumInterval() const;
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Clearing {
        double at;
        QString text;
    };

    void frame();
    void paintCat(QPainter& painter);
    void followMotionSetting();
    void scheduleDelayedWork();
    QString pickLine(const QStringList& lines);
    void placeBubble();
    // While the bubble shows, it is placed again whenever something in the window comes,
    // goes, moves or grows.
    void followScreen(bool follow);
    // What the bubble must not cover: a button, a field, a picker.
    static bool isControl(const QWidget* widget);
    // A control, or the banner with its text.
    static bool keepsClear(const QWidget* widget);

    CatBrain brain_;
    CatPose pose_ = CatPose::resting();
    CatBrain::Random random_;
    std::optional<QString> bubble_;
    bool isHovered_ = false;
    int framesDrawn_ = 0;
    double frameTime_ = 0;
    std::optional<double> nextFrame_;
    double joinedInterval_ = 0; // the beat the clock was last told
    std::vector<Clearing> clearings_;
    std::optional<double> nextChatter_;
    std::optional<double> delayedFor_; // when the delayed timer was last set to fire
    QTimer delayed_; // owned by the cat, so nothing it schedules outlives it
    QTimer replace_; // the bubble's new place, once the window's changes of one moment are done
    bool followsScreen_ = false;
    QPointer<SpeechBubble> speech_;
    mutable QPointer<QWidget> mainWindow_; // where the pointer was last read over
    CatPictures pictures_;
    DirectFrames* direct_;
};

} // namespace zelvane
