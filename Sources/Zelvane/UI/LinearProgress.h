// A thin progress bar tinted in one colour: filled to a fraction when the amount is known,
// otherwise a short segment that sweeps across (moving with the frame clock while shown).
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace zelvane {

class LinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgress(QWidget* parent = nullptr);

    // A value from 0 to 1, or none for an amount that is not known.
    void setValue(std::optional<double> value);
    void setTint(const QColor& tint);
    std::optional<double> value() const { return value_; }

    // The filled span of a bar `width` wide: the fraction for a known value, else the
    // sweeping segment at time `now`.
    static std::pair<double, double> span(std::optional<double> value, double width, double now);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followClock();

    std::optional<double> value_;
    QColor tint_;
};

} // namespace zelvane
