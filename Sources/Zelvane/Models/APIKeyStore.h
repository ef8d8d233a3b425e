// Where the assistant's API key comes from: the ANTHROPIC_API_KEY environment variable, else
// one item in the user's Secret Service keyring. The key is never written anywhere else.
//
// The keyring answers over the bus, in its own time: a locked keyring shows a prompt, and a
// hung one keeps a call until the bus gives up on it. So every question (`lookUp`,
// `lookUpStored`, `store`) returns at once and is answered through the event loop.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

namespace zelvane::APIKeyStore {

// The keyring item: the application's reverse-DNS identifier and a fixed account name.
inline const QString service = QStringLiteral("com.Ombrell.Zelvane");
inline const QString account = QStringLiteral("anthropic-api-key");

// How long the keyring may take before it counts as not answering: as long as the bus waits
// for the reply to any call.
inline constexpr std::chrono::milliseconds patience{25'000};

// What a screen says while the keyring has a question it has not answered yet.
inline const QString waitingWords = QString::fromUtf8("Waiting for the keyring\u2026");

// ANTHROPIC_API_KEY when it is set and not empty, as it stands.
std::optional<QString> environmentKey();

// What asking for the key came to.
struct Lookup {
    // None when no key is stored, it is empty or not UTF-8, or the keyring refused to tell.
    std::optional<QString> key;
    // False when the keyring did not answer in time: the key may be there all the same.
    bool answered = true;
};

// Asks for the key and returns at once: the environment's key, else the keyring's. The answer
// comes to `answered` exactly once, through this thread's event loop (the environment's at
// once), and only while `receiver` lives. A keyring silent for `wait` reads as not answering.
// Every question asks afresh, so a key stored meanwhile, by this program or another, is found.
void lookUp(QObject* receiver, std::function<void(Lookup)> answered, std::chrono::milliseconds wait = patience);
// The same, for the keyring's key only, never the environment's.
void lookUpStored(QObject* receiver, std::function<void(Lookup)> answered, std::chrono::milliseconds wait = patience);

// What saving came to: nothing to say when the key was stored or removed, else why not, in a
// few words that follow "The key could not be saved: " ("the keyring is locked").
struct Saved {
    QString failure;
    // False when the keyring did not answer in time.
    bool answered = true;
    explicit operator bool() const { return failure.isEmpty(); }
};

// Removes the stored key, then stores `key` trimmed, and returns at once. Saved when it was
// stored, or when an empty key left no key behind (none stored counts as removed). What came
// of it goes to `done` exactly once, through the event loop, while `receiver` lives.
void store(QObject* receiver, const QString& key, std::function<void(Saved)> done, std::chrono::milliseconds wait = patience);

} // namespace zelvane::APIKeyStore
