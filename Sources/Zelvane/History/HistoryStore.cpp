#include "Zelvane/History/HistoryStore.h"

#include <QStandardPaths>

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace zelvane {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

// Written beside the target under a name no reader lists, then renamed over it, so a reader
// (another process, too) sees either the old file or the whole new one. 0, or the error number
// of the step that failed.
int writeAtomically(const fs::path& target, const std::string& data) {
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return errno;
    int error = 0;
    for (std::size_t done = 0; error == 0 && done < data.size();) {
        const ssize_t count = ::write(fd, data.data() + done, data.size() - done);
        if (count > 0) done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR) continue;
        else error = count < 0 ? errno : EIO;
    }
    if (::fsync(fd) != 0 && error == 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) == 0) return 0;
    if (error == 0) error = errno;
    ::unlink(temporary.c_str());
    return error;
}

// A snapshot holds a few thousand entries at most; anything far larger is not one.
constexpr std::uintmax_t maximumFileSize = 64 * 1024 * 1024;

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace

HistoryStore::HistoryStore(fs::path directory) : directory_(std::move(directory)) {}

const HistoryStore& HistoryStore::shared() {
    static const HistoryStore store(defaultDirectory());
    return store;
}

fs::path HistoryStore::defaultDirectory() {
    if (const char* chosen = std::getenv("ZELVANE_HISTORY_DIR")) return fs::path(chosen);
    // The user's data folder as a whole (~/.local/share), which plays the part of the
    // Application Support folder; the program's own folder is the "Zelvane" below it.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return fs::path(data.toStdString()) / "Zelvane" / "History";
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

fs::path HistoryStore::file(const ScanSnapshot& snapshot, const fs::path& folder) {
    // Dates far outside any real clock are held at the ends of the range instead of overflowing.
    const double seconds = std::trunc(snapshot.date);
    std::int64_t whole = 0;
    if (seconds >= 9.2e18) whole = INT64_MAX;
    else if (seconds <= -9.2e18) whole = INT64_MIN;
    else if (std::isfinite(seconds)) whole = static_cast<std::int64_t>(seconds);
    return folder / (std::to_string(whole) + ".json");
}

std::vector<ScanSnapshot> HistoryStore::snapshots(const std::string& sourcePath) const {
    std::vector<ScanSnapshot> result;
    const std::string stored = validUtf8(sourcePath);
    std::error_code error;
    for (fs::directory_iterator it(folder(sourcePath), error), end; !error && it != end; it.increment(error)) {
        const fs::path& item = it->path();
        if (item.extension() != ".json") continue;
        // Only regular files of a plausible size: a pipe or a device under a ".json" name
        // would block the read or never end.
        std::error_code unreadable;
        if (!it->is_regular_file(unreadable) || it->file_size(unreadable) > maximumFileSize || unreadable) continue;
        const auto text = readWhole(item);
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
    const fs::path where = folder(sourcePath);
    std::error_code made;
    fs::create_directories(where, made);

    std::vector<ScanSnapshot> earlier = snapshots(sourcePath);
    // Also when the new one is dated before the newest: a clock that went back replaces it.
    std::optional<fs::path> replaced;
    if (!earlier.empty() && snapshot.date - earlier.back().date < replacementWindow) {
        replaced = file(earlier.back(), where);
        earlier.pop_back();
    }

    // What the new snapshot replaces or pushes out goes only once it is written: a full disk or
    // a folder that cannot be written loses no history.
    const fs::path written = file(snapshot, where);
    if (const int error = writeAtomically(written, snapshot.json())) {
        // The folder's own failure says more than the write that followed from it.
        return {earlier.empty() ? std::nullopt : std::optional(earlier.back()), made ? made.value() : error};
    }
    if (replaced && *replaced != written) removeQuietly(*replaced);

    if (earlier.size() >= kept) {
        const std::size_t excess = earlier.size() - (kept - 1);
        for (std::size_t i = 0; i < excess; ++i) {
            // An older snapshot can share the new file's whole second only when dates went
            // backwards; removing by name would then delete what was just written.
            const fs::path old = file(earlier[i], where);
            if (old != written) removeQuietly(old);
        }
    }
    if (earlier.empty()) return {};
    return {earlier.back(), 0};
}

} // namespace zelvane
