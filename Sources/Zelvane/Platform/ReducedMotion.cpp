/*
 * Follows the desktop's setting over the session bus: a signal subscription and two asynchronous
 * reads all end in `settingChanged`, which decides which source counts and passes the result to
 * `setDesktop`. A value held by `force` covers the desktop's, which is still kept up to date
 * beneath it. `changed` is emitted only when the answer of `isOn` really differs.
 */
#include "Zelvane/Platform/ReducedMotion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace zelvane {

namespace {

const QString portalService = "org.freedesktop.portal.Desktop";
const QString portalPath = "/org/freedesktop/portal/desktop";
const QString settingsInterface = "org.freedesktop.portal.Settings";
const QString appearanceGroup = "org.freedesktop.appearance";
const QString appearanceKey = "reduced-motion";
const QString gnomeGroup = "org.gnome.desktop.interface";
const QString gnomeKey = "enable-animations";

// The portal's Read wraps the value in one variant more than its signal does.
QVariant unwrap(QVariant value) {
    // Peels off however many layers there are, so replies and signals can share `settingChanged`;
    // a plain value passes through untouched.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

ReducedMotion& ReducedMotion::shared() {
    static ReducedMotion* shared = new ReducedMotion(QCoreApplication::instance());
    return *shared;
}

ReducedMotion::ReducedMotion(QObject* parent) : QObject(parent) {
    askDesktop();
}

void ReducedMotion::force(std::optional<bool> on) {
    const bool before = isOn();
    forced_ = on;
    if (isOn() != before) emit changed(isOn());
}

void ReducedMotion::askDesktop() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed before the reads are sent, so that a change made while they are under way is not
    // missed.
    bus.connect(portalService, portalPath, settingsInterface, "SettingChanged", this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(appearanceGroup, appearanceKey);
    read(gnomeGroup, gnomeKey);
}

void ReducedMotion::read(const QString& group, const QString& key) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, "Read");
    call << group << key;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError()) return; // no portal, or a key this desktop does not have
        settingChanged(group, key, QDBusVariant(unwrap(reply.value())));
    });
}

void ReducedMotion::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    const QVariant v = unwrap(value.variant());
    // The replies may come in either order: GNOME's counts until this one arrives and is ignored
    // from then on.
    if (group == appearanceGroup && key == appearanceKey) {
        // 1 asks for less motion; 0 and values the portal may add later mean no preference.
        appearanceKnown_ = true;
        setDesktop(v.toUInt() == 1);
    } else if (group == gnomeGroup && key == gnomeKey && !appearanceKnown_) {
        // Inverted, because this switch says that animations are wanted: false means less motion.
        setDesktop(!v.toBool());
    }
}

void ReducedMotion::setDesktop(bool on) {
    const bool before = isOn();
    desktop_ = on;
    if (isOn() != before) emit changed(isOn());
}

} // namespace zelvane
