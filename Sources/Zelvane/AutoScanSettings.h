// The user-defaults keys of the automatic scans and the alerts, read through QSettings with
// the defaults registered in this process (registered values are never stored: what the user
// set wins).
#pragma once

#include <QString>
#include <QVariant>

namespace zelvane::AutoScanSettings {

inline const QString scheduleKey = QStringLiteral("autoScanSchedule");
inline const QString lowSpaceKey = QStringLiteral("alertLowSpace");
inline const QString lowSpacePercentKey = QStringLiteral("alertLowSpacePercent");
inline const QString growthKey = QStringLiteral("alertGrowth");
inline const QString growthGBKey = QStringLiteral("alertGrowthGB");
inline const QString lastRunKey = QStringLiteral("autoScanLastRun");

// Registers "autoScanSchedule" "off", "alertLowSpace" true, "alertLowSpacePercent" 10.0,
// "alertGrowth" true and "alertGrowthGB" 5.0.
void registerDefaults();

// The stored value, else the registered one, else an invalid QVariant.
QVariant value(const QString& key);
void setValue(const QString& key, const QVariant& value);

} // namespace zelvane::AutoScanSettings
