// The conversation about a scanned tree. Questions join the transcript; answering them needs
// the user's API key, read from ANTHROPIC_API_KEY.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace zelvane {

class Assistant : public QObject {
    Q_OBJECT
public:
    struct Context {
        FileNode::Ptr root;
        QString sourceName;
        std::optional<VolumeInfo> volume;
    };

    struct Entry {
        enum class Kind { question, answer, error };
        Kind kind;
        QString text;
    };

    explicit Assistant(QObject* parent = nullptr);

    const std::vector<Entry>& transcript() const { return transcript_; }
    bool isWorking() const { return isWorking_; }
    FileNode::Ptr conversationRoot() const { return root_.lock(); }

    void send(const QString& text, const Context& context);

signals:
    void changed();

private:
    std::vector<Entry> transcript_;
    bool isWorking_ = false;
    std::weak_ptr<FileNode> root_;
};

} // namespace zelvane
