// The rules are the toolkit's: a line ends at a line break outside double quotes or at a ';'
// (which starts a comment); a backslash escapes the next character, a line break too; a value is
// a list when it holds a comma outside quotes; "\x" takes every hex digit that follows, so the
// writer escapes a hex digit that follows one as well.
#include "Zelvane/Services/SettingsText.h"

#include <QDataStream>
#include <QIODevice>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace zelvane::SettingsText {

namespace {

struct Line {
    qsizetype start = 0;
    qsizetype end = 0;     // one past its last byte
    qsizetype equals = -1; // the first '=' outside quotes, if any
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isBreak(char c) { return c == '\n' || c == '\r'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The next line with something on it, from `at` on; false at the end of the text.
bool nextLine(const QByteArray& text, qsizetype& at, Line& line) {
    const qsizetype size = text.size();
    qsizetype start = at;
    while (start < size && isSpace(text[start])) ++start;
    bool quoted = false;
    line.equals = -1;
    qsizetype i = start;
    while (i < size) {
        const char c = text[i];
        if (c == '=') {
            if (!quoted && line.equals < 0) line.equals = i;
        } else if (isBreak(c)) {
            if (i == start) {
                ++start;
            } else if (!quoted) {
                break;
            }
        } else if (c == '\\') {
            // The escaped character belongs to the line, a line break (of one or two bytes) too.
            if (i + 1 < size) {
                const char next = text[i + 1];
                ++i;
                if (i + 1 < size && isBreak(next) && isBreak(text[i + 1]) && text[i + 1] != next) ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            if (i == start) {
                while (i < size && !isBreak(text[i])) ++i;
                start = i;
                continue;
            }
            if (!quoted) break;
        }
        ++i;
    }
    at = i;
    line.start = start;
    line.end = i;
    return line.end > line.start;
}

QString unescapedKey(const QByteArray& text, qsizetype from, qsizetype to) {
    QString key;
    for (qsizetype i = from; i < to;) {
        const char c = text[i];
        if (c == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c == '%' && i + 1 < to) {
            const bool wide = text[i + 1] == 'U';
            const qsizetype digits = wide ? 4 : 2, first = i + (wide ? 2 : 1);
            bool ok = first + digits <= to;
            const int code = ok ? text.mid(first, digits).toInt(&ok, 16) : 0;
            if (ok) {
                key += QChar(char16_t(code));
                i = first + digits;
                continue;
            }
        }
        key += QLatin1Char(c);
        ++i;
    }
    return key;
}

void chopTrailingSpaces(QString& text, qsizetype limit) {
    while (text.size() > limit && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t'))) text.chop(1);
}

// The value text of a line: one string, or a list when there is a comma outside quotes.
QVariant unescapedValue(const QByteArray& text, qsizetype i, qsizetype to) {
    const auto skipSpaces = [&] {
        while (i < to && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    QString current;
    QStringList list;
    bool isList = false, inQuotes = false, quoted = false;
    qsizetype chopLimit = 0;
    skipSpaces();
    while (i < to) {
        const char c = text[i];
        if (c == '\\') {
            if (++i >= to) break;
            const char escaped = text[i++];
            static constexpr char plain[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                                {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool done = false;
            for (const auto& [letter, meant] : plain) {
                if (escaped == letter) {
                    current += QLatin1Char(meant);
                    done = true;
                    break;
                }
            }
            if (!done && escaped == 'x' && i < to && hexValue(text[i]) >= 0) {
                std::uint32_t code = 0;
                while (i < to && hexValue(text[i]) >= 0) code = (code << 4) | std::uint32_t(hexValue(text[i++]));
                current += QChar(char16_t(code));
            } else if (!done && escaped >= '0' && escaped <= '7') {
                std::uint32_t code = std::uint32_t(escaped - '0');
                while (i < to && text[i] >= '0' && text[i] <= '7') code = (code << 3) | std::uint32_t(text[i++] - '0');
                current += QChar(char16_t(code));
            } else if (!done && isBreak(escaped)) {
                if (i < to && isBreak(text[i]) && text[i] != escaped) ++i;
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) skipSpaces();
            chopLimit = current.size();
        } else if (c == ',' && !inQuotes) {
            if (!quoted) chopTrailingSpaces(current, chopLimit);
            // Room for an item at each comma left, so a long list is not moved as it grows.
            if (!isList) list.reserve(std::count(text.constData() + i, text.constData() + to, ',') + 1);
            isList = true;
            list.append(current);
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            qsizetype j = i + 1;
            while (j < to && text[j] != '\\' && text[j] != '"' && text[j] != ',') ++j;
            current += QString::fromUtf8(text.constData() + i, j - i);
            i = j;
        }
    }
    if (!quoted) chopTrailingSpaces(current, chopLimit);
    if (!isList) return current;
    list.append(current);
    return list;
}

// Whether `bytes`, a value as the toolkit's data stream of `version` holds it (its type's number,
// since version 4.2 a flag saying whether it is null, then the value), holds what its lengths
// claim. The stream's reader makes room for as many items as a list claims before it reads the
// first, and reads a value nested in another by recursion: a few bytes could claim gigabytes, or
// nest deep enough to exhaust the stack. Only the types a setting can be are known here; any
// other is refused as well.
class StoredValue {
public:
    static bool holdsWhatItClaims(const QByteArray& bytes, QDataStream::Version version) {
        StoredValue value(bytes, version);
        return value.variant(0);
    }

private:
    StoredValue(const QByteArray& bytes, QDataStream::Version version)
        : at_(reinterpret_cast<const uchar*>(bytes.constData())), end_(at_ + bytes.size()), version_(version) {}

    // Deeper than any setting nests: a list of lists of strings is three levels.
    static constexpr int deepest = 16;
    static constexpr quint32 none = 0xffffffff; // the length of a null string or byte array

    bool skip(qsizetype count) {
        if (end_ - at_ < count) return false;
        at_ += count;
        return true;
    }
    bool number(quint32& value) {
        if (end_ - at_ < 4) return false;
        value = quint32(at_[0]) << 24 | quint32(at_[1]) << 16 | quint32(at_[2]) << 8 | quint32(at_[3]);
        at_ += 4;
        return true;
    }
    // A string's or byte array's length in bytes, then its bytes.
    bool bytes(bool ofCharacters) {
        quint32 length = 0;
        if (!number(length)) return false;
        if (length == none) return true;
        return !(ofCharacters && length % 2) && skip(length);
    }
    // A count of items, each of at least `least` bytes, then the items.
    template <typename Item> bool items(qsizetype least, Item item) {
        quint32 count = 0;
        if (!number(count) || qsizetype(count) > (end_ - at_) / least) return false;
        for (quint32 i = 0; i < count; ++i)
            if (!item()) return false;
        return true;
    }
    bool variant(int depth) {
        quint32 type = 0;
        if (depth > deepest || !number(type)) return false;
        // Before version 5 the types from the 128th on were numbered 97 higher, as the reader
        // still takes them.
        if (version_ < QDataStream::Qt_5_0 && type >= 128) type -= 97;
        if (version_ >= QDataStream::Qt_4_2 && !skip(1)) return false;
        switch (type) {
        case 1:  // bool
        case 34: // char
        case 37: // unsigned char
            return skip(1);
        case 7:  // a character
        case 33: // short
        case 36: // unsigned short
            return skip(2);
        case 2: // int
        case 3: // unsigned int
            return skip(4);
        case 4:  // long long
        case 5:  // unsigned long long
        case 6:  // double
        case 32: // long
        case 35: // unsigned long
            return skip(8);
        case 38: return skip(version_ < QDataStream::Qt_4_6 ? 4 : 8); // float: as a double from 4.6 on
        case 9: return items(4, [&] { return variant(depth + 1); });    // a list of values
        case 10: return bytes(true);                                     // a string
        case 11: return items(4, [&] { return bytes(true); });          // a list of strings
        case 12: return bytes(false);                                    // a byte array
        default: return false;
        }
    }

    const uchar* at_;
    const uchar* end_;
    QDataStream::Version version_;
};

QVariant fromString(const QString& text) {
    if (!text.startsWith(QLatin1Char('@'))) return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray("))) return text.mid(11, text.size() - 12).toLatin1();
        if (text.startsWith(QLatin1String("@String("))) return text.mid(8, text.size() - 9);
        const bool isVariant = text.startsWith(QLatin1String("@Variant("));
        if (isVariant || text.startsWith(QLatin1String("@DateTime("))) {
            QByteArray bytes = text.mid(isVariant ? 9 : 10).toLatin1();
            // The toolkit writes a date and time in a later version of its stream.
            const QDataStream::Version version = isVariant ? QDataStream::Qt_4_0 : QDataStream::Qt_5_6;
            // A value that claims more than it holds is malformed: it reads as no value at all
            // (and stays in the file as it was written). Its bytes end before the closing
            // parenthesis, which the stream's reader is given too.
            if (!StoredValue::holdsWhatItClaims(bytes.chopped(1), version)) return {};
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(version);
            QVariant value;
            stream >> value;
            return value;
        }
        if (text == QLatin1String("@Invalid()")) return {};
    }
    if (text.startsWith(QLatin1String("@@"))) return text.mid(1);
    return text;
}

QVariant fromValue(const QVariant& read) {
    if (read.typeId() != QMetaType::QStringList) return fromString(read.toString());
    const QStringList strings = read.toStringList();
    bool marked = false; // an item starts with "@"
    for (const QString& item : strings) {
        if (item.isEmpty() || item.front() != QLatin1Char('@')) continue;
        marked = true;
        if (item.startsWith(QLatin1String("@@"))) continue;
        QVariantList values;
        values.reserve(strings.size());
        for (const QString& each : strings) values.append(fromString(each));
        return values;
    }
    if (!marked) return strings;
    QStringList unmarked = strings;
    for (QString& item : unmarked)
        if (item.startsWith(QLatin1String("@@"))) item.remove(0, 1);
    return unmarked;
}

void appendEscaped(const QString& text, QByteArray& out) {
    const qsizetype begin = out.size();
    bool needsQuotes = false, hexFollows = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == ';' || c == ',' || c == '=') needsQuotes = true;
        if (hexFollows && c < 0x80 && hexValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        hexFollows = false;
        switch (c) {
        case 0: out += "\\0"; hexFollows = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\': out += '\\'; out += char(c); break;
        default:
            if (c <= 0x1F) {
                out += "\\x" + QByteArray::number(c, 16);
                hexFollows = true;
            } else if (c < 0x80) {
                out += char(c);
            } else {
                // A surrogate pair goes out as the one character it makes.
                const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
                out += QStringView(text).mid(i, pair ? 2 : 1).toUtf8();
                if (pair) ++i;
            }
        }
    }
    if (needsQuotes || (out.size() > begin && (out[begin] == ' ' || out.back() == ' '))) {
        out.insert(begin, '"');
        out += '"';
    }
}

QString asString(const QString& text) {
    // A NUL would end the text for some readers: the toolkit wraps such text whole.
    if (text.contains(QChar::Null)) return QLatin1String("@String(") + text + QLatin1Char(')');
    return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
}

QByteArray encoded(const QVariant& value) {
    QByteArray out;
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toString().toLatin1();
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        // An empty list is told apart from a list of one empty string.
        if (list.isEmpty()) return "@Invalid()";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0) out += ", ";
            appendEscaped(asString(list[i]), out);
        }
        return out;
    }
    default: appendEscaped(asString(value.toString()), out); return out;
    }
}

bool isGeneral(const QByteArray& text, const Line& line) {
    // The closing bracket is looked for on the line alone: a file of sections that never close
    // would otherwise have the rest of the file searched once for each of them.
    const char* const name = text.constData() + line.start + 1;
    const auto* close = static_cast<const char*>(std::memchr(name, ']', std::size_t(line.end - line.start - 1)));
    const qsizetype length = close ? close - name : line.end - line.start - 1;
    return QByteArray::fromRawData(name, length).trimmed().compare("general", Qt::CaseInsensitive) == 0;
}

qsizetype afterByteOrderMark(const QByteArray& text) { return text.startsWith("\xef\xbb\xbf") ? 3 : 0; }

// A key as the file writes it: compared with a name without being unescaped, unless it holds an
// escape. Most lines of a large file are no key the caller asks about.
struct KeyText {
    const QByteArray& text;
    qsizetype from = 0;
    qsizetype to = 0;

    // Which of `names` it is; -1 when none.
    qsizetype indexIn(const QStringList& names) const {
        const QByteArrayView bytes = QByteArrayView(text).sliced(from, to - from);
        if (!bytes.contains('%') && !bytes.contains('\\')) return names.indexOf(QLatin1StringView(bytes));
        return names.indexOf(unescapedKey(text, from, to));
    }
    bool is(const QString& name) const {
        const QByteArrayView bytes = QByteArrayView(text).sliced(from, to - from);
        if (!bytes.contains('%') && !bytes.contains('\\')) return QLatin1StringView(bytes) == name;
        return unescapedKey(text, from, to) == name;
    }
};

// Calls `each` with every line of a section's header, saying whether it opens the general
// section, and with every key line of the general section and its key.
template <typename Each> void eachGeneralKey(const QByteArray& text, Each each) {
    qsizetype at = afterByteOrderMark(text);
    bool general = true; // keys before any section belong to it
    Line line;
    while (nextLine(text, at, line)) {
        if (text[line.start] == '[') {
            general = isGeneral(text, line);
            each(line, std::optional<KeyText>(), general);
            continue;
        }
        if (!general || line.equals < 0) continue;
        qsizetype keyEnd = line.equals;
        while (keyEnd > line.start && (text[keyEnd - 1] == ' ' || text[keyEnd - 1] == '\t')) --keyEnd;
        each(line, std::optional<KeyText>(KeyText{text, line.start, keyEnd}), true);
    }
}

} // namespace

QHash<QString, QVariant> read(const QByteArray& text, const QStringList& keys) {
    // The line that gives each key its value, the last that names it: only those are decoded.
    std::vector<std::optional<Line>> lines(std::size_t(keys.size()));
    eachGeneralKey(text, [&](const Line& line, const std::optional<KeyText>& key, bool) {
        if (!key) return;
        if (const qsizetype which = key->indexIn(keys); which >= 0) lines[std::size_t(which)] = line;
    });
    QHash<QString, QVariant> values;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto& line = lines[std::size_t(i)];
        if (line) values.insert(keys[i], fromValue(unescapedValue(text, line->equals + 1, line->end)));
    }
    return values;
}

QByteArray withValue(const QByteArray& text, const QString& key, const QVariant& value) {
    const QByteArray line = key.toLatin1() + '=' + encoded(value);
    std::vector<Line> found;
    std::optional<qsizetype> afterHeader; // the end of the first "[General]" line
    bool keysBeforeSections = false, sectionSeen = false;
    eachGeneralKey(text, [&](const Line& read, const std::optional<KeyText>& name, bool general) {
        if (!name) {
            if (!afterHeader && general) afterHeader = read.end;
            sectionSeen = true;
            return;
        }
        if (!sectionSeen) keysBeforeSections = true;
        if (name->is(key)) found.push_back(read);
    });

    if (!found.empty()) {
        // The first place keeps the key; later ones, which would win on reading, go. Put
        // together in one pass: removing each in place would move the rest of the file once for
        // each of them.
        QByteArray result;
        result.reserve(text.size() + line.size());
        qsizetype from = 0;
        for (const Line& each : found) {
            result.append(text.constData() + from, each.start - from);
            if (&each == &found.front()) result.append(line);
            from = each.end;
        }
        return result.append(text.constData() + from, text.size() - from);
    }
    QByteArray result = text;
    if (afterHeader) return result.insert(*afterHeader, '\n' + line);
    const qsizetype start = afterByteOrderMark(text);
    if (keysBeforeSections) return result.insert(start, line + '\n');
    const QByteArray section = "[General]\n" + line + '\n';
    if (text.mid(start).trimmed().isEmpty()) return text.left(start) + section;
    return result.insert(start, section + '\n');
}

} // namespace zelvane::SettingsText
