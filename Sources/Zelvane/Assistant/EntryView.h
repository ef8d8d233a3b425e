// One row of the assistant's transcript, drawn by its kind: the user's question in a bubble at
// the trailing edge, a reply as selectable styled text, a tool's activity on one line, an
// error in orange, a cleanup proposal as its card.
#pragma once

#include "Zelvane/Models/Assistant.h"
#include "Zelvane/Assistant/ReplyText.h"

#include <QWidget>

#include <vector>

namespace zelvane {

class AppState;
class ProposalCard;

class EntryView : public QWidget {
    Q_OBJECT
public:
    EntryView(AppState& state, Assistant::Entry entry, QWidget* parent = nullptr);

    const Assistant::Entry& entry() const { return entry_; }

    // A reply's text in styled runs: emphasis, strong emphasis, code, strikethrough and links
    // are styles; everything else is the text as written. Only web links are links.
    static std::vector<ReplyText::Run> markdown(const QString& text);

    // The parts of each kind, for tests; none for the other kinds.
    ReplyText* reply() const { return reply_; }
    ProposalCard* card() const { return card_; }

private:
    Assistant::Entry entry_;
    ReplyText* reply_ = nullptr;
    ProposalCard* card_ = nullptr;
};

} // namespace zelvane
