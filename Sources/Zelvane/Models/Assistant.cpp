/*
 * Holds a conversation with Claude about one scanned tree, which the model explores through tools.
 * A question passes from send through the key lookup to tookKey, which opens the turn. After that,
 * request and received alternate, with runTools feeding results back, until a reply asks for no
 * tools, is refused or fails, or the step limit is reached. entries_ is what the user sees and
 * history_ is what the API gets; after a failed turn the first keeps the question while the second
 * drops it. client_ and tools_ are made anew for a turn and released when it ends.
 */
#include "Zelvane/Models/Assistant.h"

#include "Zelvane/Models/APIKeyStore.h"
#include "Zelvane/UI/ScreenText.h"
#include "ZelvaneCore/Text/PathText.h"

#include <algorithm>

namespace zelvane {

using json = nlohmann::json;

namespace {

// After this many requests that each asked for tools, a question is given up.
constexpr int stepLimit = 20;

// Gives nothing for a non-object, a missing key or a value that is not a string. Replies come from
// outside, and get<std::string> would throw on another type.
std::optional<std::string> textOf(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace

// The key is looked up and passed to makeClient for each question, so a key changed between two
// questions is used from the next one on.
Assistant::Assistant(QObject* parent)
    : QObject(parent), keyProvider([](QObject* receiver, std::function<void(APIKeyStore::Lookup)> answered) {
          APIKeyStore::lookUp(receiver, std::move(answered));
      }),
      makeClient([](const QString& key) { return ClaudeClient(key, {2.0, 6.0}); }), home(PathText::homeFolder()) {}

Assistant::~Assistant() = default;

// Goes with each request. The tool names in the text have to match those in
// DiskTools::definitions(), or the model is told to call tools it does not have.
const QString& Assistant::systemPrompt() {
    static const QString prompt = QStringLiteral(
    "You are the assistant built into Zelvane, a disk space analyzer for Linux. The user has scanned a disk or a folder and wants to understand what takes up the space and what could go.\n\n"
    "Your tools report names, sizes, file counts and modification dates from the scan. You cannot open files and you cannot delete anything. To recommend deleting items, call propose_cleanup: it puts the list in front of the user, who chooses what to move to the app's collector and delete. Never claim that anything has been deleted or that disk space has been freed.\n\n"
    "The app knows a set of well-known folders. When asked what can be deleted, call rulebook_findings first and pass its SAFE and CHECK verdicts on unchanged: the rulebook covers little, but its verdicts are reliable. For anything outside it, form your own judgement and err on the side of caution.\n\n"
    "Inspect before you judge: list a folder before saying what it contains, and take sizes from tool results, not from what such folders usually hold. Users act on your advice, and a wrong \"safe\" loses their data. Use \"safe\" only for items whose loss can be regenerated or downloaded again (caches, build output, dependency folders, installers, derived data). Use \"caution\" for items that may hold the only copy of something (documents, photos, projects, app data, backups), and say what to check first. Never propose anything below this system's own folders: /usr, /etc, /boot, /var, /opt, /bin, /sbin, /lib, /srv, /dev, /proc, /run or /sys. In the home folder, never propose the home folder itself, a whole Library folder, anything in the folders that keep keys and passwords (~/Library/Keychains, ~/.ssh, ~/.gnupg, ~/.local/share/keyrings, ~/.local/share/kwalletd, ~/.password-store and ~/.pki), or a whole folder that every app keeps its files in (such as ~/Library/Application Support, Preferences, Caches or Containers); name the specific subfolder instead.\n\n"
    "A hidden-space entry is used disk space that the scan could not assign to a file (blocks the file system keeps for its own records, folders the app may not read, files deleted while a program still has them open, other subvolumes); it is not a file and cannot be collected. A restricted-folder could not be read; a rescan as administrator shows its contents.\n\n"
    "Answer in a few short paragraphs of plain text: the answer first, with the sizes, and no introduction. The panel beside the chart is narrow, so use no tables and no headings.");
    return prompt;
}

const QString& Assistant::keyringSilent() {
    static const QString words = QStringLiteral("The keyring did not answer, so the API key could not be read.");
    return words;
}

void Assistant::send(const QString& text, const Context& context) {
    const QString question = text.trimmed();
    if (question.isEmpty() || isWorking_ || !context.root) return;
    // Another tree, or a new scan of the same source, is another conversation.
    if (root_.lock() != context.root) reset();
    root_ = context.root;
    append(Entry::Kind::user, question);

    // The keyring may take its time: the question waits for the key without holding the window
    // or the tree, and counts as working meanwhile, so no second question overtakes it.
    const int asked = ++keyQuestions_;
    // Set before the provider is called, because the provider may answer at once, inside the call.
    keyQuestion_ = asked;
    isWorking_ = true;
    const auto answered = [this, asked, question, root = FileNode::Weak(context.root), sourceName = context.sourceName,
                           volume = context.volume](APIKeyStore::Lookup lookup) {
        // stop() clears the number and a later question sets a higher one, so a late answer to
        // question 1 cannot start a turn while question 2 waits.
        if (keyQuestion_ != asked) return; // stopped meanwhile
        keyQuestion_.reset();
        tookKey(lookup, question, root, sourceName, volume);
    };
    if (keyProvider) keyProvider(this, answered);
    else answered(APIKeyStore::Lookup{});
    // If the provider has already answered, keyQuestion_ is empty here and tookKey has announced
    // the change itself.
    if (keyQuestion_ == asked) emit changed();
}

void Assistant::tookKey(const APIKeyStore::Lookup& lookup, const QString& question, const FileNode::Weak& root,
                        const QString& sourceName, const std::optional<VolumeInfo>& volume) {
    const FileNode::Ptr tree = root.lock();
    const std::optional<QString>& key = lookup.key;
    // On this path the question stays among the entries but does not reach history_, so a later
    // question is sent without it.
    if (!tree || !lookup.answered || !key || key->isEmpty()) {
        isWorking_ = false;
        // A tree scanned away meanwhile ends its conversation, and the question with it.
        if (tree) {
            append(Entry::Kind::error, lookup.answered ? "Add your Anthropic API key in Settings to use the assistant."
                                                       : keyringSilent());
        }
        emit changed();
        return;
    }
    // From here the tools hold the tree strongly, so it outlives a rescan until endTurn or reset
    // releases them.
    tools_.emplace(tree, home);
    std::string message = question.toStdString();
    // The scan overview goes in front of the first message alone. If a failed first turn empties
    // the history, the next question carries the overview again.
    if (history_.empty()) {
        message = "<scan>\n" + tools_->overview(sourceName.toStdString(), volume) + "\n</scan>\n\n" + message;
    }
    // A question is stored as a plain string, while tool results are stored as an array.
    // abandonTurn tells the two apart by this.
    history_.push_back({{"role", "user"}, {"content", message}});
    emit changed();
    client_.emplace(makeClient(*key));
    steps_ = 0;
    request();
}

void Assistant::reset() {
    stop();
    entries_.clear();
    history_ = json::array();
    isWorking_ = false;
    client_.reset();
    tools_.reset();
    emit changed();
}

// A question still waiting for its key holds the tree weakly, so it does not keep the conversation
// alive and ends with it.
void Assistant::endIfTreeGone(const std::vector<FileNode::Ptr>& scannedTrees) {
    // A running turn holds its tree through its tools and goes on about it to its end.
    if (entries_.empty() || (isWorking_ && !keyQuestion_)) return;
    const FileNode::Ptr tree = root_.lock();
    if (!tree || std::find(scannedTrees.begin(), scannedTrees.end(), tree) == scannedTrees.end()) reset();
}

// While the key is awaited there is no call to cancel, so the turn is closed here. A running call
// is cancelled instead, and received closes the turn when the cancelled outcome arrives.
void Assistant::stop() {
    if (keyQuestion_) {
        keyQuestion_.reset();
        isWorking_ = false;
        emit changed();
    }
    if (call_) call_->cancel();
}

void Assistant::request() {
    // The API remembers nothing between requests, so the whole history is sent each time.
    call_ = client_->send(systemPrompt(), DiskTools::definitions(), history_, this,
                          [this](ClaudeClient::Outcome outcome) { received(std::move(outcome)); });
}

void Assistant::received(ClaudeClient::Outcome outcome) {
    call_ = nullptr;
    if (!outcome.reply) {
        // A stopped turn leaves no trace; any other failure says what went wrong.
        abandonTurn();
        if (!outcome.cancelled) append(Entry::Kind::error, outcome.description());
        endTurn();
        return;
    }
    const ClaudeClient::Reply& reply = *outcome.reply;
    if (reply.stopReason == "refusal") {
        abandonTurn();
        append(Entry::Kind::error, "Claude declined to answer this request.");
        endTurn();
        return;
    }
    // The content is kept whole, tool requests included, because the API matches each tool result
    // to the request with the same id.
    history_.push_back({{"role", "assistant"}, {"content", reply.content}});
    for (const json& block : reply.content) {
        if (textOf(block, "type") != "text") continue;
        if (const auto words = textOf(block, "text"); words && !words->empty())
            append(Entry::Kind::assistant, QString::fromStdString(*words));
    }
    if (reply.stopReason == "tool_use") {
        runTools(reply.content);
        // steps_ starts at 0 for each question, so the twentieth reply that asks for tools ends
        // the turn and no twenty-first request is sent. Its tools have run by then, so the history
        // holds no unanswered tool request.
        if (++steps_ >= stepLimit) {
            append(Entry::Kind::error, "Stopped after too many steps. Try a narrower question.");
            endTurn();
            return;
        }
        emit changed();
        request();
        return;
    }
    if (reply.stopReason == "max_tokens") append(Entry::Kind::error, "The answer was cut off at the length limit.");
    endTurn();
}

void Assistant::runTools(const json& content) {
    json results = json::array();
    for (const json& block : content) {
        if (textOf(block, "type") != "tool_use") continue;
        const auto id = textOf(block, "id");
        const auto name = textOf(block, "name");
        if (!id || !name) continue;
        const auto given = block.find("input");
        // Missing or malformed input becomes an empty object, so the tool still runs and the
        // request still gets its result.
        const json input = given != block.end() && given->is_object() ? *given : json::object();
        DiskTools::Outcome outcome = tools_->run(*name, input);
        if (outcome.proposal) {
            entries_.push_back({QUuid::createUuid(), Entry::Kind::proposal, {}, std::move(outcome.proposal)});
        } else {
            append(Entry::Kind::activity, describe(*name, input));
        }
        json result = {{"type", "tool_result"}, {"tool_use_id", *id}, {"content", outcome.text}};
        if (outcome.isError) result["is_error"] = true;
        results.push_back(std::move(result));
    }
    // The results of one reply go back together in a single user message, as the API expects them
    // right after the requests.
    history_.push_back({{"role", "user"}, {"content", std::move(results)}});
}

void Assistant::endTurn() {
    isWorking_ = false;
    client_.reset();
    tools_.reset();
    emit changed();
}

// Removes messages from the end up to and including the question that began the turn. With
// question, reply, tool results in the history, all three go: the results also have the role user,
// but their content is an array, so the loop passes over them.
void Assistant::abandonTurn() {
    while (!history_.empty()) {
        const json last = history_.back();
        history_.erase(history_.end() - 1);
        if (textOf(last, "role") == "user" && last.contains("content") && last["content"].is_string()) break;
    }
}

void Assistant::append(Entry::Kind kind, QString text) {
    entries_.push_back({QUuid::createUuid(), kind, std::move(text), std::nullopt});
}

QString Assistant::describe(const std::string& name, const json& input) const {
    const auto path = textOf(input, "path");
    const QString shown = path ? ScreenText::path(PathText::abbreviatingWithTilde(*path, home)) : QString();
    if (name == "list_folder") return "Looked in " + (path ? shown : QStringLiteral("a folder"));
    if (name == "largest_files") return "Searched for the largest files" + (path ? " in " + shown : QString());
    if (name == "find_by_name")
        return "Searched for \u201C" + QString::fromStdString(textOf(input, "query").value_or("")) + "\u201D";
    if (name == "rulebook_findings") return "Consulted the cleanup rulebook";
    // A tool without a phrase of its own is shown by its bare name.
    return QString::fromStdString(name);
}

} // namespace zelvane
