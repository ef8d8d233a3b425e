#include "Zelvane/Models/HistoryStore.h"

#include "ZelvaneCore/Platform/HeldFolder.h"
#include "ZelvaneCore/Platform/VerifiedFile.h"
#include "ZelvaneCore/Text/PathText.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {
namespace fs = std::filesystem;

namespace {

std::string fileName(double date) {
    // Dates far outside any real clock are held at the ends of the range instead of overflowing.
    const double seconds = std::trunc(date);
    std::int64_t whole = 0;
    if (seconds >= 9.2e18) whole = INT64_MAX;
    else if (seconds <= -9.2e18) whole = INT64_MIN;
    else if (std::isfinite(seconds)) whole = static_cast<std::int64_t>(seconds);
    return std::to_string(whole) + ".json";
}

// The ".json" names of the folder that may be regular files, in the listing's order.
std::vector<std::string> listedSnapshots(const HeldFolder& folder) {
    std::vector<std::string> names;
    folder.eachName([&](const char* name, unsigned char type) {
        if ((type == DT_REG || type == DT_UNKNOWN) && fs::path(name).extension() == ".json") names.emplace_back(name);
    });
    return names;
}

// Only a regular file no longer than a snapshot can be, opened without following a link: a pipe
// or a device under a ".json" name would block the read or never end, and a huge file is no
// snapshot. Opened without blocking and checked once open, so nothing put in its place after the
// listing can hang the reader. `identity` tells which file was read.
std::optional<std::string> readSnapshotText(const HeldFolder& folder, const std::string& name,
                                            std::optional<FileIdentity> expected, FileIdentity* identity = nullptr) {
    std::optional<FileIdentity> seen = expected;
    if (!seen) {
        const auto look = VerifiedFile::lookAt(folder.descriptor(), name.c_str());
        if (!look || static_cast<std::uint64_t>(look->length) > ScanSnapshot::largestJson) return std::nullopt;
        seen = look->identity;
    }
    const auto file = VerifiedFile::openMatching(folder.descriptor(), name.c_str(), *seen);
    if (!file || static_cast<std::uint64_t>(file->openedLength()) > ScanSnapshot::largestJson) return std::nullopt;
    // One byte more than its length: a file still growing is being written by someone, not a snapshot yet.
    std::string text(static_cast<std::size_t>(file->openedLength()) + 1, '\0');
    const auto got = file->readAt(0, text.data(), text.size());
    if (!got || *got == text.size()) return std::nullopt;
    text.resize(*got);
    if (identity) *identity = file->identity();
    return text;
}

} // namespace

HistoryStore::HistoryStore(fs::path directory) : directory_(std::move(directory)), trusted_(directory_) {}

HistoryStore::HistoryStore(fs::path directory, fs::path trusted, bool trustedIsHome)
    : directory_(std::move(directory)), trusted_(std::move(trusted)), trustedIsHome_(trustedIsHome) {
    if (!HeldFolder::namesBelow(directory_, trusted_)) {
        trusted_ = directory_;
        trustedIsHome_ = false;
    }
}

const HistoryStore& HistoryStore::shared() {
    static const HistoryStore store = [] {
        if (const char* chosen = std::getenv("ZELVANE_HISTORY_DIR")) {
            return HistoryStore(fs::path(chosen), fs::path(chosen), fs::path(chosen) == fs::path(PathText::homeFolder()));
        }
        // Below the home however the data folder and the home name it: from the home, which is
        // never made; else from the data folder, made when missing.
        const auto way = HeldFolder::wayTo(PathText::dataFolder(), PathText::homeFolder(), 0, true);
        return HistoryStore(defaultDirectory(), fs::path(way.base), way.making == HeldFolder::Making::below);
    }();
    return store;
}

fs::path HistoryStore::defaultDirectory() {
    if (const char* chosen = std::getenv("ZELVANE_HISTORY_DIR")) return fs::path(chosen);
    // The user's data folder as a whole (~/.local/share), which plays the part of the
    // Application Support folder; the program's own folder is the "Zelvane" below it. Found in
    // the file system's own bytes: a home whose name is not text is still reached, and named as
    // it is when it cannot be.
    return fs::path(PathText::dataFolder()) / "Zelvane" / "History";
}

fs::path HistoryStore::folder(const std::string& sourcePath) const {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(sourcePath.data()), sourcePath.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 8; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 0xf];
    }
    return directory_ / name;
}

fs::path HistoryStore::file(const ScanSnapshot& snapshot, const fs::path& folder) { return folder / fileName(snapshot.date); }

namespace {

HeldFolder::Reached reachFolder(const fs::path& trusted, const fs::path& folder, HeldFolder::Making making) {
    std::vector<std::string> below = HeldFolder::namesBelow(folder, trusted).value_or(std::vector<std::string>{});
    return HeldFolder::reach(trusted.string(), below, making);
}

} // namespace

std::vector<ScanSnapshot> HistoryStore::snapshots(const std::string& sourcePath) const {
    std::vector<ScanSnapshot> result;
    const auto reached = reachFolder(trusted_, folder(sourcePath), HeldFolder::Making::nothing);
    if (!reached.folder) return result;
    const std::string stored = validUtf8(sourcePath);
    for (const std::string& name : listedSnapshots(*reached.folder)) {
        const auto text = readSnapshotText(*reached.folder, name, std::nullopt);
        if (!text) continue;
        auto snapshot = ScanSnapshot::fromJson(*text);
        if (snapshot && snapshot->sourcePath == stored) result.push_back(std::move(*snapshot));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const ScanSnapshot& a, const ScanSnapshot& b) { return a.date < b.date; });
    return result;
}

std::optional<ScanSnapshot> HistoryStore::save(const ScanSnapshot& snapshot) const {
    return record(snapshot, snapshot.sourcePath).previous;
}

HistoryStore::Recorded HistoryStore::record(const ScanSnapshot& snapshot, const std::string& sourcePath) const {
    const auto making = trustedIsHome_ ? HeldFolder::Making::below : HeldFolder::Making::baseAndBelow;
    const auto reached = reachFolder(trusted_, folder(sourcePath), making);
    if (!reached.folder) {
        const HeldFolder::Refusal& refusal = reached.refusal;
        const int error = refusal.kind == HeldFolder::Refusal::Kind::link        ? ELOOP
                          : refusal.kind == HeldFolder::Refusal::Kind::notFolder ? ENOTDIR
                                                                                 : refusal.error;
        return {std::nullopt, error, refusal.reason()};
    }
    const HeldFolder& held = *reached.folder;
    held.removeAbandoned();

    // Only the dates of the earlier snapshots count here, and the entries of the newest: the
    // others are checked as they are read but not kept.
    struct Earlier {
        double date;
        std::string name;
        FileIdentity identity;
    };
    std::vector<Earlier> earlier;
    const std::string stored = validUtf8(sourcePath);
    for (const std::string& name : listedSnapshots(held)) {
        FileIdentity identity;
        const auto text = readSnapshotText(held, name, std::nullopt, &identity);
        if (!text) continue;
        const auto read = ScanSnapshot::withoutEntriesFromJson(*text);
        if (read && read->sourcePath == stored) earlier.push_back({read->date, name, identity});
    }
    std::stable_sort(earlier.begin(), earlier.end(), [](const Earlier& a, const Earlier& b) { return a.date < b.date; });

    // Also when the new one is dated before the newest: a clock that went back replaces it.
    std::optional<std::string> replaced;
    if (!earlier.empty() && snapshot.date - earlier.back().date < replacementWindow) {
        replaced = fileName(earlier.back().date);
        earlier.pop_back();
    }
    std::optional<ScanSnapshot> previous;
    if (!earlier.empty()) {
        if (const auto text = readSnapshotText(held, earlier.back().name, earlier.back().identity)) {
            previous = ScanSnapshot::fromJson(*text);
        }
    }

    // What the new snapshot replaces or pushes out goes only once it is written: a full disk or
    // a folder that cannot be written loses no history.
    const std::string written = fileName(snapshot.date);
    // A file the readers would refuse is no recording; better told than stored unseen.
    const std::string text = snapshot.json();
    if (const int error = text.size() > ScanSnapshot::largestJson ? EFBIG : held.replace(written, text, 0600)) {
        return {previous, error, std::strerror(error)};
    }
    if (replaced && *replaced != written) held.remove(*replaced);

    if (earlier.size() >= kept) {
        const std::size_t excess = earlier.size() - (kept - 1);
        for (std::size_t i = 0; i < excess; ++i) {
            // An older snapshot can share the new file's whole second only when dates went
            // backwards; removing by name would then delete what was just written.
            const std::string old = fileName(earlier[i].date);
            if (old != written) held.remove(old);
        }
    }
    return {previous, 0, {}};
}

} // namespace zelvane
