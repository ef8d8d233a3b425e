// What a node dragged to the collector carries: its path as plain text for any other receiver,
// and the path's own bytes, which a name that is not UTF-8 would not survive as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class QMimeData;

namespace zelvane::NodeDrag {

// The format of the path's bytes.
inline constexpr const char* pathFormat = "application/x-zelvane-node-path";

// Puts a node's absolute path on a drag.
void put(QMimeData& data, std::string_view path);
// Whether a drag may carry a node's path.
bool carriesPath(const QMimeData& data);
// The path a drag carries: its bytes when it has them, else its text; none when empty.
std::optional<std::string> path(const QMimeData& data);

} // namespace zelvane::NodeDrag
