// Opening the uninstaller lists and sizes every installed app: with 500 bundles the list must
// be ready well within a second.
#include "Zelvane/Uninstaller/AppsModel.h"

#include "Fixtures/BundleHome.h"

#include <QCoreApplication>
#include <QEventLoop>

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

void loadInstalledApps(benchmark::State& state) {
    BundleHome home;
    fillHome(home, int(state.range(0)));
    for (auto _ : state) {
        AppsModel model;
        model.appFolders = {home.path("Applications")};
        model.library = home.library();
        model.otherInstalledIDs = [] { return std::unordered_set<std::string>{}; };
        QEventLoop loop;
        QObject::connect(&model, &AppsModel::loadingChanged, &loop, [&] {
            if (!model.isLoading()) loop.quit();
        });
        model.load();
        loop.exec();
        if (model.apps().size() != std::size_t(state.range(0))) state.SkipWithError("not every app was listed");
        benchmark::DoNotOptimize(model.leftovers().size());
    }
    state.counters["apps"] = double(state.range(0));
}
BENCHMARK(loadInstalledApps)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
