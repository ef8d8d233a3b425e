// The home's key places are found every time a safety context is built, which the window does
// for each verdict it shows: walking the key folders for links must stay cheap however big, deep
// or looping the tree below them is.
#include "ZelvaneCore/Cleanup/HomePlaces.h"

#include "Fixtures/DiskFixture.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace zelvane;

namespace {

// A home as most have it: a few keys, one of them linked in from a folder of dotfiles.
void aTypicalHome(const fixtures::ScratchTree& scratch) {
    for (const char* name : {"id_ed25519", "id_ed25519.pub", "known_hosts", "config"}) {
        scratch.write(std::string("al/dotfiles/ssh/") + name, "x");
        scratch.symlink(std::string("al/.ssh/") + name, std::string("../dotfiles/ssh/") + name);
    }
    for (int i = 0; i < 20; ++i) scratch.write("al/.gnupg/private-keys-v1.d/key" + std::to_string(i) + ".key", "x");
    for (int i = 0; i < 40; ++i) scratch.write("al/.password-store/site" + std::to_string(i) + ".gpg", "x");
}

// A password store of 200 folders of 100 entries each, every tenth a link to a file elsewhere.
void aHugeStore(const fixtures::ScratchTree& scratch) {
    for (int folder = 0; folder < 200; ++folder) {
        const std::string below = "al/.password-store/f" + std::to_string(folder) + "/";
        for (int file = 0; file < 100; ++file) {
            const std::string name = "e" + std::to_string(file) + ".gpg";
            if (file % 10 == 0) {
                scratch.write("al/stash/f" + std::to_string(folder) + "/" + name, "x");
                scratch.symlink(below + name, scratch.at("al/stash/f" + std::to_string(folder) + "/" + name));
            } else {
                scratch.write(below + name, "x");
            }
        }
    }
}

// Nothing but links: 3000 in ~/.ssh, each to its own folder, each of which links back to
// ~/.ssh, to its neighbour and to itself, with a chain of folders 300 deep beside them.
void aLoopingTree(const fixtures::ScratchTree& scratch) {
    for (int i = 0; i < 3000; ++i) {
        const std::string folder = "al/rings/r" + std::to_string(i);
        scratch.symlink("al/.ssh/to" + std::to_string(i), scratch.at(folder));
        scratch.symlink(folder + "/back", scratch.at("al/.ssh"));
        scratch.symlink(folder + "/next", scratch.at("al/rings/r" + std::to_string((i + 1) % 3000)));
        scratch.symlink(folder + "/self", ".");
    }
    std::string deep = "al/.gnupg";
    for (int level = 0; level < 300; ++level) deep += "/d";
    scratch.write(deep + "/key", "x");
}

void findingTheKeyPlaces(benchmark::State& state, void (*make)(const fixtures::ScratchTree&)) {
    const fixtures::ScratchTree scratch;
    make(scratch);
    const std::string home = scratch.at("al");
    std::size_t keys = 0;
    for (auto _ : state) {
        const HomePlaces places = HomePlaces::find(home);
        keys = places.keys.size();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keyPlaces"] = static_cast<double>(keys);
}
BENCHMARK_CAPTURE(findingTheKeyPlaces, typicalHome, aTypicalHome)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findingTheKeyPlaces, hugeStore, aHugeStore)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findingTheKeyPlaces, loopingTree, aLoopingTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
