#include "Zelvane/UI/Asker.h"

#include <QtGlobal>

namespace zelvane {
namespace {

// Where no one can answer, the safe choice is made, and the question is named so the gap shows.
class Declining final : public Asker {
public:
    bool confirm(const Question& question) override {
        qWarning("No asker is installed; declined: %s", qUtf8Printable(question.title));
        return false;
    }
    std::optional<QString> chooseFolder(const FolderQuestion& question) override {
        qWarning("No asker is installed; declined: %s", qUtf8Printable(question.message));
        return std::nullopt;
    }
    std::optional<QString> chooseSavePath(const SaveQuestion& question) override {
        qWarning("No asker is installed; declined to save %s", qUtf8Printable(question.proposedName));
        return std::nullopt;
    }
};

Asker*& installed() {
    static Asker* asker = nullptr;
    return asker;
}

} // namespace

Asker& Asker::current() {
    static Declining declining;
    Asker* asker = installed();
    return asker ? *asker : declining;
}

Asker::Installed::Installed(Asker& asker) : previous_(installed()) { installed() = &asker; }

Asker::Installed::~Installed() { installed() = previous_; }

} // namespace zelvane
