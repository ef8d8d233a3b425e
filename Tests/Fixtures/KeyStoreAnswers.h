// The key store's answers waited for, for tests that set up or check what the keyring holds:
// a test has nothing else to keep going meanwhile. The window never waits for them.
#pragma once

#include "Zelvane/Models/APIKeyStore.h"

#include <QObject>
#include <QTest>

#include <optional>
#include <utility>

namespace zelvane::fixtures::keyStore {

template <typename Answer, typename Ask> Answer answerOf(Ask ask) {
    QObject asker;
    std::optional<Answer> answer;
    ask(&asker, [&answer](Answer given) { answer = std::move(given); });
    // The store gives up on a silent keyring well within this, so no answer is a fault of its own.
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 60'000)) qFatal("The key store gave no answer");
    return std::move(*answer);
}

// The environment's key, else the keyring's.
inline std::optional<QString> load() {
    return answerOf<APIKeyStore::Lookup>([](QObject* asker, auto answered) { APIKeyStore::lookUp(asker, answered); }).key;
}

// Removes the stored key, then stores `key` trimmed.
inline APIKeyStore::Saved save(const QString& key) {
    return answerOf<APIKeyStore::Saved>([&key](QObject* asker, auto done) { APIKeyStore::store(asker, key, done); });
}

} // namespace zelvane::fixtures::keyStore
