// What the collector's deletions ask of the machine: moving an item to the Trash, deleting it
// for good, and deleting as administrator. The real one calls the core's removal and the
// administrator command; tests put their own in its place to see what would be removed.
#pragma once

#include "Zelvane/Platform/AdminDeletion.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

class Deleter {
public:
    virtual ~Deleter() = default;

    // Called on a worker thread, one item at a time.
    virtual ItemRemoval::Outcome toTrash(const std::string& path, const std::string& homeTrash, double now,
                                         const std::vector<std::string>& mountPoints,
                                         std::optional<ItemRemoval::Expected> expected) = 0;
    virtual ItemRemoval::Outcome permanently(const std::string& path, const std::vector<std::string>& mountPoints,
                                             std::optional<ItemRemoval::Expected> expected) = 0;

    // Called on the main thread; `completion` runs there once root has answered.
    virtual void asAdministrator(const std::vector<DeletionRequest::Target>& targets, const QString& prompt,
                                 AdminDeletion::Completion completion) = 0;

    // The core's removal and the administrator command.
    static std::unique_ptr<Deleter> system();
};

} // namespace zelvane
