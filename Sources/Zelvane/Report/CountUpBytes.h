// A byte count that counts up from zero to its target in 1.1 seconds, easing out, with digits
// of equal width so the text does not jitter while it counts. A new target starts it again.
#pragma once

#include "Zelvane/UI/TextLine.h"

#include <cstdint>

namespace zelvane {

class CountUpBytes : public TextLine {
    Q_OBJECT
public:
    static constexpr double seconds = 1.1;

    explicit CountUpBytes(std::int64_t target = 0, QWidget* parent = nullptr);

    void setTarget(std::int64_t target);
    std::int64_t target() const { return target_; }

    // The count `elapsed` seconds after it started: an ease-out cubic from 0 to the target.
    static std::int64_t value(std::int64_t target, double elapsed);
    // The count shown now.
    std::int64_t shown() const;

protected:
    QString paintedText() const override;
    void changeEvent(QEvent* event) override;

private:
    void start();

    std::int64_t target_;
    double start_ = 0;
};

} // namespace zelvane
