// Deleting items as administrator. Root checks each item itself: the program's own executable
// runs as root in its private verified-deletion mode, which deletes an item only while it is
// still the file the user confirmed, reached without a symbolic link and without leaving its
// own file system, and answers for each item. The uninstaller and the collector share it.
#pragma once

#include "ZelvaneCore/Platform/DeletionRequest.h"

#include <QProcess>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::AdminDeletion {

// The item at `path` as it is now, to be confirmed for deletion: none when it cannot be
// reached from "/" without following a symbolic link.
std::optional<DeletionRequest::Target> target(const std::string& path);

// One result per target, in order; a target the run said nothing about (the prompt was
// dismissed, the password refused, the child failed) is not deleted, and its reason is what
// the prompt or the child said instead.
using Completion = std::function<void(const std::vector<DeletionRequest::Result>& results)>;

// The shell command that runs the verified deletion of `targets` with `executable`.
QString command(const QString& executable, const std::vector<DeletionRequest::Target>& targets);

// Asks for administrator rights with `prompt` and deletes the targets; the completion runs
// once, on the main thread, never before `run` has returned.
QProcess* run(const std::vector<DeletionRequest::Target>& targets, const QString& prompt, Completion completion);

} // namespace zelvane::AdminDeletion
