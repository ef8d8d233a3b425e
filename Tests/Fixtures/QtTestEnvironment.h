// A private world for one application test process: settings, data, caches and the home
// folder all live in a temporary folder, so no test reads or writes the user's own.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace zelvane::fixtures {

class QtTestEnvironment {
public:
    QtTestEnvironment() {
        const QString base = root_.path();
        for (const char* name : {"home", "config", "data", "cache", "runtime", "tmp"}) QDir(base).mkpath(name);
        ::chmod(QFile::encodeName(base + "/runtime").constData(), 0700);
        qputenv("HOME", QFile::encodeName(base + "/home"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + "/data"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(base + "/cache"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + "/runtime"));
        qputenv("TMPDIR", QFile::encodeName(base + "/tmp"));
        QCoreApplication::setOrganizationName("Ombrell");
        QCoreApplication::setApplicationName("Zelvane");
    }

    QString home() const { return root_.path() + "/home"; }
    QString path(const QString& relative) const { return root_.path() + "/" + relative; }

private:
    QTemporaryDir root_;
};

// Writes a file of `size` bytes, making its folders.
inline bool writeFile(const QString& path, qint64 size, char fill = 'x') {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray chunk(64 * 1024, fill);
    for (qint64 left = size; left > 0; left -= chunk.size()) file.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    return true;
}

} // namespace zelvane::fixtures
