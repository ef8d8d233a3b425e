#include "Zelvane/UI/ScreenText.h"

#include "ZelvaneCore/DiskModel/Format.h"

namespace zelvane::ScreenText {
namespace {

// Every text the file system hands over goes through one decoder, so a name reads the same in
// the sidebar, the charts, the menus and the collector.
QString decoded(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

} // namespace

QString name(std::string_view bytes) { return decoded(bytes); }

QString path(std::string_view bytes) { return decoded(bytes); }

QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

QString text(std::string_view utf8) { return decoded(utf8); }

QString literal(const QString& text) {
    QString escaped = text;
    return escaped.replace('&', QStringLiteral("&&"));
}

} // namespace zelvane::ScreenText
