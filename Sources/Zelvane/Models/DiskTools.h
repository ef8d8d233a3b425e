// The assistant's read-only view of a scanned tree: the five tools the model may call, their
// definitions as sent with every request, and the lines and overview that describe the tree.
// Tools read the tree in memory only; paths the model sends are looked up in it, never opened.
// The disk is touched only for the modification dates of printed lines.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <nlohmann/json.hpp>

#include <QUuid>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

class DiskTools {
public:
    // Items the model recommends deleting, shown to the user, who decides.
    struct Proposal {
        struct Item {
            QUuid id;
            FileNode::Ptr node;
            std::string path; // as resolved from the model's text
            std::string reason;
            std::string risk; // "safe" or "caution"
        };
        QUuid id;
        std::string summary;
        std::vector<Item> items; // never empty, in the model's order
    };

    struct Outcome {
        std::string text;
        bool isError = false;
        std::optional<Proposal> proposal;
    };

    // `home` is the folder a leading "~" stands for.
    explicit DiskTools(FileNode::Ptr root, std::string home);

    // The five tool definitions, built once.
    static const nlohmann::json& definitions();

    // Runs one call; failures are outcomes marked as errors, never exceptions.
    Outcome run(std::string_view name, const nlohmann::json& input) const;

    // One node as size, kind, files, modified date and path, separated by tabs.
    std::string line(const FileNode& node) const;
    // The scan described for the first question of a conversation.
    std::string overview(std::string_view sourceName, const std::optional<VolumeInfo>& volume) const;

    // A moment as "yyyy-MM-dd" in local time.
    static std::string date(std::int64_t secondsSince1970);

private:
    struct Resolved {
        std::string path;
        FileNode::Ptr node;
    };
    Resolved resolve(const std::string& path) const;

    Outcome listFolder(const nlohmann::json& input) const;
    Outcome largestFiles(const nlohmann::json& input) const;
    Outcome findByName(const nlohmann::json& input) const;
    Outcome rulebookFindings() const;
    Outcome proposeCleanup(const nlohmann::json& input) const;

    FileNode::Ptr root_;
    std::string home_;
};

} // namespace zelvane
