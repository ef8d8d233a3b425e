// Opening the uninstaller lists and sizes every installed app: with 500 bundles the list must
// be ready, and its rows on screen painted, within 150 ms. Reports the process's processor
// time (every thread's; sys_ms the kernel's part) beside the wall time.
#include "Zelvane/Uninstaller/AppList.h"
#include "Zelvane/Models/AppsModel.h"
#include "Zelvane/Uninstaller/AppsView.h"

#include "Fixtures/BundleHome.h"
#include "ProcessCpu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace zelvane;
using fixtures::BundleHome;

namespace {

// `count` bundles of a program, a plist, a few resources and localizations, about 20 files
// each, and a Library with data of every other app.
void fillHome(const BundleHome& home, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string id = "com.vendor" + std::to_string(i % 40) + ".app" + std::to_string(i);
        const std::string bundle = "Applications/App " + std::to_string(i) + ".app";
        home.bundle(bundle, {{"CFBundleIdentifier", id}, {"CFBundleExecutable", "App"}, {"CFBundleShortVersionString", "1.0"}});
        home.file(bundle + "/Contents/MacOS/App", std::string(40'000 + 97 * i, 'x'));
        for (int r = 0; r < 8; ++r) home.file(bundle + "/Contents/Resources/image" + std::to_string(r) + ".png", std::string(3'000, 'r'));
        for (const char* language : {"en", "de", "fr", "ja"}) {
            home.file(bundle + "/Contents/Resources/" + language + ".lproj/Localizable.strings", std::string(800, 's'));
            home.file(bundle + "/Contents/Resources/" + language + ".lproj/Main.nib", std::string(1'200, 'n'));
        }
        if (i % 2 == 0) {
            home.file("Library/Caches/" + id + "/cache.db", std::string(5'000, 'c'));
            home.file("Library/Preferences/" + id + ".plist", "p");
        }
    }
    for (int g = 0; g < 50; ++g) { // leftovers of deleted apps
        const std::string id = "org.gone" + std::to_string(g) + ".Tool";
        home.file("Library/Caches/" + id + "/cache.db", std::string(2'000, 'c'));
        home.file("Library/Preferences/" + id + ".plist", "p");
    }
}

// Points the model at the fixture home, runs `start` and returns once the load has ended.
void loadFrom(AppsModel& model, const BundleHome& home, const std::function<void()>& start) {
    model.appFolders = {home.path("Applications")};
    model.library = home.library();
    model.otherInstalledIDs = [] { return std::unordered_set<std::string>{}; };
    QEventLoop loop;
    QObject::connect(&model, &AppsModel::loadingChanged, &loop, [&] {
        if (!model.isLoading()) loop.quit();
    });
    start();
    loop.exec();
}

void loadInstalledApps(benchmark::State& state) {
    BundleHome home;
    fillHome(home, int(state.range(0)));
    const bench::CpuCounter cpu;
    for (auto _ : state) {
        AppsModel model;
        loadFrom(model, home, [&] { model.load(); });
        if (model.apps().size() != std::size_t(state.range(0))) state.SkipWithError("not every app was listed");
        benchmark::DoNotOptimize(model.leftovers().size());
    }
    cpu.report(state);
    state.counters["apps"] = double(state.range(0));
}
BENCHMARK(loadInstalledApps)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// From the screen's appearance to its list painted with the rows in view.
void showInstalledApps(benchmark::State& state) {
    BundleHome home;
    fillHome(home, int(state.range(0)));
    const bench::CpuCounter cpu;
    for (auto _ : state) {
        AppsModel model;
        AppsView view(model);
        view.resize(1180, 760);
        loadFrom(view.model(), home, [&] { view.show(); });
        const QImage painted = view.grab().toImage();
        if (view.appList()->rows().rowCount() != int(state.range(0))) state.SkipWithError("not every app was listed");
        benchmark::DoNotOptimize(painted.constBits());
    }
    cpu.report(state);
    state.counters["apps"] = double(state.range(0));
}
BENCHMARK(showInstalledApps)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same inside a window that is already open, as the application shows the screen: the
// window's painting buffers exist, so what is measured is the screen's own making, its load
// and the window painted with its list.
void showInstalledAppsInWindow(benchmark::State& state) {
    BundleHome home;
    fillHome(home, int(state.range(0)));
    QWidget window;
    window.resize(1180, 760);
    auto* area = new QVBoxLayout(&window);
    area->setContentsMargins(0, 0, 0, 0);
    window.show();
    window.repaint();
    QCoreApplication::processEvents();
    const bench::CpuCounter cpu;
    for (auto _ : state) {
        AppsModel model;
        auto* view = new AppsView(model);
        loadFrom(model, home, [&] { area->addWidget(view); });
        window.repaint();
        if (view->appList()->rows().rowCount() != int(state.range(0))) state.SkipWithError("not every app was listed");
        delete view;
    }
    cpu.report(state);
    state.counters["apps"] = double(state.range(0));
}
BENCHMARK(showInstalledAppsInWindow)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    // The screen is measured as it paints, with no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
