// A still picture of the rail cat in one pose, filling whatever frame it is given.
#pragma once

#include "Zelvane/Report/CatBrain.h"
#include "Zelvane/Report/CatPose.h"

#include <QWidget>

namespace zelvane {

class CatPortrait : public QWidget {
    Q_OBJECT
public:
    explicit CatPortrait(const CatPose& pose, QWidget* parent = nullptr);
    // The mood changes nothing in the picture yet.
    CatPortrait(const CatPose& pose, CatBrain::Mood mood, QWidget* parent = nullptr);

    const CatPose& pose() const { return pose_; }

    // The moment every portrait is painted at, so its marks stay in place.
    static constexpr double moment = 1000;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CatPose pose_;
};

} // namespace zelvane
