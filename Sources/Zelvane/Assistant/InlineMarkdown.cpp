// A CommonMark inline reader: delimiter runs and brackets are collected in one pass over the
// text, then emphasis is resolved with the delimiter stack as the CommonMark reference does
// (flanking runs, the rule of three), with tildes for strikethrough as GitHub reads them.
#include "Zelvane/Assistant/InlineMarkdown.h"

#include <QHash>

#include <iterator>
#include <list>
#include <optional>

namespace zelvane::InlineMarkdown {
namespace {

enum class Style { emphasis, strong, strikethrough };

// One piece of the text or one style boundary, in reading order. The tokens live in a std::list
// because the delimiter stack and the open brackets hold iterators to them, which must stay valid
// while open and close tokens are inserted around them.
struct Token {
    enum class Type { text, delimiter, open, close, linkOpen, linkClose };
    Type type = Type::text;
    QString text;             // text: the characters; delimiter: unused
    bool code = false;        // text only
    bool joinable = true;     // text that later text may be added to; not a bracket
    QChar character;          // delimiter: '*', '_' or '~'
    int count = 0;            // delimiter: characters left
    // Kept apart from count, which shrinks as pairs are made, because the rule of three goes by
    // the length as written.
    int originalCount = 0;    // delimiter: length of the run as written
    bool canOpen = false;
    bool canClose = false;
    Style style = Style::emphasis; // open and close
    QString link;                  // linkOpen
};

using Tokens = std::list<Token>;
using Position = Tokens::iterator;

bool isWhitespace(QChar c) { return c.isSpace(); }
// Symbols count too, so '$' or '+' beside a delimiter run affects flanking as a comma does.
bool isPunctuation(QChar c) { return c.isPunct() || c.isSymbol(); }
// The characters a backslash can escape: "\*" becomes "*", while "\a" keeps its backslash.
bool isASCIIPunctuation(QChar c) { return c.unicode() < 128 && c.unicode() > 32 && isPunctuation(c) && !c.isLetterOrNumber(); }

// An opening bracket that may still become a link. Its token is plain text "[" until then, so a
// bracket that is never closed needs no repair.
struct Bracket {
    Position token;
    std::size_t delimitersBelow; // the delimiter stack's size when the bracket was met
    bool active = true;
};

// Reads one text, once. i_ is the place reached in the text, tokens_ the result so far, and
// delimiters_ and brackets_ the runs and brackets that are still open.
class Reader {
public:
    explicit Reader(const QString& text) : s_(text) {}

    std::vector<Span> read() {
        while (i_ < s_.size()) step();
        // Pairs what the links did not already settle. It must wait for the end of the text, since
        // a closer can come at any point.
        processEmphasis(0);
        return spans();
    }

private:
    // Gives a null character outside the text, which matches none of the characters looked for, so
    // callers can look ahead without a bounds check.
    QChar at(qsizetype index) const { return index >= 0 && index < s_.size() ? s_[index] : QChar(); }
    // The start and the end of the text count as line breaks, that is as whitespace: in "*a*" the
    // first star can open and the last can close.
    QChar before(qsizetype index) const { return index > 0 ? s_[index - 1] : QChar('\n'); }
    QChar after(qsizetype index) const { return index < s_.size() ? s_[index] : QChar('\n'); }

    // Adds to the last plain text where it can. A bracket must stay a token of its own, since
    // closeBracket() may clear its text, and code must not mix with plain text.
    void literal(const QString& text, bool code = false) {
        if (!code && !tokens_.empty() && tokens_.back().type == Token::Type::text && tokens_.back().joinable &&
            !tokens_.back().code) {
            tokens_.back().text += text;
            return;
        }
        Token token;
        token.text = text;
        token.code = code;
        tokens_.push_back(std::move(token));
    }

    // Reads one construct at i_ and moves past it by at least one character, which is what ends
    // the loop in read(). When autolink() or entity() declines, i_ has not moved and the character
    // is taken as text below.
    void step() {
        const QChar c = s_[i_];
        switch (c.unicode()) {
        case '\\':
            if (i_ + 1 < s_.size() && isASCIIPunctuation(s_[i_ + 1])) {
                // Goes in as text and so never reaches the delimiter stack.
                literal(QString(s_[i_ + 1]));
                i_ += 2;
            } else {
                literal("\\");
                ++i_;
            }
            return;
        case '`': codeSpan(); return;
        case '*':
        case '_':
        case '~': delimiterRun(c); return;
        case '[': openBracket(); return;
        case ']': closeBracket(); return;
        case '<':
            if (autolink()) return;
            break;
        case '&':
            if (entity()) return;
            break;
        default: break;
        }
        // Starts one past i_, so a '<' or '&' that began nothing is itself taken as text.
        qsizetype end = i_ + 1;
        // Must hold each character that has a case above; one left out would be swallowed inside a
        // stretch of text.
        static const QString special = "\\`*_~[]<&";
        while (end < s_.size() && !special.contains(s_[end])) ++end;
        literal(s_.mid(i_, end - i_));
        i_ = end;
    }

    // A run of backticks is closed only by a run of the same length: "``a`b``" is the code "a`b".
    void codeSpan() {
        const qsizetype start = i_;
        qsizetype run = 0;
        while (at(start + run) == '`') ++run;
        // A fence stands at the start of a line; fences are blocks, which stay as typed.
        qsizetype lineStart = start;
        while (lineStart > 0 && s_[lineStart - 1] == ' ') --lineStart;
        const bool fence = run >= 3 && start - lineStart <= 3 && (lineStart == 0 || s_[lineStart - 1] == '\n');
        if (!fence) {
            for (qsizetype j = start + run; j < s_.size();) {
                if (s_[j] != '`') {
                    ++j;
                    continue;
                }
                qsizetype closing = 0;
                while (at(j + closing) == '`') ++closing;
                if (closing == run) {
                    QString content = s_.mid(start + run, j - start - run);
                    // One space is taken off each end, so that code can begin or end with a
                    // backtick: "`` `a` ``" gives "`a`". Code made of spaces alone keeps them all.
                    const bool allSpaces = content.trimmed().isEmpty();
                    if (!allSpaces && content.size() >= 2 && content.front() == ' ' && content.back() == ' ')
                        content = content.mid(1, content.size() - 2);
                    literal(content, true);
                    i_ = j + closing;
                    return;
                }
                // Skips the whole run, so that part of a longer run is not taken for the closing
                // one.
                j += closing;
            }
        }
        // A fence or an unclosed run is text, and reading goes on right after it, so markup
        // further on still counts.
        literal(QString(run, '`'));
        i_ = start + run;
    }

    // Records a run of '*', '_' or '~' and whether it may open or close, judged by its neighbours.
    // Pairing comes later, in processEmphasis(). In "a * b" the star has spaces on both sides, so
    // it can do neither and is written out as it is.
    void delimiterRun(QChar c) {
        const qsizetype start = i_;
        qsizetype run = 0;
        while (at(start + run) == c) ++run;
        i_ = start + run;
        const QChar previous = before(start);
        const QChar next = after(i_);
        const bool leftFlanking =
            !isWhitespace(next) && (!isPunctuation(next) || isWhitespace(previous) || isPunctuation(previous));
        const bool rightFlanking =
            !isWhitespace(previous) && (!isPunctuation(previous) || isWhitespace(next) || isPunctuation(next));
        Token token;
        token.type = Token::Type::delimiter;
        token.character = c;
        token.count = token.originalCount = int(run);
        // Underscores inside a word are text: in "snake_case" the run touches letters on both
        // sides, so it can neither open nor close. A star in the same place could do both.
        if (c == '_') {
            token.canOpen = leftFlanking && (!rightFlanking || isPunctuation(previous));
            token.canClose = rightFlanking && (!leftFlanking || isPunctuation(next));
        } else {
            token.canOpen = leftFlanking;
            token.canClose = rightFlanking;
        }
        // Strikethrough takes one or two tildes; longer runs are text.
        if (c == '~' && run > 2) token.canOpen = token.canClose = false;
        tokens_.push_back(token);
        delimiters_.push_back(std::prev(tokens_.end()));
    }

    void openBracket() {
        Token token;
        token.text = "[";
        token.joinable = false;
        tokens_.push_back(token);
        // The size of the delimiter stack marks which runs come after this bracket and so belong
        // to the link's text.
        brackets_.push_back({std::prev(tokens_.end()), delimiters_.size()});
        ++i_;
    }

    void closeBracket() {
        ++i_;
        if (brackets_.empty()) {
            literal("]");
            return;
        }
        const Bracket opener = brackets_.back();
        // The bracket is used up whether or not it makes a link, so the next "]" looks at the one
        // before it.
        brackets_.pop_back();
        // Without a complete destination i_ stays after the "]", and a "(" there is read as
        // ordinary text.
        const std::optional<QString> destination = opener.active ? inlineDestination() : std::nullopt;
        if (!destination) {
            literal("]");
            return;
        }
        // Settles the runs inside the link's text on their own, so that no pair crosses the link's
        // edge. In "*a [b* c](u)" the inner star cannot close the outer one, and both stay text.
        processEmphasis(opener.delimitersBelow);
        opener.token->type = Token::Type::linkOpen;
        opener.token->text.clear();
        opener.token->link = *destination;
        Token close;
        close.type = Token::Type::linkClose;
        tokens_.push_back(close);
        // Links do not hold links: the brackets opened before this one are text now.
        for (Bracket& earlier : brackets_) earlier.active = false;
    }

    // `(destination "title")` right after a link's text; moves past it when it is one.
    std::optional<QString> inlineDestination() {
        // Works on a copy of the position and sets i_ only on success. An empty destination is a
        // success too: "[a]()" loses its brackets and shows "a" without a link.
        qsizetype j = i_;
        if (at(j) != '(') return std::nullopt;
        ++j;
        skipSpace(j);
        QString destination;
        // Between angle brackets the destination may hold spaces, but no line break.
        if (at(j) == '<') {
            ++j;
            while (j < s_.size() && s_[j] != '>' && s_[j] != '\n' && s_[j] != '<') {
                if (s_[j] == '\\' && isASCIIPunctuation(at(j + 1))) ++j;
                destination += s_[j++];
            }
            if (at(j) != '>') return std::nullopt;
            ++j;
        } else {
            // Parentheses may be part of the destination if they balance: in "(a(b))" the first
            // ")" brings the depth from 1 to 0 and the second ends the destination "a(b)".
            int depth = 0;
            while (j < s_.size() && !isWhitespace(s_[j]) && s_[j].unicode() >= 32) {
                if (s_[j] == '\\' && isASCIIPunctuation(at(j + 1))) {
                    destination += s_[j + 1];
                    j += 2;
                    continue;
                }
                if (s_[j] == '(') ++depth;
                if (s_[j] == ')') {
                    if (depth == 0) break;
                    --depth;
                }
                destination += s_[j++];
            }
            if (depth != 0) return std::nullopt;
        }
        const qsizetype afterDestination = j;
        skipSpace(j);
        // A title needs space before it. It is checked and skipped but not kept.
        if (j > afterDestination && (at(j) == '"' || at(j) == '\'' || at(j) == '(')) {
            const QChar close = at(j) == '(' ? QChar(')') : at(j);
            ++j;
            while (j < s_.size() && s_[j] != close) j += s_[j] == '\\' ? 2 : 1;
            // An escape as the last character moves j one past the end, hence the comparison with
            // >=.
            if (j >= s_.size()) return std::nullopt;
            ++j;
            skipSpace(j);
        }
        if (at(j) != ')') return std::nullopt;
        i_ = j + 1;
        return destination;
    }

    // Spaces and tabs with at most one line break among them.
    void skipSpace(qsizetype& j) const {
        // A second line break stops the skipping, so a blank line keeps the parts from forming a
        // link.
        bool lineBreak = false;
        while (at(j) == ' ' || at(j) == '\t' || (at(j) == '\n' && !lineBreak)) {
            if (at(j) == '\n') lineBreak = true;
            ++j;
        }
    }

    // `<scheme:address>`: the address is the link and its text.
    bool autolink() {
        qsizetype j = i_ + 1;
        const qsizetype schemeStart = j;
        if (!at(j).isLetter() || at(j).unicode() > 127) return false;
        while (j < s_.size() && s_[j].unicode() < 128 && (s_[j].isLetterOrNumber() || s_[j] == '+' || s_[j] == '.' || s_[j] == '-')) ++j;
        // The scheme must have 2 to 32 characters: "<a:b>" is refused, "<ab:c>" is taken.
        if (j - schemeStart < 2 || j - schemeStart > 32 || at(j) != ':') return false;
        while (j < s_.size() && s_[j] != '>' && s_[j] != '<' && !isWhitespace(s_[j]) && s_[j].unicode() >= 32) ++j;
        if (at(j) != '>') return false;
        const QString address = s_.mid(i_ + 1, j - i_ - 1);
        Token open;
        open.type = Token::Type::linkOpen;
        open.link = address;
        tokens_.push_back(open);
        // Added directly as text, so '*' or '_' in the address is not read as markup.
        Token text;
        text.text = address;
        tokens_.push_back(text);
        Token close;
        close.type = Token::Type::linkClose;
        tokens_.push_back(close);
        i_ = j + 1;
        return true;
    }

    // `&amp;`, `&#38;`, `&#x26;` and the few other names a reply is likely to hold.
    bool entity() {
        const qsizetype semicolon = s_.indexOf(';', i_);
        // The semicolon may stand at most 10 characters after the '&', so a stray '&' in a
        // sentence stays text.
        if (semicolon < 0 || semicolon - i_ > 10) return false;
        const QString name = s_.mid(i_ + 1, semicolon - i_ - 1);
        // Names are matched exactly, in lower case: "&AMP;" stays as written.
        static const QHash<QString, QString> named = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""},
                                                      {"apos", "'"}, {"nbsp", QString(QChar(0xa0))}};
        QString decoded;
        if (named.contains(name)) {
            decoded = named.value(name);
        } else if (name.startsWith('#') && name.size() > 1) {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const QString digits = name.mid(hex ? 2 : 1);
            if (digits.isEmpty() || digits.size() > (hex ? 6 : 7)) return false;
            bool ok = false;
            uint code = digits.toUInt(&ok, hex ? 16 : 10);
            if (!ok) return false;
            // Zero, surrogates and numbers beyond Unicode's range are no characters; they become
            // U+FFFD, the replacement character.
            if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) code = 0xfffd;
            const char32_t codePoint = code;
            decoded = QString::fromUcs4(&codePoint, 1);
        } else {
            return false;
        }
        // As text, a decoded character has no effect as markup: "&#42;" shows a star that opens
        // nothing.
        literal(decoded);
        i_ = semicolon + 1;
        return true;
    }

    // Pairs the delimiter runs above `bottom` on the stack into emphasis, strong emphasis and
    // strikethrough; what stays unpaired is text.
    void processEmphasis(std::size_t bottom) {
        // Takes the runs off the shared stack, so those settled for a link are not looked at again
        // at the end of the text.
        std::vector<Position> stack(delimiters_.begin() + std::ptrdiff_t(bottom), delimiters_.end());
        delimiters_.resize(bottom);
        // Where the search for an opener of a kind of closer may stop, as in the reference.
        QHash<int, std::size_t> openersBottom;
        std::size_t current = 0;
        while (current < stack.size()) {
            Token& closer = *stack[current];
            if (!closer.canClose) {
                ++current;
                continue;
            }
            // Packs the character, whether the run can also open, and its length modulo 3 into one
            // number. A run "**" that only closes gives 42 * 8 + 0 + 2 = 338.
            const int kind = closer.character.unicode() * 8 + (closer.canOpen ? 4 : 0) + closer.originalCount % 3;
            const std::size_t floor = openersBottom.value(kind, 0);
            std::optional<std::size_t> found;
            // Goes back from the closer, so the nearest fitting opener wins and inner pairs are
            // made first.
            for (std::size_t k = current; k > floor; --k) {
                const Token& opener = *stack[k - 1];
                if (opener.character != closer.character || !opener.canOpen) continue;
                if (closer.character == '~') {
                    // Tildes pair only with a run of the same length: "~a~~" stays text.
                    if (opener.count != closer.count) continue;
                } else if ((opener.canClose || closer.canOpen) && (opener.originalCount + closer.originalCount) % 3 == 0 &&
                           !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0)) {
                    // The rule of three. In "*foo**bar*" the middle run could open or close, and 1
                    // + 2 is divisible by 3, so it pairs with neither star; the outer stars pair
                    // and "**" stays as text between them.
                    continue;
                }
                found = k - 1;
                break;
            }
            if (!found) {
                openersBottom[kind] = current;
                if (!closer.canOpen) {
                    // It found no opener and cannot open either, so it leaves the stack; its token
                    // stays and is written out as text.
                    stack.erase(stack.begin() + std::ptrdiff_t(current));
                } else {
                    ++current;
                }
                continue;
            }
            // opener and closer refer to tokens in the list, so erasing from the stack below
            // leaves both references valid.
            Token& opener = *stack[*found];
            Style style = Style::strikethrough;
            int used = closer.count;
            if (closer.character != '~') {
                // Two characters at a time while both runs have them. "***a***" first gives strong
                // with 2, then emphasis with the 1 left on each side.
                used = opener.count >= 2 && closer.count >= 2 ? 2 : 1;
                style = used == 2 ? Style::strong : Style::emphasis;
            }
            opener.count -= used;
            closer.count -= used;
            Token open;
            open.type = Token::Type::open;
            open.style = style;
            // The marks go directly inside the two runs, so a later pair from the same runs
            // encloses the earlier one. Characters left over stay outside: "**a*" gives a star and
            // then an emphasised "a".
            tokens_.insert(std::next(stack[*found]), open);
            Token close = open;
            close.type = Token::Type::close;
            tokens_.insert(stack[current], close);
            // Runs between the pair are text now.
            stack.erase(stack.begin() + std::ptrdiff_t(*found) + 1, stack.begin() + std::ptrdiff_t(current));
            current = *found + 1;
            // The closer now stands right after the opener; when a used-up opener is removed, its
            // index drops by one.
            if (opener.count == 0) {
                stack.erase(stack.begin() + std::ptrdiff_t(*found));
                --current;
            }
            // A closer with characters left stays current and looks for another opener in the next
            // round.
            if (closer.count == 0) stack.erase(stack.begin() + std::ptrdiff_t(current));
        }
    }

    // Walks the tokens once, with the styles that apply at each point. Depths are counted because
    // a style can lie within itself: in "*a *b* c*" the text " c" is still emphasised after the
    // inner pair ends.
    std::vector<Span> spans() const {
        std::vector<Span> result;
        int emphasis = 0, strong = 0, strikethrough = 0;
        QString link;
        auto add = [&](const QString& text, bool code) {
            // A run used up by its pairs has no characters left and adds no span.
            if (text.isEmpty()) return;
            Span span{text, emphasis > 0, strong > 0, code, strikethrough > 0, link};
            // Neighbours of the same style become one span, so text split around an unpaired run
            // or a bracket comes out whole.
            if (!result.empty() && result.back().sameStyle(span)) {
                result.back().text += text;
            } else {
                result.push_back(std::move(span));
            }
        };
        for (const Token& token : tokens_) {
            const int step = token.type == Token::Type::open ? 1 : -1;
            switch (token.type) {
            case Token::Type::text: add(token.text, token.code); break;
            case Token::Type::delimiter: add(QString(token.count, token.character), false); break;
            case Token::Type::open:
            case Token::Type::close:
                (token.style == Style::emphasis ? emphasis : token.style == Style::strong ? strong : strikethrough) += step;
                break;
            case Token::Type::linkOpen: link = token.link; break;
            case Token::Type::linkClose: link.clear(); break;
            }
        }
        return result;
    }

    // A reference, not a copy: the text must outlive the reader. parse() meets this by reading to
    // the end within one expression.
    const QString& s_;
    qsizetype i_ = 0;
    Tokens tokens_;
    std::vector<Position> delimiters_;
    std::vector<Bracket> brackets_;
};

} // namespace

std::vector<Span> parse(const QString& text) { return Reader(text).read(); }

} // namespace zelvane::InlineMarkdown
