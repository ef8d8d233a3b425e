#include "Zelvane/Platform/AdminDeletion.h"

#include "Zelvane/Platform/Admin.h"

#include <QCoreApplication>
#include <QMetaObject>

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

QProcess* run(const std::vector<DeletionRequest::Target>& targets, const QString& prompt, Completion completion) {
    const std::size_t count = targets.size();
    const auto answer = [count, completion = std::move(completion)](const QString& output) {
        std::vector<DeletionRequest::Result> results;
        results.reserve(count);
        for (auto& result : DeletionRequest::results(output.toStdString(), count)) {
            results.push_back(result.value_or(DeletionRequest::Result{}));
        }
        completion(results);
    };
    const QString executable = Admin::executable();
    if (executable.isEmpty() || targets.empty()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [answer] { answer({}); }, Qt::QueuedConnection);
        return nullptr;
    }
    return Admin::run(command(executable, targets), prompt, [answer](bool, const QString& output) { answer(output); });
}

} // namespace zelvane::AdminDeletion
