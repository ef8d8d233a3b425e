// The system's deleter with the test's say before each of the user's own removals: the say may
// turn an item away with an error, as a Trash or a folder of another owner would (the tests run
// as root, and no mode bits stop root), or hold it until the test lets it go, as a slow disk
// would. Root's deletion is the system's own.
#pragma once

#include "Zelvane/State/Deleter.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelvane::fixtures {

class SteeredDeleter final : public Deleter {
public:
    enum class Way { toTrash, permanently };
    // The error to turn the item away with, or 0 to let the system remove it.
    using Say = std::function<int(Way way, const std::string& path)>;

    explicit SteeredDeleter(Say say) : say_(std::move(say)) {}

    ItemRemoval::Outcome toTrash(const std::string& path, const std::string& homeTrash, double now,
                                 const std::vector<std::string>& mountPoints,
                                 std::optional<ItemRemoval::Expected> expected) override {
        if (const int error = say_(Way::toTrash, path)) return {false, error, {}, false};
        return system_->toTrash(path, homeTrash, now, mountPoints, expected);
    }
    ItemRemoval::Outcome permanently(const std::string& path, const std::vector<std::string>& mountPoints,
                                     std::optional<ItemRemoval::Expected> expected) override {
        if (const int error = say_(Way::permanently, path)) return {false, error, {}, false};
        return system_->permanently(path, mountPoints, expected);
    }
    void asAdministrator(const std::vector<DeletionRequest::Target>& targets, const QString& prompt,
                         AdminDeletion::Completion completion) override {
        system_->asAdministrator(targets, prompt, std::move(completion));
    }

private:
    Say say_;
    std::unique_ptr<Deleter> system_ = Deleter::system();
};

} // namespace zelvane::fixtures
