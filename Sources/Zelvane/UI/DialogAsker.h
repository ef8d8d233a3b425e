// The asker that puts questions on the screen: modal alerts, the folder chooser and the save
// panel, each over the window the user is working in.
#pragma once

#include "Zelvane/UI/Asker.h"

namespace zelvane {

class DialogAsker final : public Asker {
public:
    bool confirm(const Question& question) override;
    std::optional<QString> chooseFolder(const FolderQuestion& question) override;
    std::optional<QString> chooseSavePath(const SaveQuestion& question) override;
};

} // namespace zelvane
