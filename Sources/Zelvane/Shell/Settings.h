// The user settings: every key the application keeps in QSettings, with its type and its
// default. Reads are checked, so a hand-edited or damaged value falls back to the default
// instead of reaching the code that uses it.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zelvane::Settings {

struct BoolKey {
    const char* name;
    bool fallback;
};

// Numbers must be finite; anything else reads as the fallback.
struct NumberKey {
    const char* name;
    double fallback;
};

// A string limited to a fixed set of values; anything else reads as the fallback.
struct ChoiceKey {
    const char* name;
    const char* fallback;
    std::vector<const char*> values;
};

struct ListKey {
    const char* name;
};

inline const ListKey starredFolders{"starredFolders"};
inline const BoolKey soundsEnabled{"soundsEnabled", true};
inline const BoolKey deletePermanently{"deletePermanently", false};
inline const ChoiceKey autoScanSchedule{"autoScanSchedule", "off", {"off", "daily", "weekly"}};
inline const BoolKey alertLowSpace{"alertLowSpace", true};
inline const NumberKey alertLowSpacePercent{"alertLowSpacePercent", 10.0};
inline const BoolKey alertGrowth{"alertGrowth", true};
inline const NumberKey alertGrowthGB{"alertGrowthGB", 5.0};
// Seconds since 1970 of the last automatic scan; 0 means never.
inline const NumberKey autoScanLastRun{"autoScanLastRun", 0.0};

// The names of every key above, for code that must know them all (resetting, listing).
QStringList allKeys();

// The application's settings store (organisation "Ombrell", application "Zelvane").
std::unique_ptr<QSettings> store();

bool value(const BoolKey& key);
double value(const NumberKey& key);
QString value(const ChoiceKey& key);
QStringList value(const ListKey& key);

// Told of every value that `setValue` changes, so open views show it at once.
class Changes : public QObject {
    Q_OBJECT
signals:
    void changed(const QString& key);
};
// The one announcer; made on first use, in the thread that first asks (the main thread).
Changes& changes();

// Each write announces the key when the value read back differs from the one before.
void setValue(const BoolKey& key, bool value);
void setValue(const NumberKey& key, double value);
// A value outside the key's set is not stored.
void setValue(const ChoiceKey& key, const QString& value);
void setValue(const ListKey& key, const QStringList& value);

// The checks behind the reads, on a raw stored value (invalid when the key is absent).
bool checked(const BoolKey& key, const QVariant& raw);
double checked(const NumberKey& key, const QVariant& raw);
QString checked(const ChoiceKey& key, const QVariant& raw);
QStringList checked(const ListKey& key, const QVariant& raw);

} // namespace zelvane::Settings
