// Answers the program's questions in the user's place: while it lives, every question goes to
// it, is recorded, and gets the answer the test wrote down (no, unless told otherwise).
#pragma once

#include "Zelvane/UI/Asker.h"

#include <functional>
#include <optional>
#include <vector>

namespace zelvane::fixtures {

class ScriptedAsker final : public Asker {
public:
    std::vector<Question> asked;
    std::vector<FolderQuestion> foldersAsked;
    std::vector<SaveQuestion> savesAsked;

    std::function<bool(const Question&)> answer = [](const Question&) { return false; };
    std::optional<QString> folder;   // the folder the chooser returns
    std::optional<QString> savePath; // the path the save panel returns

    bool confirm(const Question& question) override {
        asked.push_back(question);
        // An alert that only informs has no button to act with.
        return !question.action.isEmpty() && answer(question);
    }
    std::optional<QString> chooseFolder(const FolderQuestion& question) override {
        foldersAsked.push_back(question);
        return folder;
    }
    std::optional<QString> chooseSavePath(const SaveQuestion& question) override {
        savesAsked.push_back(question);
        return savePath;
    }

    // Answers yes from now on, or no.
    void agree(bool yes = true) {
        answer = [yes](const Question&) { return yes; };
    }

private:
    Installed installed_{*this};
};

} // namespace zelvane::fixtures
