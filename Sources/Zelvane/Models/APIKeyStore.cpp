#include "Zelvane/Models/APIKeyStore.h"

#include <QTimer>
#include <QStringDecoder>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

namespace zelvane::APIKeyStore {
namespace {

void prepare(QKeychain::Job& job) {
    job.setKey(account);
    // Never a readable copy in the settings file when the keyring is missing.
    job.setInsecureFallback(false);
}

// What the window says when the keyring keeps a call past its patience, or the bus gave up.
const QString silence = QStringLiteral("the keyring did not answer");
const char* const timeoutWords[] = {"NoReply", "Timeout", "timed out", "did not receive a reply"};

// Starts one keyring job, and hands its end to `finished`, or to `gaveUp` once `wait` has
// passed without one: whichever comes first, and nothing after it. Both only while `receiver`
// lives. The job belongs to no one and ends itself once answered, even after the one who asked
// has gone or stopped waiting: the keyring library hands the answer to it all the same.
void ask(QKeychain::Job* job, QObject* receiver, std::chrono::milliseconds wait, std::function<void(QKeychain::Job&)> finished,
         std::function<void()> gaveUp) {
    job->setAutoDelete(true);
    prepare(*job);
    auto settled = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, receiver, [settled, finished = std::move(finished)](QKeychain::Job* done) {
        if (!std::exchange(*settled, true)) finished(*done);
    });
    QTimer::singleShot(wait, receiver, [settled, gaveUp = std::move(gaveUp)] {
        if (!std::exchange(*settled, true)) gaveUp();
    });
    job->start();
}

std::optional<QString> keyOf(const QKeychain::ReadPasswordJob& job) {
    if (job.error() != QKeychain::NoError) return std::nullopt;
    const QByteArray data = job.binaryData();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = decoder(data);
    if (decoder.hasError() || key.isEmpty()) return std::nullopt;
    return key;
}

// The bus gave up waiting for the keyring's reply.
bool timedOut(const QKeychain::Job& job) {
    const QString said = job.errorString();
    return job.error() != QKeychain::NoError &&
           std::any_of(std::begin(timeoutWords), std::end(timeoutWords),
                       [&](const char* words) { return said.contains(QLatin1String(words), Qt::CaseInsensitive); });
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
    if (timedOut(job)) return silence;
    if (mentions("dismissed") || mentions("cancelled") || mentions("canceled"))
        return QStringLiteral("the keyring\u2019s prompt was dismissed");
    if (mentions("locked")) return QStringLiteral("the keyring is locked");
    // The collection the item goes into is missing: the desktop has no keyring yet, and the
    // prompt that would make one was dismissed or could not be shown.
    if (mentions("does not exist") || mentions("NoSuchObject") || mentions("UnknownObject") || mentions("No such object"))
        return QStringLiteral("there is no keyring to keep it in");
    if (mentions("Cannot autolaunch") || mentions("dbus-launch") || mentions("DBUS_SESSION_BUS_ADDRESS") ||
        mentions("session bus"))
        return QStringLiteral("no session bus is running");
    // Anything else in a word of our own; the keyring's own words go to the log for whoever
    // looks into it.
    qWarning("The keyring refused the key: %s", qUtf8Printable(said));
    return QStringLiteral("the keyring refused it");
}

} // namespace

std::optional<QString> environmentKey() {
    const QString value = qEnvironmentVariable("ANTHROPIC_API_KEY");
    if (value.isEmpty()) return std::nullopt;
    return value;
}

void lookUpStored(QObject* receiver, std::function<void(Lookup)> answered, std::chrono::milliseconds wait) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    auto shared = std::make_shared<std::function<void(Lookup)>>(std::move(answered));
    ask(
        job, receiver, wait,
        [shared](QKeychain::Job& done) {
            // A bus that gave up on the keyring is a keyring that did not answer, not one without a key.
            if (timedOut(done)) (*shared)(Lookup{std::nullopt, false});
            else (*shared)(Lookup{keyOf(static_cast<QKeychain::ReadPasswordJob&>(done))});
        },
        [shared] { (*shared)(Lookup{std::nullopt, false}); });
}

void lookUp(QObject* receiver, std::function<void(Lookup)> answered, std::chrono::milliseconds wait) {
    if (auto key = environmentKey()) {
        answered(Lookup{std::move(key)});
        return;
    }
    lookUpStored(receiver, std::move(answered), wait);
}

void store(QObject* receiver, const QString& key, std::function<void(Saved)> done, std::chrono::milliseconds wait) {
    const QString trimmed = key.trimmed();
    auto shared = std::make_shared<std::function<void(Saved)>>(std::move(done));
    const auto gaveUp = [shared] { (*shared)(Saved{silence, false}); };
    const auto failed = [shared](const QKeychain::Job& job) {
        const QString reason = failureOf(job);
        (*shared)(Saved{reason, reason != silence});
    };
    ask(
        new QKeychain::DeletePasswordJob(service), receiver, wait,
        [=](QKeychain::Job& removal) {
            const bool removed = removal.error() == QKeychain::NoError || removal.error() == QKeychain::EntryNotFound;
            if (trimmed.isEmpty()) {
                if (removed) (*shared)(Saved{});
                else failed(removal);
                return;
            }
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setBinaryData(trimmed.toUtf8());
            ask(
                write, receiver, wait,
                [=](QKeychain::Job& written) {
                    if (written.error() == QKeychain::NoError) (*shared)(Saved{});
                    else failed(written);
                },
                gaveUp);
        },
        gaveUp);
}

} // namespace zelvane::APIKeyStore
