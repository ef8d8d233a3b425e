#include "Zelvane/Platform/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QVariantMap>

#include <memory>

namespace zelvane::DesktopNotifications {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage call(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                  const QDeadlineTimer& deadline) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, service, method);
    message.setArguments(arguments);
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0) return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Timeout"), {});
    return bus.call(message, QDBus::Block, static_cast<int>(std::min<qint64>(remaining, INT_MAX)));
}

// Text as markup that shows it as it is.
QString plainText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

} // namespace

int post(const std::vector<Note>& notes, std::chrono::milliseconds budget) {
    if (notes.empty()) return 0;
    // The bus needs an application object; a headless run has none of its own.
    std::unique_ptr<QCoreApplication> application;
    static int argc = 1;
    static char name[] = "zelvane";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);

    const QDeadlineTimer deadline(budget);
    int accepted = 0;
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return 0;
        // The counterpart of asking for permission: a service that does not answer gets nothing.
        const QDBusMessage capabilities = call(bus, QStringLiteral("GetCapabilities"), {}, deadline);
        if (capabilities.type() != QDBusMessage::ReplyMessage) return 0;
        // A service that reads markup in bodies would take a "&" or "<" in a folder's name for it.
        const bool bodyMarkup = !capabilities.arguments().isEmpty() &&
                                capabilities.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
        for (const Note& note : notes) {
            QVariantMap hints;
            if (note.sound) hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
            const QString body = bodyMarkup ? plainText(note.body) : note.body;
            const QVariantList arguments{QStringLiteral("Zelvane"), 0u, QString(), note.title, body,
                                         QStringList(), hints, -1};
            if (call(bus, QStringLiteral("Notify"), arguments, deadline).type() == QDBusMessage::ReplyMessage) ++accepted;
            if (deadline.hasExpired()) break;
        }
    }
    return accepted;
}

} // namespace zelvane::DesktopNotifications
