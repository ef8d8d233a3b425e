// One frame of the rail cat: the brain's pose for the moment and the painting of it into the
// rail's 66 × 60 canvas (at 2× pixels, as on a sharp screen), idle and in each act with the
// most to draw. The cat draws up to 30 frames a second; a frame must stay under 4 ms.
// `catFrame` paints each frame whole; `catFrameFromPictures` paints it as the rail does, copying
// what it can from the pictures it keeps (a still pointer, so the face holds still between acts).
#include "Zelvane/Report/CatBrain.h"
#include "Zelvane/Report/CatPainter.h"
#include "Zelvane/Report/CatPictures.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace zelvane;

namespace {

void catFrame(benchmark::State& state) {
    const auto act = static_cast<CatBrain::Act>(state.range(0));
    QImage canvas(132, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    CatBrain brain;
    double t = 1000;
    for (auto _ : state) {
        if (brain.act != act && act != CatBrain::Act::idle) brain.pending = act;
        const CatPose pose = brain.pose(t, QPointF(120, -40));
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        CatPainter(pose, t).draw(painter, QSizeF(66, 60));
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
        t += 1.0 / 30;
    }
}

void catFrameFromPictures(benchmark::State& state) {
    const auto act = static_cast<CatBrain::Act>(state.range(0));
    QImage canvas(132, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    CatBrain brain;
    CatPictures pictures;
    double t = 1000;
    for (auto _ : state) {
        if (brain.act != act && act != CatBrain::Act::idle) brain.pending = act;
        const CatPose pose = CatPictures::snapped(brain.pose(t, QPointF(120, -40)));
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        pictures.draw(painter, CatPainter(pose, t), QSizeF(66, 60), 2);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
        t += 1.0 / 30;
    }
}

} // namespace

BENCHMARK(catFrameFromPictures)
    ->ArgName("act")
    ->Arg(int(CatBrain::Act::idle))
    ->Arg(int(CatBrain::Act::groom))
    ->Arg(int(CatBrain::Act::sleep))
    ->Arg(int(CatBrain::Act::joy))
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(catFrame)
    ->ArgName("act")
    ->Arg(int(CatBrain::Act::idle))
    ->Arg(int(CatBrain::Act::groom))
    ->Arg(int(CatBrain::Act::sleep))
    ->Arg(int(CatBrain::Act::joy))
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
