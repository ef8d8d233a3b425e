#include "Zelvane/UI/NodeDrag.h"

#include <QByteArray>
#include <QMimeData>

namespace zelvane::NodeDrag {

void put(QMimeData& data, std::string_view path) {
    // Another program takes the text for the path itself, so it keeps every character; only
    // bytes that are not UTF-8 cannot travel as text.
    data.setText(QString::fromUtf8(path.data(), qsizetype(path.size())));
    data.setData(pathFormat, QByteArray(path.data(), qsizetype(path.size())));
}

bool carriesPath(const QMimeData& data) { return data.hasFormat(pathFormat) || data.hasFormat("text/plain"); }

std::optional<std::string> path(const QMimeData& data) {
    if (data.hasFormat(pathFormat)) {
        const QByteArray bytes = data.data(pathFormat);
        if (!bytes.isEmpty()) return bytes.toStdString();
        return std::nullopt;
    }
    if (data.hasFormat("text/plain")) {
        const QString text = data.text();
        if (!text.isEmpty()) return text.toStdString();
    }
    return std::nullopt;
}

} // namespace zelvane::NodeDrag
