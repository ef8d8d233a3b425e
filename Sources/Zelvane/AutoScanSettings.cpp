/*
 * Answers a lookup from the user's stored settings first and falls back to an in-memory table that
 * registerDefaults fills. Until that has run, a key the user never set reads as an invalid
 * QVariant. Writes go to the stored settings alone, so a default is never altered by setValue.
 */
#include "Zelvane/AutoScanSettings.h"

#include <QMap>
#include <QMutex>
#include <QSettings>

namespace zelvane::AutoScanSettings {
namespace {

struct Registered {
    QMutex lock;
    QMap<QString, QVariant> values;
};

Registered& registered() {
    static Registered instance;
    return instance;
}

// QSettings can be neither copied nor moved; returning the temporary directly builds it in the
// caller's place.
QSettings userSettings() { return QSettings(QStringLiteral("Ombrell"), QStringLiteral("Zelvane")); }

} // namespace

void registerDefaults() {
    Registered& r = registered();
    QMutexLocker guard(&r.lock);
    r.values.insert(scheduleKey, QStringLiteral("off"));
    r.values.insert(lowSpaceKey, true);
    r.values.insert(lowSpacePercentKey, 10.0);
    r.values.insert(growthKey, true);
    r.values.insert(growthGBKey, 5.0);
}

QVariant value(const QString& key) {
    if (const QSettings settings = userSettings(); settings.contains(key)) return settings.value(key);
    Registered& r = registered();
    QMutexLocker guard(&r.lock);
    return r.values.value(key);
}

void setValue(const QString& key, const QVariant& value) {
    QSettings settings = userSettings();
    settings.setValue(key, value);
    settings.sync();
}

} // namespace zelvane::AutoScanSettings
