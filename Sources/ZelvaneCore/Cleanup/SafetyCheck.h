// Rates one item before it is deleted: a fixed rule set over its path, name, kind and age, the
// installed and running apps, the cleanup rulebook and the known identical copies. Lists no
// folder and reads no file, so it can run for every badge on screen; it only asks where the
// path's symbolic links lead, since a link can lead into a system folder under any name.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Cleanup/SafetyContext.h"
#include "ZelvaneCore/Cleanup/SafetyReport.h"

#include <string>
#include <vector>

namespace zelvane::SafetyCheck {

// The report for the node's path as written and, where links make it another place, for that
// place too: whichever verdict is stricter.
SafetyReport evaluate(const FileNode::Ptr& node, const SafetyContext& context);

// The nodes from "/" (with the base path "/") down to `path`, the last of kind `kind`, each
// linked to its parent but not adopted, so no size rolls up. The caller holds them while the
// last one is judged.
std::vector<FileNode::Ptr> chain(const std::string& path, FileNode::Kind kind);

} // namespace zelvane::SafetyCheck
