// Mounts for tests, made where they harm nobody: in a child process with a user and mount
// namespace of its own, where file systems can be mounted without privileges.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zelvane::fixtures {

// Runs `check` in such a child and gives its answer: empty when the check passed, else what
// went wrong. None when this machine offers no such namespaces or no mounts inside them: the
// caller skips, saying so.
std::optional<std::string> inPrivateMounts(const std::function<std::string()>& check);

// A fresh tmpfs at `where` (made when missing); empty on success, else what failed.
std::string mountScratchVolume(const std::string& where);
// `what` shown again at `where` (made when missing), as a bind mount; empty on success.
std::string bindMount(const std::string& what, const std::string& where);

} // namespace zelvane::fixtures
