// Where the assistant's API key comes from: the ANTHROPIC_API_KEY environment variable, else
// one item in the user's Secret Service keyring. The key is never written anywhere else.
#pragma once

#include <QString>

#include <optional>

namespace zelvane::APIKeyStore {

// The keyring item: the application's reverse-DNS identifier and a fixed account name.
inline const QString service = QStringLiteral("com.Ombrell.Zelvane");
inline const QString account = QStringLiteral("anthropic-api-key");

// ANTHROPIC_API_KEY when it is set and not empty, as it stands.
std::optional<QString> environmentKey();

// The environment's key, else the stored one; none when there is none, it is empty or not
// UTF-8, or the keyring cannot be read. Every call asks the keyring afresh, so a key stored
// meanwhile, by this program or another, is found at once. The question is a round trip to
// the keyring: ask when a question is sent or a window shows, not on every repaint.
std::optional<QString> load();

// Removes the stored key, then stores `key` trimmed. True when it was stored, or when an
// empty key left no key behind (none stored counts as removed).
bool save(const QString& key);

} // namespace zelvane::APIKeyStore
