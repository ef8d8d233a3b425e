// The small capacity bar of a volume: a track with the used share filled in green, the
// accent past three quarters and red past nine tenths.
#pragma once

#include <QColor>
#include <QWidget>

namespace zelvane {

struct VolumeInfo;

class UsageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double height = 5;
    static constexpr double widest = 380;

    explicit UsageBar(double fraction = 0, QWidget* parent = nullptr);

    void setFraction(double fraction);
    double fraction() const { return fraction_; }

    // The used share of a volume as df gives it: used over used and free, so the bar, the free
    // figure and df agree and a disk full for the user reads full; 0 without a positive total.
    static double usedShare(const VolumeInfo& volume);
    // The fill's width in a bar `offered` wide: the fraction clamped to 0…1, never below 5.
    static double fillWidth(double offered, double fraction);
    static QColor fillColour(double fraction);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
};

} // namespace zelvane
