#include "Zelvane/Models/HistoryStore.h"

#include <QStandardPaths>

#include <openssl/sha.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {
namespace fs = std::filesystem;

namespace {

// Only a regular file no longer than a snapshot can be: a pipe or a device under a ".json" name
// would block the read or never end, and a huge file is no snapshot. Opened without blocking and
// checked once open, so nothing put in its place after the listing can hang the reader.
std::optional<std::string> readSnapshotText(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uintmax_t>(status.st_size) <= ScanSnapshot::largestJson) {
        std::string read(static_cast<std::size_t>(status.st_size) + 1, '\0');
        std::size_t done = 0;
        // One byte more than the size told, to notice a file that grew past the limit meanwhile.
        while (done < ScanSnapshot::largestJson + 1) {
            if (done == read.size()) read.resize(std::min(read.size() * 2, ScanSnapshot::largestJson + 1));
            const ssize_t count = ::read(fd, read.data() + done, read.size() - done);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                if (count == 0) {
                    read.resize(done);
                    text = std::move(read);
                }
                break;
            }
            done += static_cast<std::size_t>(count);
        }
    }
    ::close(fd);
    return text;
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
        // Not even opened unless it is a regular file: opening some devices acts on them.
        std::error_code unknown;
        if (!it->is_regular_file(unknown)) continue;
        const auto text = readSnapshotText(item);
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
    // A file the readers would refuse is no recording; better told than stored unseen.
    const std::string text = snapshot.json();
    if (const int error = text.size() > ScanSnapshot::largestJson ? EFBIG : writeAtomically(written, text)) {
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
