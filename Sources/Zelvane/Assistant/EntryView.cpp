/*
 * Turns one transcript entry into a row of widgets. The constructor picks the layout by the
 * entry's kind, and markdown() translates the parsed spans of a reply into text formats. The row
 * keeps its own copy of the entry, which AssistantView compares by id to decide whether the row
 * can stay.
 */
#include "Zelvane/Assistant/EntryView.h"

#include "Zelvane/Assistant/InlineMarkdown.h"
#include "Zelvane/Assistant/ProposalCard.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/UI/WrappingText.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvane {
namespace {

using Typography::TextStyle;

// A symbol before a text, both in the colour given, the symbol on the text's first line.
QHBoxLayout* labelled(const QString& symbol, TextStyle style, const QColor& colour, QWidget* text) {
    // Only the text stretches; the symbol keeps its width and stays at the top when the text wraps
    // onto more lines.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new SymbolView(symbol, Typography::spec(style).points, colour), 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

} // namespace

EntryView::EntryView(AppState& state, Assistant::Entry entry, QWidget* parent) : QWidget(parent), entry_(std::move(entry)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // From here on entry_ is read and not the parameter, which has been moved from.
    switch (entry_.kind) {
    case Assistant::Entry::Kind::user: {
        auto* bubble = new Card(nullptr, 10);
        bubble->setFill(Theme::faded(Theme::accent(), 0.18));
        bubble->setStroke({});
        auto* inside = new QVBoxLayout(bubble);
        inside->setContentsMargins(10, 7, 10, 7);
        auto* text = Label::wrapping(entry_.text, Typography::font(TextStyle::body), {});
        inside->addWidget(text);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the spare width on the left and so pushes the bubble to the trailing
        // edge.
        row->addStretch(1);
        row->addWidget(bubble);
        column->addLayout(row);
        break;
    }
    case Assistant::Entry::Kind::assistant:
        reply_ = new ReplyText(markdown(entry_.text));
        column->addWidget(reply_);
        break;
    case Assistant::Entry::Kind::activity: {
        // Cut in the middle when too long, so that the beginning and the end stay readable.
        auto* line = Label::line(entry_.text, Typography::font(TextStyle::caption), Theme::secondary(), Qt::ElideMiddle);
        column->addLayout(labelled("magnifyingglass", TextStyle::caption, Theme::secondary(), line));
        break;
    }
    case Assistant::Entry::Kind::proposal:
        // An entry of this kind without a proposal leaves the row empty and card() null.
        if (entry_.proposal) {
            card_ = new ProposalCard(state, *entry_.proposal);
            column->addWidget(card_);
        }
        break;
    case Assistant::Entry::Kind::error: {
        auto* text = Label::wrapping(entry_.text, Typography::font(TextStyle::callout), Theme::orange());
        column->addLayout(labelled("exclamationmark.triangle.fill", TextStyle::callout, Theme::orange(), text));
        break;
    }
    }
    // For a reply this is the text as written, with its markup characters.
    setAccessibleName(entry_.text);
}

// Gives one run for each parsed span. Styles add up: a span both strong and emphasised becomes
// bold and italic.
std::vector<ReplyText::Run> EntryView::markdown(const QString& text) {
    // Looked up once. Only the family names are used, so the 13 does not set the size of code in a
    // reply.
    static const QStringList codeFamilies = Typography::monospaced(13).families();
    std::vector<ReplyText::Run> runs;
    for (const InlineMarkdown::Span& span : InlineMarkdown::parse(text)) {
        QTextCharFormat format;
        if (span.emphasis) format.setFontItalic(true);
        if (span.strong) format.setFontWeight(QFont::Bold);
        if (span.strikethrough) format.setFontStrikeOut(true);
        if (span.code) {
            format.setFontFamilies(codeFamilies);
            format.setFontFixedPitch(true);
            format.setBackground(Theme::faded(Qt::white, 0.08));
        }
        // A link to anything but a web page stays text: nothing in a reply opens a file, a
        // program or another kind of address.
        if (!span.link.isEmpty() && ReplyText::opensOnClick(QUrl(span.link))) {
            // The anchor carries the address; the colour and underline only make it look like a
            // link. A refused link keeps its text and its other styles.
            format.setAnchor(true);
            format.setAnchorHref(span.link);
            format.setForeground(Theme::accent());
            format.setFontUnderline(true);
        }
        runs.push_back({span.text, format});
    }
    return runs;
}

} // namespace zelvane
