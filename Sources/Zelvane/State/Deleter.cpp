/*
 * Forwards each deletion request unchanged to the core's removal or the administrator command,
 * keeping no state of its own, so calls from the worker and the main thread share nothing here.
 */
#include "Zelvane/State/Deleter.h"

namespace zelvane {
namespace {

class SystemDeleter final : public Deleter {
public:
    ItemRemoval::Outcome toTrash(const std::string& path, const std::string& homeTrash, double now,
                                 const std::vector<std::string>& mountPoints,
                                 std::optional<ItemRemoval::Expected> expected) override {
        // The outcome goes back untouched, failures included: DeletionRun::Item::remove reads its
        // error and partly fields to choose between gone, kept and offered to root.
        return ItemRemoval::toTrash(path, homeTrash, now, mountPoints, expected);
    }

    ItemRemoval::Outcome permanently(const std::string& path, const std::vector<std::string>& mountPoints,
                                     std::optional<ItemRemoval::Expected> expected) override {
        return ItemRemoval::permanently(path, mountPoints, expected);
    }

    void asAdministrator(const std::vector<DeletionRequest::Target>& targets, const QString& prompt,
                         AdminDeletion::Completion completion) override {
        AdminDeletion::run(targets, prompt, std::move(completion));
    }
};

} // namespace

// The class is local to this file, so other code obtains it only here.
std::unique_ptr<Deleter> Deleter::system() { return std::make_unique<SystemDeleter>(); }

} // namespace zelvane
