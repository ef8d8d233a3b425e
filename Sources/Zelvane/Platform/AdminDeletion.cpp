/*
 * Turns confirmed targets into one shell command, has `Admin::run` execute it, and maps its output
 * back to results. `target` records an item's identity beforehand, and `command` makes one quoted
 * word of each target. When the run ends, `silenceReason` picks the text for targets left without
 * an answer, and the completion gets the whole list.
 */
#include "Zelvane/Platform/AdminDeletion.h"

#include "Zelvane/Platform/Admin.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>

namespace zelvane::AdminDeletion {

std::optional<DeletionRequest::Target> target(const std::string& path) {
    const auto identity = ItemRemoval::identify(path);
    if (!identity) return std::nullopt;
    return DeletionRequest::Target{path, *identity};
}

QString command(const QString& executable, const std::vector<DeletionRequest::Target>& targets) {
    QStringList words{Admin::quoted(executable), Admin::quoted("--delete-verified")};
    for (const auto& item : targets) words << Admin::quoted(QString::fromStdString(DeletionRequest::word(item)));
    return words.join(' ');
}

namespace {

// Why the run said nothing of an item: the prompt dismissed, or the first line of what the
// prompt or the child said besides its answers ("Not authorized").
std::string silenceReason(bool success, const QString& output) {
    // Tested first, or the loop below would return the dismissal text itself, "(-128)" included.
    if (Admin::wasDismissed(success, output)) return "The administrator prompt was dismissed";
    // Matched against the untrimmed line: "3\t" counts as an answer, but trimmed to "3" it would
    // pass for a message.
    static const QRegularExpression answerLine("^[0-9]+\\t");
    for (const QString& line : output.split('\n')) {
        const QString said = line.trimmed();
        if (!said.isEmpty() && !answerLine.match(line).hasMatch()) return said.toStdString();
    }
    return "The deletion stopped without saying why";
}

} // namespace

QProcess* run(const std::vector<DeletionRequest::Target>& targets, const QString& prompt, Completion completion) {
    // Copied now, because the answer comes after this call has returned, when `targets` may be
    // gone.
    const std::size_t count = targets.size();
    const auto answer = [count, completion = std::move(completion)](const std::string& unanswered, const QString& output) {
        std::vector<DeletionRequest::Result> results;
        results.reserve(count);
        for (auto& result : DeletionRequest::results(output.toStdString(), count)) {
            results.push_back(result.value_or(DeletionRequest::Result{false, unanswered}));
        }
        completion(results);
    };
    const QString executable = Admin::executable();
    // Both cases start no process and return null, yet the completion still runs, queued on the
    // event loop.
    if (executable.isEmpty() || targets.empty()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer] { answer("Cannot locate the app's executable", {}); },
            Qt::QueuedConnection);
        return nullptr;
    }
    return Admin::run(command(executable, targets), prompt, [answer](bool success, const QString& output) {
        answer(silenceReason(success, output), output);
    });
}

} // namespace zelvane::AdminDeletion
