#include "Zelvane/UI/ScreenText.h"

#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/UnicodeText.h"

#include <algorithm>

namespace zelvane::ScreenText {
namespace {

// Every text the file system hands over goes through one decoder, so a name reads the same in
// the sidebar, the charts, the menus and the collector.
QString decoded(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

constexpr char16_t firstPicture = 0x2400; // SYMBOL FOR NULL; the C0 pictures follow in code order
constexpr char16_t deletePicture = 0x2421;
constexpr char16_t escapeOpening = 0x27e8;
constexpr char16_t escapeClosing = 0x27e9;

// Characters with no picture of their own, and the characters that the visible forms are made
// of, so that a name spelled with them cannot read like a name holding a control.
bool isWrittenOut(char16_t c) {
    return (c >= 0x80 && c <= 0x9f) || UnicodeText::isBidiControl(c) || c == 0x2028 || c == 0x2029 ||
           (c >= firstPicture && c <= deletePicture) || c == escapeOpening;
}

// A name as it reads: each C0 control as its control picture (a newline as "␊"), DEL as "␡", and
// the C1 controls, the bidirectional controls and the line and paragraph separators written out
// as "⟨U+202E⟩", so no name breaks its line, turns its text around or reads like another name.
QString visible(QString text) {
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0x20 && u != 0x7f && !isWrittenOut(u);
    };
    if (std::all_of(text.cbegin(), text.cend(), plain)) return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (u < 0x20) shown += QChar(char16_t(firstPicture + u));
        else if (u == 0x7f) shown += QChar(deletePicture);
        else if (isWrittenOut(u))
            shown += QChar(escapeOpening) + QStringLiteral("U+%1").arg(int(u), 4, 16, QChar('0')).toUpper() + QChar(escapeClosing);
        else shown += c;
    }
    return shown;
}

} // namespace

QString name(std::string_view bytes) { return visible(decoded(bytes)); }

QString path(std::string_view bytes) { return visible(decoded(bytes)); }

QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

QString text(std::string_view utf8) { return decoded(utf8); }

QString quoting(std::string_view utf8) { return visible(decoded(utf8)); }

QString literal(const QString& text) {
    QString escaped = text;
    return escaped.replace('&', QStringLiteral("&&"));
}

} // namespace zelvane::ScreenText
