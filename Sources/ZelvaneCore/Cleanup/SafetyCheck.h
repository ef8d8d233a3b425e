// Rates one item before it is deleted: a fixed rule set over its path, name, kind and age, the
// installed and running apps, the cleanup rulebook and the known identical copies. Lists no
// folder and reads no file, so it can run for every badge on screen.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Cleanup/SafetyContext.h"
#include "ZelvaneCore/Cleanup/SafetyReport.h"

namespace zelvane::SafetyCheck {

SafetyReport evaluate(const FileNode::Ptr& node, const SafetyContext& context);

} // namespace zelvane::SafetyCheck
