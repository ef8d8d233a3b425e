/*
 * Runs whole conversations between the assistant of an AppState and a fake server, and checks
 * three records of each: the entries the user sees, the history kept for the model and the request
 * bodies the server received. Before a test, a small home is built and scanned, and the assistant
 * is given a ready key, the fake server's address and that home. A test scripts the replies, asks,
 * waits until the assistant stops working and then compares. Entries and requests are counted from
 * the start of the test, not from the latest question, so the indexes grow with each turn.
 */
#include "Zelvane/Models/Assistant.h"
#include "Zelvane/State/AppState.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/FakeMessagesServer.h"
#include "Fixtures/MessagesReplies.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/TreeBuilder.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;
using json = nlohmann::json;
using Kind = Assistant::Entry::Kind;
using Reply = FakeMessagesServer::Response;

namespace {

// Every file below a folder with its size: what is on the disk, to see that nothing changed.
QStringList filesOnDisk(const QString& folder) {
    QStringList found;
    // Hidden is needed to get into .cache, where the fixture puts one of its files; without it a
    // change there would go unseen.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Path and size make one string, so a rename, a deletion or a new length shows up; a
        // rewrite with the same length does not.
        found << it.filePath() + " " + QString::number(it.fileInfo().size());
    }
    // The iterator promises no order, so two listings can be compared only once they are sorted.
    found.sort();
    return found;
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each one. Helpers
// stay outside that section, or they would be run as tests too.
class AssistantTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // This and the two references below refer to members of world, so world has to be declared
    // before them. They follow world when it replaces its state or session.
    const QString& home = world.home;
    std::unique_ptr<FakeMessagesServer> server;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;

    // Looked up through state on each call, because state is destroyed after each test; a kept
    // reference would outlive its assistant.
    Assistant& assistant() { return state->assistant(); }

    QList<Kind> kinds() {
        QList<Kind> result;
        for (const auto& entry : assistant().entries()) result << entry.kind;
        return result;
    }
    QString text(std::size_t index) { return assistant().entries().at(index).text; }

    // Request 0 is the first one since init. A body that is not valid JSON makes parse throw,
    // which fails the test.
    json body(std::size_t request) { return json::parse(server->requests().at(request).body.toStdString()); }

    void ask(const QString& question) {
        state->sendToAssistant(question);
        // Relies on isWorking being true already when sendToAssistant returns, else the wait would
        // end before the reply. A timeout leaves this helper, not the test that called it.
        QTRY_VERIFY_WITH_TIMEOUT(!assistant().isWorking(), 30'000);
    }

    void scan() {
        state->scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30'000);
        // A scan that ended some other way is not scanning either, so the phase is checked as
        // well.
        QCOMPARE(session->phase(), ScanSession::Phase::done());
    }

private slots:
    void init() {
        // The builder stops at the first file it cannot write and returns false.
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/Downloads/a.bin", 3'000'000) && writeFile(home + "/Downloads/beach.jpg", 1'400'000) &&
                   writeFile(home + "/Pictures/Beach/sand.jpg", 1'000'000) &&
                   writeFile(home + "/.cache/thumbnails/x.png", 2'000'000);
        }));
        QCOMPARE(session->phase(), ScanSession::Phase::done());
        server = std::make_unique<FakeMessagesServer>();
        // Answers inside the call itself, so these tests have no wait for a key; those about the
        // key put in their own provider.
        assistant().keyProvider = [](QObject*, auto answered) { answered({QString("sk-test")}); };
        // Reads the server's address when a client is made, so server must exist whenever a
        // question is sent.
        assistant().makeClient = [this](const QString& key) {
            ClaudeClient client(key, {0.01});
            client.url = server->url();
            return client;
        };
        // Set by hand so that texts such as "Looked in ~" do not depend on what HOME held when the
        // assistant was built.
        assistant().home = home.toStdString();
    }
    void cleanup() {
        // The assistant goes before the server, since its client factory dereferences server. The
        // scan in init makes a new state.
        state.reset();
        server.reset();
    }

    // The assistant's tools and the window take the home by one name, however HOME writes it.
    void theHomeIsTakenAsTheWindowTakesIt() {
        const QByteArray before = qgetenv("HOME");
        // A home of /tmp/w/home is written as /tmp/w/home/, /tmp/w//home and /tmp/w/home/./, and
        // each must come back as the plain path.
        for (const QString& written : {home + "/", QString(home).replace("/home", "//home"), home + "/./"}) {
            qputenv("HOME", QFile::encodeName(written));
            // A new Assistant is built in each round so that it takes its home from the HOME just
            // written.
            QCOMPARE(QString::fromStdString(Assistant().home), home);
            QCOMPARE(AppState::Environment::system().home, home);
        }
        qputenv("HOME", before);
    }

    void answersWithToolsAndProposesWithoutTouchingAnything() {
        const std::string base = home.toStdString();
        // Three turns: thinking, text and two tools; a proposal and a listing without its path;
        // then a plain answer, which ends the loop. Each turn with tools leads to another request
        // that carries their results.
        server->script({tools({R"({"type":"thinking","thinking":"hm","signature":"s1"})",
                               R"({"type":"text","text":"Let me look."})",
                               toolUse("t1", "list_folder", {{"path", base}}),
                               toolUse("t2", "find_by_name", {{"query", "BEACH"}})}),
                        tools({toolUse("t3", "propose_cleanup",
                                       {{"summary", "Remove the old download."},
                                        {"items", {{{"path", base + "/Downloads/a.bin"}, {"reason", "Installer."}, {"risk", "safe"}}}}}),
                               toolUse("t4", "list_folder", {})}),
                        answer("You can free 3 MB.")});
        // The tree and the disk are both recorded before asking, as a tool could change one
        // without the other.
        const std::string treeBefore = describe(*session->root());
        const QStringList diskBefore = filesOnDisk(home);

        ask("  What can I delete?\n");

        // One request per scripted reply; a fourth would mean that the loop went on after an
        // answer without tools.
        QCOMPARE(server->requests().size(), std::size_t(3));
        // The first question carries the scan; the system prompt and tools go with every request.
        const json first = body(0);
        QCOMPARE(first["messages"].size(), std::size_t(1));
        const std::string question = first["messages"][0]["content"];
        QVERIFY(question.starts_with("<scan>\nScan of \u201C" + session->name().toStdString() + "\u201D at " + base + ", "));
        QVERIFY(question.ends_with("\n</scan>\n\nWhat can I delete?"));
        QCOMPARE(first["system"][0]["text"], Assistant::systemPrompt().toStdString());
        QCOMPARE(first["tools"], DiskTools::definitions());

        const json second = body(1);
        // The question, the reply and the tool results: each round adds two messages, so the
        // requests carry 1, 3 and 5.
        QCOMPARE(second["messages"].size(), std::size_t(3));
        QCOMPARE(second["messages"][1]["role"], "assistant");
        QCOMPARE(second["messages"][1]["content"].size(), std::size_t(4)); // thinking included, as received
        // The API checks a thinking block by its signature when tools are in use, so it has to go
        // back unchanged.
        QCOMPARE(second["messages"][1]["content"][0]["signature"], "s1");
        const json results = second["messages"][2];
        QCOMPARE(results["role"], "user");
        // Both results travel in one user message, in the order of the calls; the API wants every
        // tool call answered in the message right after it.
        QCOMPARE(results["content"].size(), std::size_t(2));
        QCOMPARE(results["content"][0]["tool_use_id"], "t1");
        QCOMPARE(results["content"][0]["type"], "tool_result");
        // Success is shown by leaving the field out, not by setting it to false.
        QVERIFY(!results["content"][0].contains("is_error"));
        QVERIFY(std::string(results["content"][0]["content"]).find(" total in " + base + "\n") != std::string::npos);
        // The query BEACH finds beach.jpg and the folder Beach, so case is ignored. The file
        // sand.jpg inside that folder is not counted, as its own name does not match.
        QVERIFY(std::string(results["content"][1]["content"]).starts_with("2 matches, "));

        const json third = body(2);
        // Message 4 is the last of the five and holds the results of the second round.
        const json proposed = third["messages"][4]["content"];
        QCOMPARE(proposed[0]["tool_use_id"], "t3");
        QVERIFY(!proposed[0].contains("is_error"));
        QVERIFY(std::string(proposed[0]["content"]).starts_with("Shown to the user: 1 items, "));
        // A failed tool does not end the conversation: the model gets the error as a result and
        // can go on.
        QCOMPARE(proposed[1]["is_error"], true);
        QCOMPARE(proposed[1]["content"], "Missing 'path'.");

        // Thinking gets no entry, and a proposal takes the place of an activity line. The failed
        // listing still has its line, worded without a path.
        QCOMPARE(kinds(), (QList<Kind>{Kind::user, Kind::assistant, Kind::activity, Kind::activity, Kind::proposal,
                                       Kind::activity, Kind::assistant}));
        QCOMPARE(text(0), "What can I delete?");
        QCOMPARE(text(1), "Let me look.");
        QCOMPARE(text(2), "Looked in ~");
        QCOMPARE(text(3), "Searched for \u201CBEACH\u201D");
        const auto& proposal = assistant().entries().at(4).proposal;
        QVERIFY(proposal);
        QCOMPARE(proposal->items.size(), std::size_t(1));
        // The item refers to the node of the scanned tree itself, found by its path.
        QCOMPARE(proposal->items[0].node, session->root()->node(base + "/Downloads/a.bin"));
        QCOMPARE(text(5), "Looked in a folder");
        QCOMPARE(text(6), "You can free 3 MB.");
        // Three user messages and three replies: the question, two sets of tool results, and what
        // the model said to each.
        QCOMPARE(assistant().history().size(), std::size_t(6));

        // Nothing was collected, moved or deleted.
        QVERIFY(state->collector().empty());
        QCOMPARE(describe(*session->root()), treeBefore);
        QCOMPARE(filesOnDisk(home), diskBefore);

        // The next question about the same tree goes on with the conversation, without the scan.
        server->script({answer("Yes.")});
        ask("Sure?");
        // The six messages kept so far plus the new question.
        QCOMPARE(body(3)["messages"].size(), std::size_t(7));
        QCOMPARE(body(3)["messages"][6]["content"], "Sure?");
        // Seven entries from the first question, then this question and its answer.
        QCOMPARE(assistant().entries().size(), std::size_t(9));
    }

    // The model is told about this system: its own folders, the home's protected places and how
    // a restricted folder is read here, and nothing that would send the user to a macOS setting.
    void theInstructionsDescribeThisSystem() {
        const QString prompt = Assistant::systemPrompt();
        // Six parts means five blank lines, so a paragraph added or lost shows up here.
        QCOMPARE(prompt.split("\n\n").size(), 6);
        // The match is case-sensitive, and the space in "Mac " keeps a word such as "Machine" from
        // counting.
        for (const char* macOnly : {"macOS", "Mac ", "/System", "/private", "Full Disk Access", "Finder", "Time Machine"})
            QVERIFY2(!prompt.contains(macOnly), macOnly);
        // The comma ties the match to an entry in a list: "/usr," is not satisfied by a longer
        // path such as /usr/local.
        for (const char* named : {"Linux", "/usr,", "/etc,", "/boot,", "/var,", "/opt,", "/bin,", "/sbin,", "/lib,",
                                  "the home folder itself", "a whole Library folder", "~/Library/Keychains", "~/.ssh",
                                  "~/.gnupg", "~/.local/share/keyrings", "~/.local/share/kwalletd", "~/.password-store",
                                  "~/.pki",
                                  "a rescan as administrator shows its contents", "files deleted while",
                                  "other subvolumes"})
            QVERIFY2(prompt.contains(named), named);
    }

    void emptyAndBusyQuestionsAreDropped() {
        // Nothing is left after trimming, so the question is dropped before it gets an entry.
        state->sendToAssistant(" \n\t ");
        QVERIFY(assistant().entries().empty());
        // A held reply keeps the request open, which leaves the assistant working for as long as
        // the test needs.
        Reply held;
        held.hold = true;
        server->script({held});
        state->sendToAssistant("First?");
        QVERIFY(assistant().isWorking());
        // Dropped, not queued: it gets no entry now and is not sent later.
        state->sendToAssistant("Second?");
        QCOMPARE(kinds(), QList<Kind>{Kind::user});
        // Stopped while the request is pending: no trace in the conversation.
        QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), std::size_t(1), 30'000);
        // The wait above makes sure that the request has reached the server, so this stops one
        // under way, not one still to be sent.
        assistant().stop();
        QVERIFY(!assistant().isWorking());
        // The question stays on screen although the history has forgotten it.
        QCOMPARE(kinds(), QList<Kind>{Kind::user});
        QVERIFY(assistant().history().empty());
        // So the next question carries the scan again.
        server->script({answer("Hello.")});
        ask("Third?");
        QVERIFY(std::string(body(1)["messages"][0]["content"]).starts_with("<scan>\n"));
    }

    void withoutAKeyNothingIsSent() {
        // An empty lookup means that there is no key. It is told apart from a keyring that did not
        // answer, which has its own message.
        assistant().keyProvider = [](QObject*, auto answered) { answered({}); };
        state->sendToAssistant("Hello?");
        // No wait is needed, as the provider answers within sendToAssistant and the error is in
        // place when that returns.
        QCOMPARE(kinds(), (QList<Kind>{Kind::user, Kind::error}));
        QCOMPARE(text(1), "Add your Anthropic API key in Settings to use the assistant.");
        QVERIFY(!assistant().isWorking());
        QVERIFY(assistant().history().empty());
        QVERIFY(server->requests().empty());
    }

    // The keyring may answer late or never: the question waits for its key without sending,
    // takes no second question meanwhile, and Stop ends the wait as if nothing was asked, so a
    // key that comes after it goes nowhere. Silence is said as such, not as a missing key.
    void aQuestionWaitsForItsKey() {
        // Holds the assistant's callback, so that the test decides when, and with what, the
        // keyring answers.
        std::function<void(APIKeyStore::Lookup)> pending;
        assistant().keyProvider = [&](QObject*, std::function<void(APIKeyStore::Lookup)> answered) {
            pending = std::move(answered);
        };
        state->sendToAssistant("One?");
        QVERIFY(assistant().isWorking() && assistant().isWaitingForKey());
        state->sendToAssistant("Two?");
        QCOMPARE(kinds(), QList<Kind>{Kind::user});
        assistant().stop();
        QVERIFY(!assistant().isWorking() && !assistant().isWaitingForKey());
        // The exchange empties pending before the call, so each callback is used once and a new
        // one could be stored while it runs.
        std::exchange(pending, nullptr)({QString("sk-test")});
        QVERIFY(!assistant().isWorking());
        QVERIFY(server->requests().empty() && assistant().history().empty());

        server->script({answer("Caches, mostly.")});
        state->sendToAssistant("Three?");
        std::exchange(pending, nullptr)({QString("sk-test")});
        QTRY_VERIFY_WITH_TIMEOUT(!assistant().isWorking(), 30'000);
        QCOMPARE(server->requests().size(), std::size_t(1));
        // The stopped question left no history, so this one counts as the first and brings the
        // scan.
        QVERIFY(std::string(body(0)["messages"][0]["content"]).ends_with("</scan>\n\nThree?"));

        state->sendToAssistant("Four?");
        // No key, and false for the second member: the keyring gave no answer at all.
        std::exchange(pending, nullptr)(APIKeyStore::Lookup{std::nullopt, false});
        // "One?" keeps its entry without a reply, "Two?" was not taken, and "Four?" ends in an
        // error.
        QCOMPARE(kinds(), (QList<Kind>{Kind::user, Kind::user, Kind::assistant, Kind::user, Kind::error}));
        QCOMPARE(text(4), "The keyring did not answer, so the API key could not be read.");
        QVERIFY(!assistant().isWorking());
        // "Three?" and its answer remain; the failed question was taken out again without harming
        // them.
        QCOMPARE(assistant().history().size(), std::size_t(2));
        QCOMPARE(server->requests().size(), std::size_t(1));
    }

    void refusalsAndFailuresAreRolledBack() {
        // One reply per question: a refusal that arrives as a normal answer, an error with a
        // message, an error without one, and a success.
        server->script({answer("No.", "refusal"), FakeMessagesServer::status(400, R"({"error":{"message":"Bad <b>request</b>"}})"),
                        FakeMessagesServer::status(401), answer("Fine.")});
        ask("One?");
        QCOMPARE(text(1), "Claude declined to answer this request.");
        QVERIFY(assistant().history().empty());
        ask("Two?");
        // The server's message is kept character for character, tags included.
        QCOMPARE(text(3), "Bad <b>request</b>");
        QVERIFY(assistant().history().empty());
        ask("Three?");
        QCOMPARE(text(5), "The API key was rejected. Check it in Settings.");
        ask("Four?");
        // Four questions made four requests, so neither the refusal nor the two error statuses
        // were tried again.
        QCOMPARE(server->requests().size(), std::size_t(4));
        // Each body holds just its own question with the scan, which shows that no failed turn
        // leaked into the next.
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(body(i)["messages"].size(), std::size_t(1));
            QVERIFY(std::string(body(i)["messages"][0]["content"]).starts_with("<scan>\n"));
        }
        QCOMPARE(kinds(), (QList<Kind>{Kind::user, Kind::error, Kind::user, Kind::error, Kind::user, Kind::error,
                                       Kind::user, Kind::assistant}));
    }

    void aRequestThatRunsOutOfTimeIsAFailureNotAStop() {
        assistant().makeClient = [this](const QString& key) {
            ClaudeClient client(key, {0.01});
            client.url = server->url();
            // Far below the 30 seconds that ask waits, so the client gives up first on a reply
            // that is held back.
            client.timeLimitMilliseconds = 300;
            return client;
        };
        Reply held;
        held.hold = true;
        server->script({held});
        ask("Anyone there?");
        // The error entry is the difference from a stop, which leaves the question alone; the
        // history is emptied in both cases.
        QCOMPARE(kinds(), (QList<Kind>{Kind::user, Kind::error}));
        QCOMPARE(text(1), "The request timed out.");
        QVERIFY(assistant().history().empty());
    }

    void aLongAnswerIsCutOffAndKept() {
        server->script({answer("Part of it", "max_tokens")});
        ask("Everything?");
        // Unlike a refusal, a cut answer stays: its text is shown, the error follows it, and both
        // messages remain in the history for the next question.
        QCOMPARE(kinds(), (QList<Kind>{Kind::user, Kind::assistant, Kind::error}));
        QCOMPARE(text(2), "The answer was cut off at the length limit.");
        QCOMPARE(assistant().history().size(), std::size_t(2));
    }

    void stopsAfterTwentyRequests() {
        std::vector<Reply> replies;
        // One reply more than the limit, so that a 21st request would be answered and counted
        // instead of failing for lack of a script.
        for (int i = 0; i < 21; ++i) replies.push_back(tools({toolUse("r", "rulebook_findings", json::object())}));
        server->script(std::move(replies));
        ask("Keep going?");
        QCOMPARE(server->requests().size(), std::size_t(20));
        // The tools of the twentieth reply still run, although their results are not sent.
        QCOMPARE(kinds().count(Kind::activity), 20);
        QCOMPARE(assistant().entries().back().kind, Kind::error);
        QCOMPARE(assistant().entries().back().text, "Stopped after too many steps. Try a narrower question.");
        const json& last = assistant().history().back();
        // The history ends with tool results, so the last tool call is not left unanswered.
        QCOMPARE(last["role"], "user");
        QVERIFY(last["content"].is_array());
        // One question plus twenty pairs of reply and results: 1 + 20 * 2 = 41.
        QCOMPARE(assistant().history().size(), std::size_t(41));
    }

    void toolBlocksWithoutIdOrNameAreSkipped() {
        // The first block has no id, the second no name, and the third has a number where the id
        // should be a string.
        server->script({tools({R"({"type":"tool_use","name":"list_folder","input":{}})",
                               R"({"type":"tool_use","id":"x","input":{}})", R"({"type":"tool_use","id":7,"name":"x"})"}),
                        answer("Done.")});
        ask("Anything?");
        QCOMPARE(server->requests().size(), std::size_t(2));
        // The loop goes on even with nothing to run: the results message is sent with an empty
        // list, and no activity is shown.
        QCOMPARE(body(1)["messages"][2], (json{{"role", "user"}, {"content", json::array()}}));
        QCOMPARE(kinds(), (QList<Kind>{Kind::user, Kind::assistant}));
    }

    void aNameThatIsNotUTF8ReachesTheAPIReplaced() {
        // Made from raw bytes: a file name that is not UTF-8 cannot pass through QString.
        const QByteArray raw = QFile::encodeName(home) + "/Downloads/bad\xFF.bin";
        // O_EXCL makes the call fail if the name is already there, so the file is known to be new.
        const int descriptor = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(descriptor >= 0);
        // Gives the file its length without writing any data.
        QCOMPARE(::ftruncate(descriptor, 5'000'000), 0);
        ::close(descriptor);
        // The tree from init does not know the new file, so the home is scanned again.
        scan();
        // The byte FF cannot occur in UTF-8 and becomes U+FFFD, which is the name the model gets
        // to see.
        const std::string shown = home.toStdString() + "/Downloads/bad\uFFFD.bin";
        // The second reply proposes the path just as it was listed, as a model would copy it.
        server->script({tools({toolUse("t1", "list_folder", {{"path", home.toStdString() + "/Downloads"}})}),
                        tools({toolUse("t2", "propose_cleanup", {{"items", {{{"path", shown}}}}})}), answer("Sorry.")});
        ask("What is that?");
        const std::string listed = body(1)["messages"][2]["content"][0]["content"];
        QVERIFY(listed.find(shown) != std::string::npos);
        const json refused = body(2)["messages"][4]["content"][0];
        // The error handler replaces invalid bytes, so that writing the failure message cannot
        // throw.
        QVERIFY2(refused.value("is_error", false), refused.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        // The replaced name matches no node, because the tree still has the raw byte; the proposal
        // is refused and the reason goes to the model.
        QCOMPARE(refused["content"], "None of the paths exist in this scan:\n" + shown + ": not an item in this scan");
    }

    void aNewScanStartsANewConversation() {
        server->script({answer("First."), answer("Second."), answer("Third.")});
        ask("One?");
        ask("Two?");
        QCOMPARE(assistant().entries().size(), std::size_t(4));
        // The replaced tree is freed on a worker that may not have run yet: held here as it
        // would hold it, the conversation about it still ends when the rescan does.
        const auto oldRoot = session->root();
        scan();
        // As the old tree is still held, the new one cannot reuse its address, and the comparison
        // means something.
        QVERIFY(session->root() != oldRoot);
        // Cleared by the end of the scan itself, before another question is asked.
        QVERIFY(assistant().entries().empty());
        ask("Three?");
        QCOMPARE(kinds(), (QList<Kind>{Kind::user, Kind::assistant}));
        QCOMPARE(text(0), "Three?");
        QCOMPARE(assistant().root(), session->root());
        // Request 2 is the first about the new tree: nothing of the earlier two questions goes
        // with it.
        QCOMPARE(body(2)["messages"].size(), std::size_t(1));
        QVERIFY(std::string(body(2)["messages"][0]["content"]).starts_with("<scan>\n"));
    }

    void onlyAFinishedScanIsAskedAbout() {
        state->showSources();
        // Dropped within the call, so there is nothing to wait for. Unlike a missing key, this
        // leaves no error entry.
        state->sendToAssistant("Anyone?");
        QVERIFY(assistant().entries().empty());
        QVERIFY(server->requests().empty());
    }
};

// Supplies main with the application object whose event loop the waits above depend on. The
// include after it is needed because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(AssistantTests)
#include "AssistantTests.moc"
