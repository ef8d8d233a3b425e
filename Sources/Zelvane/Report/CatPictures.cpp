#include "Zelvane/Report/CatPictures.h"

#include "Zelvane/Report/CatPainter.h"

#include <QPainter>

#include <cmath>

namespace zelvane {

namespace {

// The smallest rectangle holding every pixel the picture covers at all.
QRect covered(const QImage& image) {
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

namespace {

int stepOf(double value, double step) {
    return int(std::lround(value / step));
}

// How far the body sinks in the middle of a nap. While it sinks or rises it is painted.
constexpr double asleep = 1.2;

} // namespace

CatPose CatPictures::snapped(CatPose pose) {
    pose.tailSway = stepOf(pose.tailSway, swayStep) * swayStep;
    pose.breathe = stepOf(pose.breathe, breathStep) * breathStep;
    return pose;
}

bool CatPictures::covers(const CatPose& pose) {
    return pose.jitter == QPointF() && pose.lift == 0;
}

CatPose CatPictures::faceOf(const CatPose& pose) {
    CatPose face = pose;
    face.breathe = 0;
    face.tailSway = 0;
    face.earLeft = 0;
    face.earRight = 0;
    face.paw = 0;
    face.hearts = 0;
    return face;
}

bool CatPictures::landsOnWholePixels(const QPainter& painter, double pixelRatio) {
    // A copy lands where its pixels were painted only when the target's pixels lie on the same
    // grid: scaled by the pixel ratio alone and moved by whole pixels (a widget at an odd point
    // on a screen at 1.5 is not).
    const QTransform device = painter.deviceTransform();
    const auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-9; };
    return device.type() <= QTransform::TxScale && device.m11() == pixelRatio && device.m22() == pixelRatio &&
           whole(device.dx()) && whole(device.dy());
}

void CatPictures::draw(QPainter& painter, const CatPainter& cat, QSizeF size, double pixelRatio) {
    if (!covers(cat.pose) || !(pixelRatio > 0) || !(size.width() > 0 && size.height() > 0) ||
        !landsOnWholePixels(painter, pixelRatio)) {
        cat.draw(painter, size);
        return;
    }
    if (size != size_ || pixelRatio != pixelRatio_) {
        ground_.reset();
        tails_.clear();
        bodies_.clear();
        lastFace_.reset();
        face_.reset();
        size_ = size;
        pixelRatio_ = pixelRatio;
    }

    // The ground and then the tail land on pixels nothing has covered yet: their copies are
    // exactly the parts painted.
    if (!ground_) ground_ = paint(cat, &CatPainter::drawGround);
    copy(painter, *ground_);
    const int sway = stepOf(cat.pose.tailSway, swayStep);
    auto tail = tails_.find(sway);
    if (tail == tails_.end()) {
        CatPainter stepped = cat;
        stepped.pose.tailSway = sway * swayStep;
        tail = tails_.emplace(sway, paint(stepped, &CatPainter::drawTailLayer)).first;
    }
    copy(painter, tail->second);

    if (cat.pose.bodyDrop == 0 || cat.pose.bodyDrop == asleep) {
        const auto body = std::make_tuple(stepOf(cat.pose.breathe, breathStep), cat.pose.bodyDrop == asleep, cat.pose.paw < 0.01);
        auto found = bodies_.find(body);
        if (found == bodies_.end()) {
            CatPainter stepped = cat;
            stepped.pose.breathe = std::get<0>(body) * breathStep;
            found = bodies_.emplace(body, paint(stepped, &CatPainter::drawBodyLayer)).first;
        }
        copy(painter, found->second);
    } else {
        cat.drawBodyLayer(painter, size);
    }
    cat.drawEarsLayer(painter, size);

    // A face is pictured once it has held still for a frame, so a moving face costs no picture.
    const CatPose face = faceOf(cat.pose);
    if (lastFace_ != face) {
        lastFace_ = face;
        face_.reset();
        cat.drawFace(painter, size);
    } else {
        if (!face_) face_ = paint(cat, &CatPainter::drawFace);
        copy(painter, *face_);
        ++facesCopied_;
    }
    cat.drawOverFace(painter, size);
}

CatPictures::Picture CatPictures::paint(const CatPainter& cat, void (CatPainter::*layer)(QPainter&, QSizeF) const) {
    QImage whole(QSize(int(std::ceil(size_.width() * pixelRatio_)), int(std::ceil(size_.height() * pixelRatio_))),
                 QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(pixelRatio_);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    (cat.*layer)(painter, size_);
    painter.end();
    ++painted_;

    Picture picture;
    const QRect box = covered(whole);
    if (!box.isNull()) {
        picture.image = whole.copy(box);
        picture.image.setDevicePixelRatio(pixelRatio_);
        picture.at = box.topLeft();
    }
    return picture;
}

void CatPictures::copy(QPainter& painter, const Picture& picture) const {
    if (!picture.image.isNull()) painter.drawImage(QPointF(picture.at) / pixelRatio_, picture.image);
}

} // namespace zelvane
