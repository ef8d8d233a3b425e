#include "Zelvane/Services/Settings.h"

#include "ZelvaneCore/Text/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane::Settings {

QStringList allKeys() {
    return {starredFolders.name, soundsEnabled.name,  deletePermanently.name,
            autoScanSchedule.name, alertLowSpace.name, alertLowSpacePercent.name,
            alertGrowth.name,    alertGrowthGB.name,  autoScanLastRun.name};
}

QString filePath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/Ombrell/Zelvane.conf");
}

namespace {

QString shown(const QByteArray& path) { return QString::fromStdString(PathText::printable(path.toStdString())); }

Obstacle blocked(const QByteArray& path, const char* what, bool readable = false) {
    return {shown(path) + QLatin1String(what), readable};
}

} // namespace

std::optional<Obstacle> obstacle(const QString& file, const QString& home) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(file));
    // Folders are checked below the home folder, whose own way from the root is the system's
    // business; a configuration folder elsewhere is checked below that folder.
    const QByteArray base = QFile::encodeName(QDir::cleanPath(home));
    qsizetype from = 0;
    if (!home.isEmpty() && base != "/" && path.startsWith(base + '/')) {
        from = base.size() + 1;
    } else {
        const QByteArray folder = QFile::encodeName(QFileInfo(QFileInfo(file).absolutePath()).absolutePath());
        from = folder.size() + 1;
    }

    std::optional<QByteArray> link; // the first symbolic link on the way
    struct stat status {};
    for (qsizetype slash = path.indexOf('/', from); slash > 0; slash = path.indexOf('/', slash + 1)) {
        const QByteArray folder = path.left(slash);
        if (::lstat(folder.constData(), &status) != 0) {
            // A folder still missing is made by the store itself, and so is everything below it.
            if (errno == ENOENT && !link) return std::nullopt;
            if (errno == ENOENT) return blocked(*link, " is a symbolic link", true);
            return blocked(folder, " cannot be checked");
        }
        if (S_ISLNK(status.st_mode)) {
            if (!link) link = folder;
        } else if (!S_ISDIR(status.st_mode)) {
            return blocked(folder, " is not a folder");
        }
    }
    if (::lstat(path.constData(), &status) != 0) {
        if (errno != ENOENT) return blocked(path, " cannot be checked");
        if (link) return blocked(*link, " is a symbolic link", true);
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) return blocked(path, " is a folder");
    if (S_ISLNK(status.st_mode)) {
        if (!link) link = path;
    } else if (!S_ISREG(status.st_mode)) {
        return blocked(path, " is not a regular file");
    }
    if (!link) return std::nullopt;
    // Read through links only when they end at a regular file (or at nothing).
    const bool ends = ::stat(path.constData(), &status) == 0;
    const bool readable = ends ? S_ISREG(status.st_mode) : errno == ENOENT;
    return blocked(*link, " is a symbolic link", readable);
}

namespace {

// Settings files hold a few short values; a larger one is not read into the private copy.
constexpr qint64 largestSettingsFile = 1024 * 1024;

// The file's bytes, when it is a regular file of a plausible size. Opened without blocking and
// checked once open, so nothing put in its place meanwhile can hang the read.
QByteArray readRegular(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    QByteArray bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= largestSettingsFile) {
        QFile opened;
        if (opened.open(fd, QIODevice::ReadOnly)) bytes = opened.read(largestSettingsFile);
    }
    ::close(fd);
    return bytes;
}

// The settings of a process whose settings file cannot be used: a private copy that lasts
// until the process ends.
struct PrivateStore {
    std::mutex lock;
    QString file; // the settings file it stands in for
    std::unique_ptr<QTemporaryDir> folder;
};

std::unique_ptr<QSettings> privateStore(const QString& file, const Obstacle& obstacle) {
    static PrivateStore made;
    const std::lock_guard guard(made.lock);
    if (!made.folder || made.file != file) {
        made.file = file;
        made.folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Zelvane-settings-XXXXXX"));
        if (made.folder->isValid() && obstacle.readable) {
            QFile copy(made.folder->filePath(QStringLiteral("Zelvane.conf")));
            if (copy.open(QIODevice::WriteOnly)) copy.write(readRegular(file));
        }
        std::fprintf(stderr, "Settings could not be saved: %s.\n", obstacle.reason.toUtf8().constData());
        std::fflush(stderr);
    }
    // Without a private folder, a path that can never be made: nothing is read or written.
    const QString path = made.folder->isValid() ? made.folder->filePath(QStringLiteral("Zelvane.conf"))
                                                : QStringLiteral("/dev/null/Zelvane.conf");
    return std::make_unique<QSettings>(path, QSettings::NativeFormat);
}

} // namespace

std::unique_ptr<QSettings> store() {
    const QString file = filePath();
    if (const auto problem = obstacle(file, QDir::homePath())) return privateStore(file, *problem);
    return std::make_unique<QSettings>(file, QSettings::NativeFormat);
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

bool value(const BoolKey& key) { return checked(key, store()->value(key.name)); }
double value(const NumberKey& key) { return checked(key, store()->value(key.name)); }
QString value(const ChoiceKey& key) { return checked(key, store()->value(key.name)); }
QStringList value(const ListKey& key) { return checked(key, store()->value(key.name)); }

Changes& changes() {
    static Changes* announcer = new Changes;
    return *announcer;
}

namespace {

// Stores the raw value and announces the key when what a reader gets has changed.
template <typename Key> void write(const Key& key, const QVariant& raw) {
    const auto before = value(key);
    store()->setValue(key.name, raw);
    if (value(key) != before) emit changes().changed(QString::fromLatin1(key.name));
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
