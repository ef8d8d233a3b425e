#include "Zelvane/Services/Settings.h"

#include "Zelvane/Services/SettingsText.h"
#include "ZelvaneCore/Platform/HeldFolder.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane::Settings {

QStringList allKeys() {
    return {starredFolders.name, soundsEnabled.name,  deletePermanently.name,
            autoScanSchedule.name, alertLowSpace.name, alertLowSpacePercent.name,
            alertGrowth.name,    alertGrowthGB.name,  autoScanLastRun.name};
}

QString filePath() {
    return QFile::decodeName(QByteArray::fromStdString(PathText::userFolder("XDG_CONFIG_HOME", ".config"))) +
           QStringLiteral("/Ombrell/Zelvane.conf");
}

namespace {

// Only these keys' values are decoded: whatever else the file holds stays as it was written.
const QStringList& usedKeys() {
    static const QStringList keys = allKeys();
    return keys;
}

QString shown(const std::string& path) { return QString::fromStdString(PathText::printable(path)); }

// Where the settings file lies: the way to its folder, the file's own name, and the whole path,
// for messages and for reading through a link.
struct Place {
    HeldFolder::Way way;
    std::string name;
    std::string path;
};

// The home every writer reaches its files from, as every mode names it.
QString writersHome() { return QFile::decodeName(QByteArray::fromStdString(PathText::homeFolder())); }

Place placeOf(const QString& file, const QString& home) {
    Place place;
    place.path = QFile::encodeName(QDir::cleanPath(file)).toStdString();
    place.name = std::string(PathText::lastPathComponent(place.path));
    // Folders are checked below the home folder, whose own way from the root is the system's
    // business; a configuration folder elsewhere is checked below that folder.
    const std::string folder = PathText::deletingLastPathComponent(place.path);
    place.way = HeldFolder::wayTo(folder, QFile::encodeName(home).toStdString(), 1, true);
    return place;
}

// Through links, as a link in the settings' place is only read: when it ends at a regular file of
// a plausible size. Opened without blocking and checked once open, so nothing put in its place
// meanwhile can hang the read.
bool leadsToRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? S_ISREG(status.st_mode) : errno == ENOENT;
}

// Nothing for what is no regular file or is larger than the limit; nothing either, with the
// reason in `error`, when reading fails.
QByteArray readLimited(int fd, int* error = nullptr) {
    QByteArray bytes;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        if (error) *error = errno;
        return bytes;
    }
    if (!S_ISREG(status.st_mode) || status.st_size > largestFile) return bytes;
    // One byte more than the limit, to notice a file that grew past it meanwhile.
    bytes.resize(largestFile + 1);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            if (error) *error = errno;
            return {};
        }
        if (count == 0) break;
        done += count;
    }
    if (done > largestFile) return {};
    bytes.truncate(done);
    return bytes;
}

QByteArray readThroughLinks(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    QByteArray bytes = readLimited(fd);
    ::close(fd);
    return bytes;
}

// The settings file's folder, an obstacle on the way, or neither when the folder is still
// missing (only when not made).
struct Reached {
    std::optional<HeldFolder> folder;
    std::optional<Obstacle> obstacle;
};

Reached reach(const Place& place, bool make) {
    // A home that does not exist is not made: a run whose home is missing saves nothing.
    HeldFolder::Way way = place.way;
    if (!make) way.making = HeldFolder::Making::nothing;
    HeldFolder::Reached reached = HeldFolder::reach(way);
    if (reached.folder) return {std::move(reached.folder), {}};
    const HeldFolder::Refusal& refusal = reached.refusal;
    switch (refusal.kind) {
    case HeldFolder::Refusal::Kind::link:
        return {{}, Obstacle{shown(refusal.path) + QStringLiteral(" is a symbolic link"), leadsToRegularFile(place.path)}};
    case HeldFolder::Refusal::Kind::notFolder:
        return {{}, Obstacle{shown(refusal.path) + QStringLiteral(" is not a folder")}};
    case HeldFolder::Refusal::Kind::failed: break;
    }
    // A folder still missing is made by the first change, and so is everything below it.
    if (refusal.error == ENOENT && !make) return {};
    if (refusal.error == ENOENT) return {{}, Obstacle{shown(refusal.path) + QStringLiteral(" does not exist")}};
    return {{}, Obstacle{QString::fromLocal8Bit(std::strerror(refusal.error))}};
}

// What stands at the settings file's name in its folder: none when nothing does, else its
// status; or what keeps it from being used.
struct Look {
    std::optional<struct stat> status;
    std::optional<Obstacle> obstacle;
};

Look lookAtFile(const HeldFolder& folder, const Place& place) {
    struct stat status {};
    if (::fstatat(folder.descriptor(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return {{}, Obstacle{shown(place.path) + QStringLiteral(" cannot be checked")}};
    }
    const QString path = shown(place.path);
    if (S_ISDIR(status.st_mode)) return {{}, Obstacle{path + QStringLiteral(" is a folder")}};
    if (S_ISLNK(status.st_mode)) return {{}, Obstacle{path + QStringLiteral(" is a symbolic link"), leadsToRegularFile(place.path)}};
    if (!S_ISREG(status.st_mode)) return {{}, Obstacle{path + QStringLiteral(" is not a regular file")}};
    if (status.st_size > largestFile) return {{}, Obstacle{path + QStringLiteral(" is larger than 1 MiB")}};
    return {status, {}};
}

// The file as it was last read or written: a change of any of these is a change of the file.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit Stamp(const struct stat& status)
        : device(status.st_dev), inode(status.st_ino), size(status.st_size), modified(status.st_mtim),
          changed(status.st_ctim) {}
    bool operator==(const Stamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The settings of the process: the file's text as last read, with the changes made since.
struct Store {
    std::mutex lock;
    QString file; // the settings file they are of
    bool loaded = false;
    std::optional<Stamp> seen; // the file as last read or written; none when there was none
    QByteArray text;
    QHash<QString, QVariant> values;
    bool kept = false; // in memory for the rest of the process: the file cannot be used
    bool told = false; // the failure under way has been said
    std::optional<Failure> failure; // the last one said
    int said = 0;                   // failures said in this process, of any file
    bool unannounced = false;       // said, but listeners not yet told
};

Store& settings() {
    // Never destroyed: a thread still reading as the process ends must not meet it gone.
    static Store* const made = new Store;
    return *made;
}

// Says `message` once for the failure under way: on standard error, and to the listeners of
// `changes()` once the store's lock is let go.
void tell(Store& store, const QString& message) {
    if (store.told) return;
    store.told = true;
    store.failure = Failure{++store.said, message};
    store.unannounced = true;
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    std::fflush(stderr);
}

QString notSaved(const QString& reason) { return QStringLiteral("Settings could not be saved: ") + reason + QLatin1Char('.'); }

void keepInMemory(Store& store, const QString& message) {
    store.kept = true;
    tell(store, message);
}

void keepInMemory(Store& store, const Obstacle& obstacle) { keepInMemory(store, notSaved(obstacle.reason)); }

// A settings file that is there but cannot be read is never replaced: what it holds may be
// everything the user has set, and a file written now would hold only this run's changes.
void keepUnread(Store& store, const Place& place, int error) {
    store.text.clear();
    store.values.clear();
    store.seen.reset();
    store.loaded = true;
    keepInMemory(store, QStringLiteral("Settings cannot be read: ") + shown(place.path) + QStringLiteral(": ") +
                            QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(". Changes will not be saved."));
}

void adopt(Store& store, QByteArray text, std::optional<Stamp> seen) {
    store.text = std::move(text);
    store.values.clear(); // not held twice while the new ones are read: a list may be long
    store.values = SettingsText::read(store.text, usedKeys());
    store.seen = seen;
    store.loaded = true;
}

// What was read from the settings file, opened as `opened`.
void take(Store& store, const Place& place, QByteArray text, const struct stat& opened) {
    if (opened.st_size > largestFile || !S_ISREG(opened.st_mode)) {
        adopt(store, {}, std::nullopt);
        return keepInMemory(store, Obstacle{shown(place.path) + (S_ISREG(opened.st_mode)
                                                                     ? QStringLiteral(" is larger than 1 MiB")
                                                                     : QStringLiteral(" is not a regular file"))});
    }
    adopt(store, std::move(text), Stamp(opened));
}

// Brings the store up to date with the file: reads it when it has changed since it was last
// read or written.
void refresh(Store& store) {
    const QString file = filePath();
    if (file != store.file) {
        store.file = file;
        store.loaded = store.kept = store.told = store.unannounced = false;
        store.failure.reset();
        store.seen.reset();
        store.text.clear();
        store.values.clear();
    }
    if (store.kept) return;
    const Place place = placeOf(file, writersHome());
    // A file removed or replaced by a link between the look and the open is looked at again,
    // and is then what it has become.
    for (int attempt = 1;; ++attempt) {
        Reached reached = reach(place, false);
        Look look;
        if (reached.folder) look = lookAtFile(*reached.folder, place);
        if (const auto& obstacle = reached.obstacle ? reached.obstacle : look.obstacle) {
            adopt(store, obstacle->readable ? readThroughLinks(place.path) : QByteArray(), std::nullopt);
            return keepInMemory(store, *obstacle);
        }
        if (!look.status) {
            // Nothing there: still nothing since the last look keeps what this process has set.
            if (!store.loaded || store.seen) adopt(store, {}, std::nullopt);
            return;
        }
        if (store.loaded && store.seen && *store.seen == Stamp(*look.status)) return;

        const int fd = ::openat(reached.folder->descriptor(), place.name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if ((error == ENOENT || error == ELOOP) && attempt < 3) continue;
            return keepUnread(store, place, error);
        }
        // The file as it was before the read, so that a change made while reading reads again.
        struct stat opened {};
        int error = ::fstat(fd, &opened) == 0 ? 0 : errno;
        QByteArray text = error ? QByteArray() : readLimited(fd, &error);
        ::close(fd);
        if (error) return keepUnread(store, place, error);
        return take(store, place, std::move(text), opened);
    }
}

// Writes the store's text over the settings file.
void save(Store& store) {
    const Place place = placeOf(store.file, writersHome());
    Reached reached = reach(place, true);
    if (reached.obstacle) return keepInMemory(store, *reached.obstacle);
    reached.folder->removeAbandoned();
    const Look look = lookAtFile(*reached.folder, place);
    if (look.obstacle) return keepInMemory(store, *look.obstacle);
    // A file replaced keeps its permissions; a new one gets the usual ones. A file too large to
    // be read back is not written.
    const mode_t mode = look.status ? look.status->st_mode & 07777 : 0666;
    const std::string_view text(store.text.constData(), static_cast<std::size_t>(store.text.size()));
    if (const int error = store.text.size() > largestFile ? EFBIG : reached.folder->replace(place.name, text, mode)) {
        return tell(store, notSaved(QString::fromLocal8Bit(std::strerror(error))));
    }
    // Saved: a failure after this one is a new failure, and is said again.
    store.told = false;
    struct stat written {};
    if (::fstatat(reached.folder->descriptor(), place.name.c_str(), &written, AT_SYMLINK_NOFOLLOW) == 0) store.seen = Stamp(written);
}

// Tells the listeners of a failure said under the lock, which must be let go by then: they may
// read the settings again.
void announce(bool failed) {
    if (failed) emit changes().failed();
}

QVariant stored(const char* name) {
    Store& store = settings();
    QVariant value;
    bool failed = false;
    {
        const std::lock_guard guard(store.lock);
        refresh(store);
        value = store.values.value(QString::fromLatin1(name));
        failed = std::exchange(store.unannounced, false);
    }
    announce(failed);
    return value;
}

} // namespace

std::optional<Failure> lastFailure() {
    Store& store = settings();
    const std::lock_guard guard(store.lock);
    return store.failure;
}

std::optional<Obstacle> obstacle(const QString& file, const QString& home) {
    const Place place = placeOf(file, home);
    const Reached reached = reach(place, false);
    if (reached.obstacle || !reached.folder) return reached.obstacle;
    return lookAtFile(*reached.folder, place).obstacle;
}

namespace {

// Also refuses NaN, which compares false with both ends.
bool fits(const NumberKey& key, double number) { return std::isfinite(number) && number >= key.low && number <= key.high; }

} // namespace

bool checked(const BoolKey& key, const QVariant& raw) {
    switch (raw.typeId()) {
    case QMetaType::Bool: return raw.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qlonglong number = raw.toLongLong();
        return number == 0 || number == 1 ? number == 1 : key.fallback;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // The text store keeps every value as text.
        const QString text = raw.toString().trimmed().toLower();
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        return key.fallback;
    }
    default: return key.fallback;
    }
}

double checked(const NumberKey& key, const QVariant& raw) {
    if (!raw.isValid() || raw.typeId() == QMetaType::Bool || raw.typeId() == QMetaType::QStringList ||
        raw.typeId() == QMetaType::QVariantList)
        return key.fallback;
    bool ok = false;
    const double number = raw.typeId() == QMetaType::QString || raw.typeId() == QMetaType::QByteArray
                              ? raw.toString().trimmed().toDouble(&ok)
                              : raw.toDouble(&ok);
    return ok && fits(key, number) ? number : key.fallback;
}

QString checked(const ChoiceKey& key, const QVariant& raw) {
    if (raw.typeId() != QMetaType::QString && raw.typeId() != QMetaType::QByteArray) return key.fallback;
    const QString text = raw.toString();
    for (const char* allowed : key.values)
        if (text == QLatin1String(allowed)) return text;
    return key.fallback;
}

QStringList checked(const ListKey&, const QVariant& raw) {
    switch (raw.typeId()) {
    case QMetaType::QStringList: return raw.toStringList();
    case QMetaType::QVariantList: {
        QStringList strings;
        for (const QVariant& item : raw.toList()) {
            if (item.typeId() != QMetaType::QString) return {};
            strings.append(item.toString());
        }
        return strings;
    }
    // The text store writes a one-element list as a plain string.
    case QMetaType::QString: return raw.toString().isEmpty() ? QStringList{} : QStringList{raw.toString()};
    default: return {};
    }
}

bool value(const BoolKey& key) { return checked(key, stored(key.name)); }
double value(const NumberKey& key) { return checked(key, stored(key.name)); }
QString value(const ChoiceKey& key) { return checked(key, stored(key.name)); }
QStringList value(const ListKey& key) { return checked(key, stored(key.name)); }

Changes& changes() {
    static Changes* announcer = new Changes;
    return *announcer;
}

namespace {

// Stores the raw value and announces the key when what a reader gets has changed.
template <typename Key> void write(const Key& key, const QVariant& raw) {
    bool changed = false, failed = false;
    {
        Store& store = settings();
        const std::lock_guard guard(store.lock);
        refresh(store);
        const QString name = QString::fromLatin1(key.name);
        const auto before = checked(key, store.values.value(name));
        store.text = SettingsText::withValue(store.text, name, raw);
        // The change rewrites only its key's lines: the other keys keep the values already read.
        const QVariant now = SettingsText::read(store.text, {name}).value(name);
        if (now.isValid()) {
            store.values.insert(name, now);
        } else {
            store.values.remove(name);
        }
        changed = checked(key, store.values.value(name)) != before;
        if (!store.kept) save(store);
        failed = std::exchange(store.unannounced, false);
    }
    // Told outside the lock: whoever listens may read the settings again.
    announce(failed);
    if (changed) emit changes().changed(QString::fromLatin1(key.name));
}

} // namespace

void setValue(const BoolKey& key, bool value) { write(key, value); }

void setValue(const NumberKey& key, double value) {
    if (fits(key, value)) write(key, value);
}

void setValue(const ChoiceKey& key, const QString& value) {
    if (checked(key, value) == value) write(key, value);
}

void setValue(const ListKey& key, const QStringList& value) { write(key, value); }

} // namespace zelvane::Settings
