// Replies of the Messages API for the fake server's script: a text answer, and tool calls.
#pragma once

#include "Fixtures/FakeMessagesServer.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>

namespace zelvane::fixtures {

// One tool_use content block.
inline QByteArray toolUse(const char* id, const char* name, const nlohmann::json& input) {
    return QByteArray::fromStdString(nlohmann::json{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}}.dump());
}

// A reply of these content blocks that asks for tools.
inline FakeMessagesServer::Response tools(std::initializer_list<QByteArray> blocks) {
    QByteArray content = "[";
    for (const QByteArray& block : blocks) content += (content.size() > 1 ? "," : "") + block;
    return FakeMessagesServer::reply(content + "]", "tool_use");
}

// A reply of one text block.
inline FakeMessagesServer::Response answer(const std::string& text, const char* stopReason = "end_turn") {
    return FakeMessagesServer::reply(
        QByteArray::fromStdString(nlohmann::json::array({{{"type", "text"}, {"text", text}}}).dump()), stopReason);
}

} // namespace zelvane::fixtures
