/*
 * Reads and writes the settings through a check that depends on the kind of key. A read opens a
 * store, takes the raw variant and passes it to the matching `checked`, which returns a usable
 * value or the key's default. A write goes through `write`, which reads before and after storing
 * and tells the shared announcer only if the checked value differs. Nothing is cached here.
 */
#include "Zelvane/Shell/Settings.h"

#include <cmath>

namespace zelvane::Settings {

QStringList allKeys() {
    return {starredFolders.name, soundsEnabled.name,  deletePermanently.name,
            autoScanSchedule.name, alertLowSpace.name, alertLowSpacePercent.name,
            alertGrowth.name,    alertGrowthGB.name,  autoScanLastRun.name};
}

std::unique_ptr<QSettings> store() { return std::make_unique<QSettings>("Ombrell", "Zelvane"); }

bool checked(const BoolKey& key, const QVariant& raw) {
    switch (raw.typeId()) {
    case QMetaType::Bool: return raw.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qlonglong number = raw.toLongLong();
        // Integers other than 0 and 1 are not taken as true: a stored 2 gives the key's fallback.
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
    // A boolean would convert to 0 or 1 without an error, so it is turned away before the
    // conversion.
    if (!raw.isValid() || raw.typeId() == QMetaType::Bool || raw.typeId() == QMetaType::QStringList ||
        raw.typeId() == QMetaType::QVariantList)
        return key.fallback;
    bool ok = false;
    const double number = raw.typeId() == QMetaType::QString || raw.typeId() == QMetaType::QByteArray
                              ? raw.toString().trimmed().toDouble(&ok)
                              : raw.toDouble(&ok);
    // Text such as "inf" or "nan" converts with `ok` set, hence the separate test for a finite
    // number.
    return ok && std::isfinite(number) ? number : key.fallback;
}

QString checked(const ChoiceKey& key, const QVariant& raw) {
    if (raw.typeId() != QMetaType::QString && raw.typeId() != QMetaType::QByteArray) return key.fallback;
    // Compared exactly, with no trimming or case folding: "Daily" reads as the fallback "off".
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
            // One item that is not a string empties the whole result; no partial list is returned.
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
    // Never deleted, so the reference stays valid until the process ends.
    static Changes* announcer = new Changes;
    return *announcer;
}

namespace {

// Stores the raw value and announces the key when what a reader gets has changed.
template <typename Key> void write(const Key& key, const QVariant& raw) {
    // The checked value, not the raw one: writing 10 to an absent `alertLowSpacePercent` stores it
    // but announces nothing, since 10 was already read as the default.
    const auto before = value(key);
    store()->setValue(key.name, raw);
    if (value(key) != before) emit changes().changed(QString::fromLatin1(key.name));
}

} // namespace

void setValue(const BoolKey& key, bool value) { write(key, value); }

void setValue(const NumberKey& key, double value) {
    // NaN and infinities are dropped silently, and the earlier value stays.
    if (std::isfinite(value)) write(key, value);
}

void setValue(const ChoiceKey& key, const QString& value) {
    // A value outside the set comes back as the fallback and so differs from itself: "weekly"
    // passes, "monthly" becomes "off" and is not written.
    if (checked(key, value) == value) write(key, value);
}

void setValue(const ListKey& key, const QStringList& value) { write(key, value); }

} // namespace zelvane::Settings
