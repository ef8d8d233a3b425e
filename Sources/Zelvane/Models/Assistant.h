// The conversation about one scanned tree: the transcript the panel shows, the messages sent to
// the Messages API, and the turn that answers a question, calling the disk tools the model asks
// for until it answers, refuses, fails, runs out of steps or is stopped. Main thread only.
#pragma once

#include "Zelvane/Models/APIKeyStore.h"
#include "Zelvane/Models/ClaudeClient.h"
#include "Zelvane/Models/DiskTools.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvane {

class Assistant : public QObject {
    Q_OBJECT
public:
    // What a question is about.
    struct Context {
        FileNode::Ptr root;
        QString sourceName;
        std::optional<VolumeInfo> volume; // for disks only
    };

    // One row of the transcript.
    struct Entry {
        enum class Kind : std::uint8_t { user, assistant, activity, proposal, error };
        QUuid id;
        Kind kind;
        QString text;                            // every kind but `proposal`
        std::optional<DiskTools::Proposal> proposal; // `proposal` only
    };

    explicit Assistant(QObject* parent = nullptr);
    ~Assistant() override;

    const std::vector<Entry>& entries() const { return entries_; }
    bool isWorking() const { return isWorking_; }
    // The question asked waits for the keyring to hand over the key.
    bool isWaitingForKey() const { return keyQuestion_.has_value(); }
    // The messages of the conversation as the API reads them.
    const nlohmann::json& history() const { return history_; }
    // The tree the conversation is about; none once it is gone.
    FileNode::Ptr root() const { return root_.lock(); }

    // Where the key comes from: asks, and hands what it learnt to `answered`, at once or later
    // through the event loop, while `receiver` lives. The key store unless replaced.
    using KeyProvider = std::function<void(QObject* receiver, std::function<void(APIKeyStore::Lookup)> answered)>;
    KeyProvider keyProvider;
    // The client for one question's key; replaced by tests to reach their own server.
    std::function<ClaudeClient(const QString& key)> makeClient;
    // The folder that "~" means in paths the model sends and in activity lines.
    std::string home;

    // Takes a question about `context`; the answer arrives later. Ignored while a turn runs.
    void send(const QString& text, const Context& context);
    // Ends the conversation: the turn stops, transcript and messages are emptied.
    void reset();
    // Stops the running turn, or the wait for its key, as if the question had not been asked.
    void stop();
    // Ends the conversation once the tree it is about is none of `scannedTrees` (scanned anew or
    // forgotten): the next question would start another anyway, and its proposals would keep
    // items of that tree alive, each with all it holds. The tree a rescan replaced may still be
    // on its way out on another thread, so whether it is gone is never read off its memory.
    void endIfTreeGone(const std::vector<FileNode::Ptr>& scannedTrees);

    // The instructions sent with every request.
    static const QString& systemPrompt();
    // What is said when the keyring did not hand over the key in time.
    static const QString& keyringSilent();

signals:
    void changed();

private:
    void tookKey(const APIKeyStore::Lookup& lookup, const QString& question, const FileNode::Weak& root,
                 const QString& sourceName, const std::optional<VolumeInfo>& volume);
    void request();
    void received(ClaudeClient::Outcome outcome);
    void runTools(const nlohmann::json& content);
    void endTurn();
    void abandonTurn();
    void append(Entry::Kind kind, QString text);
    QString describe(const std::string& name, const nlohmann::json& input) const;

    std::vector<Entry> entries_;
    bool isWorking_ = false;
    nlohmann::json history_ = nlohmann::json::array();
    FileNode::Weak root_;
    // The running turn.
    std::optional<ClaudeClient> client_;
    std::optional<DiskTools> tools_;
    QPointer<ClaudeCall> call_;
    int steps_ = 0;
    // The question whose key is awaited, counted so that a stopped wait ignores its answer.
    std::optional<int> keyQuestion_;
    int keyQuestions_ = 0;
};


} // namespace zelvane
