// Whether the user asked the desktop for less motion. Read from the desktop's settings portal
// (its reduced-motion preference, else GNOME's animations switch) without blocking; off where
// the desktop says nothing. Tests switch it themselves.
#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace zelvane {

class ReducedMotion : public QObject {
    Q_OBJECT
public:
    static ReducedMotion& shared();

    bool isOn() const { return forced_.value_or(desktop_); }

    // Tests: holds the setting at `on` whatever the desktop says; none follows the desktop again.
    void force(std::optional<bool> on);


signals:
    void changed(bool on);

private:
    explicit ReducedMotion(QObject* parent);
    void askDesktop();
    void read(const QString& group, const QString& key);
    void setDesktop(bool on);

private slots:
    // The freedesktop appearance preference wins; GNOME's animations switch counts only where
    // the portal does not know that one.
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    bool desktop_ = false;
    bool appearanceKnown_ = false;
    std::optional<bool> forced_;
};

} // namespace zelvane
