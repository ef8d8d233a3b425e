#include "Zelvane/UI/NodeDrag.h"

#include "Zelvane/UI/ScreenText.h"

#include <QByteArray>
#include <QMimeData>

namespace zelvane::NodeDrag {

void put(QMimeData& data, std::string_view path) {
    data.setText(ScreenText::path(path));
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
