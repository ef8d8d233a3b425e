// The user settings: every key the application keeps in its settings file, with its type and its
// default. Reads are checked, so a hand-edited or damaged value falls back to the default
// instead of reaching the code that uses it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <optional>
#include <vector>

namespace zelvane::Settings {

struct BoolKey {
    const char* name;
    bool fallback;
};

// Numbers must be finite and within the key's range; anything else reads as the fallback, as
// though nothing were stored.
struct NumberKey {
    const char* name;
    double fallback;
    double low = -std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::max();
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
// The ranges are the settings window's: what its steppers can set.
inline const NumberKey alertLowSpacePercent{"alertLowSpacePercent", 10.0, 2, 50};
inline const BoolKey alertGrowth{"alertGrowth", true};
inline const NumberKey alertGrowthGB{"alertGrowthGB", 5.0, 1, 200};
// Seconds since 1970 of the last automatic scan; 0 means never.
inline const NumberKey autoScanLastRun{"autoScanLastRun", 0.0};

// The names of every key above, for code that must know them all (resetting, listing).
QStringList allKeys();

// The settings live in the file `filePath()` (organisation "Ombrell", application "Zelvane"),
// read once for each change of it, not once for each key. Each change is written to a new file
// in the settings folder and renamed over the settings file, through descriptors of the folders
// below the home (or below the configuration folder, when that lies elsewhere), none opened
// through a symbolic link. When something keeps the file from being used as it is (`obstacle`),
// the settings are kept in memory for the rest of the process, starting from what could still
// be read (else from the defaults); a change that cannot be saved is still kept in memory, until
// the file itself changes. A file that is there but cannot be opened or read is such an
// obstacle: it is neither read nor written. Each failure is said once, on standard error and to
// the listeners of `changes()`, which show it in the window ("Settings could not be saved:
// REASON.", "Settings cannot be read: PATH: REASON. Changes will not be saved.").

// "Ombrell/Zelvane.conf" in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
QString filePath();

// Settings files hold a few short values; a larger one is neither read nor written.
inline constexpr qint64 largestFile = 1024 * 1024;

// What keeps the settings file from being read and written where it is. A symbolic link there,
// or in place of a folder on the way to it below `home`, is never written through (a file
// written there would land wherever the link points); the regular file it leads to may still be
// read. A FIFO, device, socket, folder or a file larger than `largestFile` in the file's place is
// neither read nor written.
struct Obstacle {
    QString reason;        // "/home/al/.config/Ombrell/Zelvane.conf is a symbolic link"
    bool readable = false; // what the path leads to is a regular file that may be read
};
std::optional<Obstacle> obstacle(const QString& file, const QString& home);

// The last failure said, numbered from 1 in the order said, so that a listener shows each once;
// none while nothing has failed.
struct Failure {
    int number = 0;
    QString message;
    bool operator==(const Failure&) const = default;
};
std::optional<Failure> lastFailure();

bool value(const BoolKey& key);
double value(const NumberKey& key);
QString value(const ChoiceKey& key);
QStringList value(const ListKey& key);

// Told of every value that `setValue` changes, so open views show it at once.
class Changes : public QObject {
    Q_OBJECT
signals:
    void changed(const QString& key);
    // A failure was said (`lastFailure()`); from the thread that met it.
    void failed();
};
// The one announcer; made on first use, in the thread that first asks (the main thread).
Changes& changes();

// Each write announces the key when the value read back differs from the one before.
void setValue(const BoolKey& key, bool value);
// A value outside the key's range is not stored.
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
