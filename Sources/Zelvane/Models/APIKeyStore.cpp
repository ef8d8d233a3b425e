#include "Zelvane/Models/APIKeyStore.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <qt6keychain/keychain.h>

#include <memory>

namespace zelvane::APIKeyStore {
namespace {

// Runs one keyring job to its end. The keyring answers over D-Bus, and its answer arrives
// through the event loop, so this waits in a local loop that leaves the user's input queued.
void runToEnd(QKeychain::Job& job) {
    job.setAutoDelete(false);
    // Never a readable copy in the settings file when the keyring is missing.
    job.setInsecureFallback(false);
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

std::optional<QString> readKeyring() {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    runToEnd(job);
    if (job.error() != QKeychain::NoError) return std::nullopt;
    const QByteArray data = job.binaryData();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = decoder(data);
    if (decoder.hasError() || key.isEmpty()) return std::nullopt;
    return key;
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

bool save(const QString& key) {
    QKeychain::DeletePasswordJob removal(service);
    removal.setKey(account);
    runToEnd(removal);
    const bool removed = removal.error() == QKeychain::NoError || removal.error() == QKeychain::EntryNotFound;
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) return removed;
    QKeychain::WritePasswordJob write(service);
    write.setKey(account);
    write.setBinaryData(trimmed.toUtf8());
    runToEnd(write);
    return write.error() == QKeychain::NoError;
}

} // namespace zelvane::APIKeyStore
