#include "Zelvane/UI/ScreenText.h"

#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/UnicodeText.h"
#include "ZelvaneCore/Text/Utf8.h"

#include <algorithm>

namespace zelvane::ScreenText {
namespace {

// The program's own texts, UTF-8 by construction.
QString decoded(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

constexpr char32_t firstPicture = 0x2400; // SYMBOL FOR NULL; the C0 pictures follow in code order
constexpr char32_t deletePicture = 0x2421;
constexpr char16_t escapeOpening = 0x27e8;
constexpr char16_t escapeClosing = 0x27e9;

// Characters with no picture of their own, and the characters that the visible forms are made
// of, so that a name spelled with them cannot read like a name holding a control.
bool isWrittenOut(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || UnicodeText::isUnseen(c) || (c >= firstPicture && c <= deletePicture) ||
           c == escapeOpening;
}

// Plain printable ASCII, most names: it reads as it is.
bool isPlain(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

void writeOut(QString& shown, const QString& value) { shown += QChar(escapeOpening) + value + QChar(escapeClosing); }

// Every text the file system hands over goes through here, so a name reads the same in the
// sidebar, the charts, the menus and the collector. A name as it reads: each C0 control as its
// control picture (a newline as "␊"), DEL as "␡"; the C1 controls, the format characters (the
// bidirectional controls, zero-width spaces, tags) and the line and paragraph separators written
// out as "⟨U+202E⟩"; and each byte that is not UTF-8 as its value, "⟨E9⟩", where a decoder would
// make every such byte the same "�". So no name breaks its line, turns its text around or reads
// like another name.
QString visible(std::string_view bytes) {
    if (isPlain(bytes)) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    QString shown;
    shown.reserve(qsizetype(bytes.size()) + 8);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8::wellFormedLength(bytes, at);
        if (length == 0) {
            writeOut(shown, QStringLiteral("%1").arg(int(static_cast<unsigned char>(bytes[at])), 2, 16, QChar('0')).toUpper());
            ++at;
            continue;
        }
        const char32_t c = Utf8::codePoint(bytes, at, length);
        at += length;
        if (c < 0x20) shown += QChar(char16_t(firstPicture + c));
        else if (c == 0x7f) shown += QChar(char16_t(deletePicture));
        else if (isWrittenOut(c)) writeOut(shown, QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar('0')).toUpper());
        else if (!QChar::requiresSurrogates(c)) shown += QChar(char16_t(c));
        else {
            shown += QChar(QChar::highSurrogate(c));
            shown += QChar(QChar::lowSurrogate(c));
        }
    }
    return shown;
}

} // namespace

QString name(std::string_view bytes) { return visible(bytes); }

QString path(std::string_view bytes) { return visible(bytes); }

QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

QString text(std::string_view utf8) { return decoded(utf8); }

QString quoting(std::string_view utf8) { return visible(utf8); }

QString literal(const QString& text) {
    QString escaped = text;
    return escaped.replace('&', QStringLiteral("&&"));
}

} // namespace zelvane::ScreenText
