/*
 * Keeps its own copy of one pose and, on each repaint, has a temporary CatPainter draw it at the
 * widget's current size and one fixed time.
 */
#include "Zelvane/Report/CatPortrait.h"

#include "Zelvane/Report/CatPainter.h"

#include <QPainter>

namespace zelvane {

CatPortrait::CatPortrait(const CatPose& pose, QWidget* parent) : QWidget(parent), pose_(pose) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName("Happy cat");
}

CatPortrait::CatPortrait(const CatPose& pose, CatBrain::Mood, QWidget* parent) : CatPortrait(pose, parent) {}

void CatPortrait::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    CatPainter(pose_, moment).draw(painter, size());
}

} // namespace zelvane
