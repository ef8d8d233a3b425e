// The inline part of Markdown in the assistant's replies: emphasis, strong emphasis, code
// spans, strikethrough and links, read the way CommonMark reads them. Nothing else is read:
// headings, list markers, quotes, fences, tables and HTML tags stay the characters typed, and
// every line break and run of spaces stays where it was. It never fails; what does not parse
// as a construct is text.
#pragma once

#include <QString>

#include <vector>

namespace zelvane::InlineMarkdown {

// A stretch of text with one set of styles.
struct Span {
    QString text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    QString link; // the destination when the text is a link's, else empty

    bool sameStyle(const Span& other) const {
        return emphasis == other.emphasis && strong == other.strong && code == other.code &&
               strikethrough == other.strikethrough && link == other.link;
    }
};

// The text as spans in reading order; neighbours of the same style are joined. Their texts
// together are what the reader sees: the text without the markup that was read.
std::vector<Span> parse(const QString& text);

} // namespace zelvane::InlineMarkdown
