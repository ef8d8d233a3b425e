// A Secret Service that takes every call and answers none until told to: a keyring daemon that
// has hung, which the bus gives up on only after its timeout (25 seconds). It lives on its own
// connection to the bus, so the process's own calls to the keyring reach it as anyone's would.
#pragma once

#include "Fixtures/SecretServiceBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>

#include <memory>

namespace zelvane::fixtures {

class SilentSecretService : public QDBusVirtualObject {
public:
    explicit SilentSecretService(const QString& address)
        : connection_(QDBusConnection::connectToBus(address, QStringLiteral("silent-secret-service"))) {}
    ~SilentSecretService() override {
        answer();
        connection_.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        connection_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-secret-service"));
    }

    // Empty when it is on the bus under the Secret Service's name, else why not.
    QString start() {
        if (!connection_.isConnected()) return "cannot reach the bus";
        if (!connection_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath))
            return "cannot take the Secret Service's objects";
        if (!connection_.registerService(QStringLiteral("org.freedesktop.secrets"))) return "cannot take the Secret Service's name";
        return {};
    }

    // Starts `bus` without a keyring of its own and a silent Secret Service on it, as `service`:
    // empty when both run, else why not.
    static QString startOn(SecretServiceBus& bus, std::unique_ptr<SilentSecretService>& service) {
        if (const QString missing = bus.start(false); !missing.isEmpty()) return missing;
        service = std::make_unique<SilentSecretService>(bus.address());
        return service->start();
    }

    // The calls taken and not answered yet.
    qsizetype waiting() const { return held_.size(); }

    // Answers every call taken, and every later one, with a failure.
    void answer() {
        answering_ = true;
        for (const QDBusMessage& call : std::as_const(held_)) refuse(call);
        held_.clear();
    }

    // Takes calls and answers none again.
    void fallSilent() { answering_ = false; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (answering_) refuse(message);
        else held_.append(message);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    void refuse(const QDBusMessage& call) {
        connection_.send(call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                               QStringLiteral("The keyring is shutting down")));
    }

    QDBusConnection connection_;
    QList<QDBusMessage> held_;
    bool answering_ = false;
};

} // namespace zelvane::fixtures
