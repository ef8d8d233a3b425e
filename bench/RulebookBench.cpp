// The rulebook's search runs over trees of whole disks and the safety check runs for every
// badge on screen: both must stay cheap as trees grow.
#include "ZelvaneCore/Cleanup/Rulebook.h"
#include "ZelvaneCore/Cleanup/SafetyCheck.h"

#include <benchmark/benchmark.h>

using namespace zelvane;

namespace {

// A home folder with `projects` projects of 40 folders of 25 files each, a Library with caches,
// and large old files scattered among them.
FileNode::Ptr homeTree(int projects) {
    auto root = FileNode::make("al", FileNode::Kind::folder, 0, 0);
    root->setBasePath("/home/al");
    const auto folder = [](const FileNode::Ptr& parent, std::string name) {
        auto node = FileNode::make(std::move(name), FileNode::Kind::folder, 0, 0);
        parent->adopt(node);
        return node;
    };
    auto library = folder(root, "Library");
    auto caches = folder(library, "Caches");
    for (int i = 0; i < 200; ++i) {
        auto app = folder(caches, "com.example.app" + std::to_string(i));
        app->adopt(FileNode::make("data", FileNode::Kind::file, 2'000'000 + i, 1));
    }
    auto src = folder(root, "src");
    for (int p = 0; p < projects; ++p) {
        auto project = folder(src, "project" + std::to_string(p));
        auto modules = folder(project, "node_modules");
        modules->adopt(FileNode::make("bundle.js", FileNode::Kind::file, 3'000'000, 1));
        for (int f = 0; f < 40; ++f) {
            auto sub = folder(project, "dir" + std::to_string(f));
            for (int n = 0; n < 25; ++n) {
                auto file = FileNode::make("file" + std::to_string(n), FileNode::Kind::file, 1'000 * (n + 1), 1);
                file->age = (n % 3 == 0) ? AgeBucket::older : AgeBucket::month;
                file->category = FileCategory::documents;
                if (n == 0 && f == 0) file->size = 300'000'000;
                sub->adopt(file);
            }
        }
    }
    return root;
}

void presetsOfAHomeFolder(benchmark::State& state) {
    const auto root = homeTree(static_cast<int>(state.range(0)));
    std::int64_t nodes = 0;
    root->walk([&](FileNode&) { ++nodes; });
    for (auto _ : state) benchmark::DoNotOptimize(Rulebook::presets(root, "/home/al", 200));
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetComplexityN(nodes);
}
BENCHMARK(presetsOfAHomeFolder)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->Complexity();

void safetyOfOneItem(benchmark::State& state) {
    const auto root = homeTree(1);
    const auto node = root->node("/home/al/Library/Caches/com.example.app7");
    SafetyContext context("/home/al");
    for (int i = 0; i < 300; ++i) {
        context.installedApps.push_back(AppInfo{"/Applications/App" + std::to_string(i) + ".app",
                                                "com.example.app" + std::to_string(i), "App " + std::to_string(i), "1"});
    }
    for (auto _ : state) benchmark::DoNotOptimize(SafetyCheck::evaluate(node, context));
}
BENCHMARK(safetyOfOneItem)->Unit(benchmark::kMicrosecond);

// Rating the dependency folder of a project that sits beside a million old files, as every
// badge on screen and every collect of it does: the project is searched for recent files only
// until the answer is known.
void ratingADependencyFolderBesideAMillionFiles(benchmark::State& state) {
    auto root = FileNode::make("al", FileNode::Kind::folder, 0, 0);
    root->setBasePath("/home/al");
    auto project = FileNode::make("archive", FileNode::Kind::folder, 0, 0);
    // Built directly, as the scanner builds trees: adopting a million files one by one would
    // keep each folder sorted a thousand times over.
    const auto attach = [](const FileNode::Ptr& parent, const FileNode::Ptr& child) {
        child->parent = parent;
        parent->children.push_back(child);
    };
    attach(root, project);
    for (int f = 0; f < 1000; ++f) {
        auto sub = FileNode::make("year" + std::to_string(f), FileNode::Kind::folder, 0, 0);
        attach(project, sub);
        for (int n = 0; n < 1000; ++n) {
            auto file = FileNode::make("scan" + std::to_string(n) + ".tif", FileNode::Kind::file, 4096, 1);
            file->age = AgeBucket::older;
            attach(sub, file);
        }
    }
    auto modules = FileNode::make("node_modules", FileNode::Kind::folder, 5'000'000, 1);
    attach(project, modules);
    for (auto _ : state) benchmark::DoNotOptimize(Rulebook::classify(modules, "/home/al"));
}
BENCHMARK(ratingADependencyFolderBesideAMillionFiles)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
