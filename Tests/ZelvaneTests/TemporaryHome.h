// Points the settings store, the cache and the configuration folders at a fresh temporary
// folder, so a test never reads or writes the real home folder.
#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

class TemporaryHome {
public:
    TemporaryHome() {
        qputenv("HOME", folder.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (folder.path() + "/cache").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (folder.path() + "/data").toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path() + "/config");
    }

    QString path(const QString& relative = {}) const { return relative.isEmpty() ? folder.path() : folder.filePath(relative); }

    QTemporaryDir folder;
};
