#include "Zelvane/Models/APIKeyStore.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <qt6keychain/keychain.h>

#include <memory>

namespace zelvane::APIKeyStore {
namespace {

void prepare(QKeychain::Job& job) {
    job.setKey(account);
    // Never a readable copy in the settings file when the keyring is missing.
    job.setInsecureFallback(false);
}

// Runs one keyring job to its end. The keyring answers over D-Bus, and its answer arrives
// through the event loop, so this waits in a local loop that leaves the user's input queued.
void runToEnd(QKeychain::Job& job) {
    job.setAutoDelete(false);
    prepare(job);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    // Some failures finish inside start() itself.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

std::optional<QString> keyOf(const QKeychain::ReadPasswordJob& job) {
    if (job.error() != QKeychain::NoError) return std::nullopt;
    const QByteArray data = job.binaryData();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = decoder(data);
    if (decoder.hasError() || key.isEmpty()) return std::nullopt;
    return key;
}

std::optional<QString> readKeyring() {
    QKeychain::ReadPasswordJob job(service);
    runToEnd(job);
    return keyOf(job);
}

// Why the keyring refused, in words of our own: the keyring library passes on the Secret
// Service's and the bus's messages, which name D-Bus errors rather than what happened.
QString failureOf(const QKeychain::Job& job) {
    const QString said = job.errorString();
    const auto mentions = [&](const char* words) { return said.contains(QLatin1String(words), Qt::CaseInsensitive); };
    switch (job.error()) {
    case QKeychain::AccessDeniedByUser: return QStringLiteral("the keyring\u2019s prompt was dismissed");
    case QKeychain::AccessDenied: return QStringLiteral("the keyring is locked");
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return QStringLiteral("no Secret Service keyring is available");
    default: break;
    }
    if (mentions("ServiceUnknown") || mentions("NameHasNoOwner") || mentions("not provided by any .service files"))
        return QStringLiteral("no Secret Service is running");
    if (mentions("NoReply") || mentions("Timeout") || mentions("timed out") || mentions("did not receive a reply"))
        return QStringLiteral("the Secret Service did not answer");
    if (mentions("dismissed") || mentions("cancelled") || mentions("canceled"))
        return QStringLiteral("the keyring\u2019s prompt was dismissed");
    if (mentions("locked")) return QStringLiteral("the keyring is locked");
    if (mentions("Cannot autolaunch") || mentions("dbus-launch") || mentions("DBUS_SESSION_BUS_ADDRESS") ||
        mentions("session bus"))
        return QStringLiteral("no session bus is running");
    // Anything else as the keyring put it, without the bus's name for the error.
    QString reason = said.trimmed();
    if (reason.startsWith(QLatin1String("GDBus.Error:"))) {
        const qsizetype colon = reason.indexOf(QLatin1String(": "));
        reason = colon < 0 ? reason.mid(12) : reason.mid(colon + 2);
    }
    while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    return reason.isEmpty() ? QStringLiteral("the keyring gave no reason") : reason;
}

} // namespace

std::optional<QString> environmentKey() {
    const QString value = qEnvironmentVariable("ANTHROPIC_API_KEY");
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<QString> load() {
    if (auto key = environmentKey()) return key;
    return readKeyring();
}

void lookUpStored(QObject* receiver, std::function<void(std::optional<QString>)> answered) {
    // The job belongs to no one and ends itself once answered: the keyring library hands the
    // answer to it even when the one who asked has gone meanwhile.
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(true);
    prepare(*job);
    QObject::connect(job, &QKeychain::Job::finished, receiver, [answered = std::move(answered)](QKeychain::Job* done) {
        answered(keyOf(*static_cast<QKeychain::ReadPasswordJob*>(done)));
    });
    job->start();
}

Saved save(const QString& key) {
    QKeychain::DeletePasswordJob removal(service);
    runToEnd(removal);
    const bool removed = removal.error() == QKeychain::NoError || removal.error() == QKeychain::EntryNotFound;
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) return removed ? Saved{} : Saved{failureOf(removal)};
    QKeychain::WritePasswordJob write(service);
    write.setBinaryData(trimmed.toUtf8());
    runToEnd(write);
    return write.error() == QKeychain::NoError ? Saved{} : Saved{failureOf(write)};
}

} // namespace zelvane::APIKeyStore
