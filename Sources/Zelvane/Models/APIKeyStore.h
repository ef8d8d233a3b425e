// Where the assistant's API key comes from: the ANTHROPIC_API_KEY environment variable, else
// one item in the user's Secret Service keyring. The key is never written anywhere else.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace zelvane::APIKeyStore {

// The keyring item: the application's reverse-DNS identifier and a fixed account name.
inline const QString service = QStringLiteral("com.Ombrell.Zelvane");
inline const QString account = QStringLiteral("anthropic-api-key");

// ANTHROPIC_API_KEY when it is set and not empty, as it stands.
std::optional<QString> environmentKey();

// The environment's key, else the stored one; none when there is none, it is empty or not
// UTF-8, or the keyring cannot be read. Every call asks the keyring afresh, so a key stored
// meanwhile, by this program or another, is found at once. The question is a round trip to
// the keyring, which waits for its answer: ask when a question is sent, not on every repaint.
std::optional<QString> load();

// Asks the keyring for the stored key (never the environment's) and returns at once: the
// answer, as `load` gives it, comes to `answered` through this thread's event loop, and only
// while `receiver` lives. A keyring that is slow to answer, or never does until the bus gives
// up, keeps nothing waiting.
void lookUpStored(QObject* receiver, std::function<void(std::optional<QString>)> answered);

// What saving came to: nothing to say when the key was stored or removed, else why not, in a
// few words that follow "The key could not be saved: " ("the keyring is locked").
struct Saved {
    QString failure;
    explicit operator bool() const { return failure.isEmpty(); }
};

// Removes the stored key, then stores `key` trimmed. Saved when it was stored, or when an
// empty key left no key behind (none stored counts as removed).
Saved save(const QString& key);

} // namespace zelvane::APIKeyStore
