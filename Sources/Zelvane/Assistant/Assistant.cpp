/*
 * Takes a question into the conversation. Blank text, or a question while one is being worked on,
 * is dropped; otherwise changed() is emitted once the transcript is complete.
 */
#include "Zelvane/Assistant/Assistant.h"

#include <QProcessEnvironment>

namespace zelvane {

Assistant::Assistant(QObject* parent) : QObject(parent) {}

void Assistant::send(const QString& text, const Context& context) {
    const QString question = text.trimmed();
    if (question.isEmpty() || isWorking_) return;
    if (context.root != root_.lock()) {
        // Another tree: a new conversation.
        transcript_.clear();
        // Held weakly, so the conversation does not keep a tree alive.
        root_ = context.root;
    }
    transcript_.push_back({Entry::Kind::question, question});
    const QString key = QProcessEnvironment::systemEnvironment().value("ANTHROPIC_API_KEY");
    if (key.isEmpty()) {
        transcript_.push_back({Entry::Kind::error, "Add your Anthropic API key in Settings to use the assistant."});
    }
    emit changed();
}

} // namespace zelvane
