#include "Zelvane/Assistant/APIKeyStore.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <qt6keychain/keychain.h>

#include <memory>

namespace zelvane::APIKeyStore {
namespace {

// The keyring's answer as last read or written; absent until the keyring was asked.
std::optional<std::optional<QString>>& remembered() {
    static std::optional<std::optional<QString>> answer;
    return answer;
}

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
    if (!remembered()) remembered() = readKeyring();
    return *remembered();
}

bool save(const QString& key) {
    QKeychain::DeletePasswordJob removal(service);
    removal.setKey(account);
    runToEnd(removal);
    const bool removed = removal.error() == QKeychain::NoError || removal.error() == QKeychain::EntryNotFound;
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty()) {
        // When the item could not be deleted it may still be there: ask again next time.
        if (removed) remembered() = std::optional<QString>();
        else remembered().reset();
        return removed;
    }
    QKeychain::WritePasswordJob write(service);
    write.setKey(account);
    write.setBinaryData(trimmed.toUtf8());
    runToEnd(write);
    const bool stored = write.error() == QKeychain::NoError;
    if (stored) remembered() = std::optional<QString>(trimmed);
    else if (removed) remembered() = std::optional<QString>();
    else remembered().reset();
    return stored;
}

void forgetRemembered() { remembered().reset(); }

} // namespace zelvane::APIKeyStore
