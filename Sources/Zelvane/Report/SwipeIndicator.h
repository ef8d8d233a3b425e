// The arrows at the edges of the chart that show a swipe's progress: the back arrow slides in
// from the left, the forward arrow from the right, and they fill once the swipe will navigate.
// Laid over the chart area, it takes no clicks or hovering: they reach the chart beneath.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace zelvane {

class SwipeNavigator;

class SwipeIndicator : public QWidget {
    Q_OBJECT
public:
    // How one arrow looks; `offset` moves it sideways from its place, in pixels.
    struct Arrow {
        QString symbol;
        bool armed = false;
        double scale = 1;
        double opacity = 1;
        double offset = 0;
        QColor glyph;
        QColor fill;
        QColor ring;
    };

    static constexpr double arrowSize = 44;
    static constexpr double padding = 6;

    // Covers `chartArea` and follows its size; made after the chart's own children, it lies
    // above them.
    SwipeIndicator(SwipeNavigator& navigator, QWidget* chartArea);

    // The arrow shown for a swipe's amount, none at rest. `committed` is how far the look of a
    // committed swipe has come in: 0 or 1 when settled, in between (or a little past 1) while
    // it springs in.
    static std::optional<Arrow> arrow(double amount, double committed);

    // The committed look right now, for what is painted.
    double committed() const { return committed_; }

    // The spring that brings in the committed look: 0 at the start, settling at 1.
    static double spring(double progress);
    static constexpr int springMilliseconds = 400;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void navigatorChanged();

    QPointer<SwipeNavigator> navigator_;
    bool wasCommitted_ = false;
    double committed_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace zelvane
