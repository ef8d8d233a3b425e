/*
 * Drives the assistant's panel with keys and clicks, alone or inside the sidebar, and checks what
 * it shows, what it sends and how it scrolls. Each test scans a small home folder afresh and talks
 * to a fake messages server, whose replies are scripted before the question is asked. The key
 * provider answers within the call, so a question's first effects can be checked at once, while
 * replies have to be waited for. Views are locals of the tests and go before cleanup lets the
 * state and the server go.
 */
#include "Zelvane/Assistant/AssistantView.h"
#include "Zelvane/Assistant/EntryView.h"
#include "Zelvane/Assistant/ProposalCard.h"
#include "Zelvane/Assistant/QuestionField.h"
#include "Zelvane/Report/SidebarView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Fixtures/FakeMessagesServer.h"
#include "Fixtures/MessagesReplies.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/ShownTexts.h"
#include "Fixtures/ViewShots.h"

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using json = nlohmann::json;
using Kind = Assistant::Entry::Kind;
using Reply = FakeMessagesServer::Response;

namespace {

// Lets posted layout requests and queued calls run, as the event loop would between frames.
void settle() {
    // Handling one event may post another, such as a layout request from a resized child, hence
    // several turns. Only posted events are sent here; timers do not run, so a scroll animation
    // that has begun is still running afterwards.
    for (int turn = 0; turn < 8; ++turn) QCoreApplication::sendPostedEvents();
}

void type(QuestionField* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

// Plain Return sends the draft; with Qt::AltModifier it breaks the line instead.
void pressReturn(QuestionField* field, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(field, Qt::Key_Return, modifiers);
}

} // namespace

class AssistantViewTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // A reference to the pointer, not to the state it holds, so it stays right when the pointer is
    // given a new state. It is bound to a member of world, which therefore has to be declared
    // before it.
    std::unique_ptr<AppState>& state = world.state;
    std::unique_ptr<FakeMessagesServer> server;
    // Read by the key provider at each call, so a test can take the key away or give it back
    // midway; init sets it to true again.
    bool hasKey = true;
    int settingsOpened = 0;

    Assistant& assistant() { return state->assistant(); }
    // The content of the last message in the newest request. It needs at least one request to have
    // arrived, and a message whose content is a plain string; get throws on any other kind.
    QString lastQuestionSent() {
        const json body = json::parse(server->requests().back().body.toStdString());
        return QString::fromStdString(body["messages"].back()["content"].get<std::string>());
    }

    // The panel without a sidebar around it, for tests of the field, the buttons and the painting.
    // It is shown and settled before it is returned, so sizes and visibility can be read straight
    // away.
    std::unique_ptr<AssistantView> panel() {
        auto view = std::make_unique<AssistantView>(*state, [this] { ++settingsOpened; });
        view->resize(SidebarView::width - 1, 560);
        view->show();
        settle();
        return view;
    }

    // The sidebar as the report screen makes it, with the panel on its assistant tab.
    std::unique_ptr<SidebarView> sidebar() {
        // The sidebar gets a function that makes the panel, not a panel: it can then build a new
        // one when its tab is chosen again, which the last test relies on.
        auto view = std::make_unique<SidebarView>(
            *state, [this](AppState& state) { return new AssistantView(state, [this] { ++settingsOpened; }); });
        view->resize(SidebarView::width, 720);
        state->setSidebarTab(AppState::SidebarTab::assistant);
        view->show();
        settle();
        return view;
    }

    // Null when the sidebar's assistant area holds no assistant panel. The result holds only until
    // the tab changes; after that the panel has to be asked for again.
    static AssistantView* panelOf(const SidebarView& sidebar) { return qobject_cast<AssistantView*>(sidebar.assistantArea()); }

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    void init() {
        // The files and sizes the tests build on: the browser cache is the largest at 4 MB, then
        // the installer, the archive and the thesis. The names are used again in the scripted
        // proposal.
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/Downloads/setup.dmg", 3'000'000) && writeFile(home + "/Downloads/old.zip", 2'000'000) &&
                   writeFile(home + "/Library/Caches/com.example.browser/cache.db", 4'000'000) &&
                   writeFile(home + "/Documents/thesis.pdf", 900'000);
        }));
        server = std::make_unique<FakeMessagesServer>();
        hasKey = true;
        settingsOpened = 0;
        // Stands in for the keyring and answers before it returns, so the panel never has to wait
        // for the key in these tests.
        assistant().keyProvider = [this](QObject*, auto answered) {
            answered({hasKey ? std::optional<QString>("sk-test") : std::nullopt});
        };
        // Clients are pointed at the fake server, so questions stay on this machine. The address
        // is read when a client is made, by which time init has created the server.
        assistant().makeClient = [this](const QString& key) {
            ClaudeClient client(key, {0.01});
            client.url = server->url();
            return client;
        };
        assistant().home = world.home.toStdString();
    }
    // The state, with the assistant in it, is let go before the server, so that a request still
    // open does not lose its other end first.
    void cleanup() {
        world.reset();
        server.reset();
    }

    void welcomeWithAKeyAsksTheQuestionPressed() {
        auto view = sidebar();
        AssistantView* panel = panelOf(*view);
        QVERIFY(panel && panel->welcome());
        QVERIFY(!panel->settingsButton());
        QStringList shown;
        for (auto* button : panel->questionButtons()) shown << button->accessibleName();
        QCOMPARE(shown, AssistantView::suggestedQuestions());
        // Pins the wording of the second question, which is pressed below. value() gives an empty
        // string for a missing index, so a shorter list fails here instead of being read past its
        // end.
        QCOMPARE(shown.value(1), QString("What are the biggest things here, and what are they?"));
        QVERIFY(keepShot(*view, view->size(), "welcome-with-key.png"));

        // A draft is begun before the suggested question is pressed, to show that the button sends
        // its own text and leaves the field alone.
        type(panel->field(), "How big is");
        server->script({answer("Your caches are the largest part.")});
        panel->questionButtons()[1]->click();
        QTRY_VERIFY_WITH_TIMEOUT(!assistant().isWorking(), 30'000);
        QCOMPARE(assistant().entries().front().text, AssistantView::suggestedQuestions()[1]);
        // What is sent is more than what is shown: the message carries the scan first, then a
        // blank line, then the question. The entry compared above holds the question only.
        QVERIFY(lastQuestionSent().endsWith("</scan>\n\nWhat are the biggest things here, and what are they?"));
        QCOMPARE(panel->field()->toPlainText(), QString("How big is")); // the draft stays
        settle();
        QVERIFY(!panel->welcome());
        QCOMPARE(panel->entryViews().size(), std::size_t(2));
    }

    void welcomeWithoutAKeyOffersTheSettings() {
        hasKey = false;
        auto view = sidebar();
        AssistantView* panel = panelOf(*view);
        QVERIFY(panel->questionButtons().empty());
        QVERIFY(panel->settingsButton());
        QCOMPARE(panel->settingsButton()->text(), QString("Open Settings"));
        QStringList texts;
        for (auto* label : panel->welcome()->findChildren<QLabel*>()) texts << label->text();
        QVERIFY(texts.contains("To get started, add your Anthropic API key."));
        QVERIFY2(macWordsShown(*view).isEmpty(), qPrintable(macWordsShown(*view).join("; ")));
        QVERIFY(keepShot(*view, view->size(), "welcome-without-key.png"));
        panel->settingsButton()->click();
        QCOMPARE(settingsOpened, 1);

        // Hovering asks the keyring nothing: that is a round trip to it, and the pointer moves often.
        hasKey = true;
        // The key is back by now, so if hovering made the panel ask for it, the settings button
        // would be gone at the next check.
        state->setHovered(world.node("Documents"));
        QVERIFY(panel->settingsButton());
        // Back from the settings window, where the key was saved meanwhile, the questions show.
        QEvent activation(QEvent::ActivationChange);
        // Delivered directly and handled before the call returns, so the questions can be counted
        // on the next line. The event may live on the stack because sendEvent does not take it
        // over.
        QCoreApplication::sendEvent(panel, &activation);
        QCOMPARE(panel->questionButtons().size(), std::size_t(3));
        QVERIFY(!panel->settingsButton());

        // Without a key the field still asks, and the assistant says what is missing.
        hasKey = false;
        type(panel->field(), "Hello?");
        pressReturn(panel->field());
        // No wait is needed: the provider says at once that there is no key, so the question and
        // the error are both there when Return has been handled. The server sees no request.
        QCOMPARE(assistant().entries().size(), std::size_t(2));
        QCOMPARE(assistant().entries()[1].kind, Kind::error);
        QCOMPARE(assistant().entries()[1].text, QString("Add your Anthropic API key in Settings to use the assistant."));
        QVERIFY(panel->field()->toPlainText().isEmpty());
        QVERIFY(server->requests().empty());
    }

    void draftsOfBlanks_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("sendable");
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("three spaces, Return") << "   " << false << true;
        // A line break alone does switch the button on, unlike spaces and tabs, yet the click must
        // send nothing. This is the row that can go by the button; click() does nothing on a
        // disabled one, as in the other two.
        QTest::newRow("one line break, send button") << "\n" << true << false;
        QTest::newRow("a tab and a space, Return") << "\t " << false << true;
    }
    void draftsOfBlanks() {
        QFETCH(QString, draft);
        QFETCH(bool, sendable);
        QFETCH(bool, byReturn);
        auto view = panel();
        // Set as a whole rather than typed, since a typed Return would send the draft.
        view->field()->setPlainText(draft);
        QCOMPARE(view->sendButton()->isEnabled(), sendable);
        QCOMPARE(view->sendColour(), sendable ? Theme::accent() : Theme::secondary());
        if (byReturn) {
            pressReturn(view->field());
        } else {
            view->sendButton()->click();
        }
        // The end is the same for each row: the blank draft is cleared, no entry appears, the
        // welcome stays and the button is off.
        QVERIFY(view->field()->toPlainText().isEmpty());
        QVERIFY(assistant().entries().empty());
        QVERIFY(view->welcome());
        QVERIFY(!view->sendButton()->isEnabled());
    }

    void fieldGrowsToFourLinesAndAltReturnBreaksTheLine() {
        auto view = panel();
        QuestionField* field = view->field();
        const int oneLine = field->height();
        QCOMPARE(field->shownLines(), 1);
        type(field, "First");
        pressReturn(field, Qt::AltModifier);
        type(field, "second");
        QCOMPARE(field->toPlainText(), QString("First\nsecond"));
        QCOMPARE(field->shownLines(), 2);
        QVERIFY(field->height() > oneLine);
        // Two lines are there already, so four more breaks make six; the field reports no more
        // than its maximum and scrolls the rest. The break after that must leave the height as it
        // is.
        for (int line = 0; line < 4; ++line) pressReturn(field, Qt::AltModifier);
        QCOMPARE(field->shownLines(), QuestionField::maximumLines);
        const int fourLines = field->height();
        pressReturn(field, Qt::AltModifier);
        QCOMPARE(field->height(), fourLines);
        QVERIFY(assistant().entries().empty());
    }

    void tinySizesPaint() {
        auto view = panel();
        server->script({answer("A **short** answer with `code` and a [link](https://example.com).")});
        type(view->field(), "Hello?");
        pressReturn(view->field());
        QTRY_VERIFY_WITH_TIMEOUT(!assistant().isWorking(), 30'000);
        // A transcript still gliding would be painted at different places, and the first and last
        // pictures could not be equal.
        QTRY_VERIFY(view->scrollAnimation()->state() != QAbstractAnimation::Running);
        view->field()->clearFocus(); // no blinking caret between the pictures
        const auto shot = [&](QSize size) {
            view->resize(size);
            settle();
            return rendered(*view, size);
        };
        // Narrow as a column, the transcript still shows the words of the first entry.
        const auto shownOfFirstEntry = [&](const QImage& image) {
            // The entry's area is cut to the viewport, both in the panel's coordinates, so only
            // words really in view count and not those scrolled out of it.
            const QWidget* first = view->entryViews().front();
            const QWidget* viewport = view->transcript()->viewport();
            const QRect area = QRect(first->mapTo(view.get(), QPoint()), first->size()) &
                               QRect(viewport->mapTo(view.get(), QPoint()), viewport->size());
            return inkIn(image, area, Theme::background());
        };
        const QSize size = view->size();
        const QImage before = shot(size);
        QVERIFY(shownOfFirstEntry(before) > 30);
        // Zero and near-zero sizes must be laid out and painted without harm; these pictures
        // themselves are not looked at. The narrow one that follows must still show text.
        for (const QSize tiny : {QSize(0, 0), QSize(1, 1), QSize(40, 12)}) shot(tiny);
        QVERIFY(shownOfFirstEntry(shot(QSize(90, 600))) > 30);
        // Back at its size, it paints what it painted before the small sizes.
        QCOMPARE(shot(size), before);
    }

    void returnWhileWorkingKeepsTheDraft() {
        auto view = panel();
        Reply held;
        // The server keeps this reply back, so the assistant stays at work until Stop is pressed
        // and the checks in between do not race against an answer.
        held.hold = true;
        server->script({held});
        type(view->field(), "First?");
        pressReturn(view->field());
        QVERIFY(assistant().isWorking());
        QVERIFY(view->showsThinking());
        QVERIFY(view->sendButton()->isHidden());
        QVERIFY(!view->stopButton()->isHidden());
        QCOMPARE(view->stopButton()->toolTip(), QString("Stop"));

        type(view->field(), "More?");
        pressReturn(view->field());
        // While an answer is awaited, Return neither sends nor clears: the draft stays and the
        // first question remains the only entry.
        QCOMPARE(view->field()->toPlainText(), QString("More?"));
        QCOMPARE(assistant().entries().size(), std::size_t(1));

        // Waits until the request has reached the server, so that Stop ends one truly under way.
        QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), std::size_t(1), 30'000);
        view->stopButton()->click();
        QVERIFY(!assistant().isWorking());
        QVERIFY(!view->showsThinking());
        QVERIFY(!view->sendButton()->isHidden());
        // The kept draft is not blank, so the send button comes back ready for use.
        QVERIFY(view->sendButton()->isEnabled());
    }

    void conversationScrollsToEachNewEntryAndStartsAtTheTopAgain() {
        const std::string base = world.home.toStdString();
        auto view = sidebar();
        AssistantView* panel = panelOf(*view);
        QScrollBar* bar = panel->transcript()->verticalScrollBar();
        // Settling first lets the new entry be laid out and its glide begin; without that, the
        // wait could end before the animation had started. Settling again afterwards brings the
        // geometry up to date.
        const auto lastEntryMeetsTheBottom = [&] {
            settle();
            // Once the glide to the new entry has ended.
            if (!QTest::qWaitFor([&] { return panel->scrollAnimation()->state() != QAbstractAnimation::Running; }, 5000))
                return false;
            settle();
            const QWidget* last = panel->entryViews().back();
            const int viewport = panel->transcript()->viewport()->height();
            // The lower edge of the last entry, measured from the top of the view. QRect::bottom()
            // is the last row inside, hence the + 1: an entry at 500 with height 100, scrolled by
            // 200, gives 599 + 1 - 200 = 400, which meets a view 400 high.
            const int bottom = last->geometry().bottom() + 1 - bar->value();
            // At scroll value 0 the transcript may be shorter than the view, and the last entry
            // may then end above its lower edge.
            return bar->value() == 0 ? bottom <= viewport : bottom == viewport;
        };

        // Three replies for one question: each tool call is answered by a further request, which
        // takes the next reply, until a plain answer ends the work.
        server->script({tools({toolUse("t1", "list_folder", {{"path", base}})}),
                        tools({toolUse("t2", "propose_cleanup",
                                 {{"summary", "Caches and installers that come back or are not needed."},
                                  {"items",
                                   {{{"path", base + "/Library/Caches/com.example.browser"},
                                     {"reason", "The browser's cache; it fills again as you browse."},
                                     {"risk", "safe"}},
                                    {{"path", "~/Downloads/setup.dmg"}, {"reason", "An installer."}, {"risk", "safe"}},
                                    {{"path", base + "/Downloads/old.zip"},
                                     {"reason", "An archive; look inside before removing it."},
                                     {"risk", "caution"}}}}})}),
                        answer("About **9 MB** can go. The `com.example.browser` cache is ~~small~~ the largest.")});
        type(panel->field(), "What can I safely delete?");
        pressReturn(panel->field());
        QTRY_VERIFY_WITH_TIMEOUT(!assistant().isWorking(), 30'000);
        QVERIFY(lastEntryMeetsTheBottom());
        std::vector<Kind> kinds;
        for (const auto* entry : panel->entryViews()) kinds.push_back(entry->entry().kind);
        // The folder listing shows as an activity and the cleanup as a proposal, so the card is in
        // the third entry, at index 2.
        QCOMPARE(kinds, (std::vector<Kind>{Kind::user, Kind::activity, Kind::proposal, Kind::assistant}));
        ProposalCard* card = panel->entryViews()[2]->card();
        QVERIFY(card);
        QCOMPARE(card->moveAllButton()->text(), QString("Move All 3 to Collector"));
        card->rows()[0]->collectButton()->click();
        settle();
        QVERIFY(card->rows()[0]->showsCollected());
        // The picture: the card in view, above the answer.
        bar->setValue(panel->entryViews()[2]->geometry().top() - 12);
        QVERIFY(keepShot(*view, view->size(), "conversation.png"));

        int glides = 0;
        for (const char* question : {"And the documents?", "Anything else?"}) {
            // Thirteen line breaks stand between the sentence and the list item: one in the text
            // and twelve appended.
            server->script({answer(std::string("Nothing more to say about that.\n").append(12, '\n') + "- done")});
            // Noted before the question is asked, because asking moves the bar.
            const bool scrolled = bar->value() > 0; // the transcript is longer than the view
            type(panel->field(), question);
            pressReturn(panel->field());
            settle();
            if (scrolled) {
                // The question's entry: the transcript glides down to it rather than jumping there.
                QVariantAnimation* glide = panel->scrollAnimation();
                QCOMPARE(glide->state(), QAbstractAnimation::Running);
                const int from = glide->startValue().toInt();
                const int to = glide->endValue().toInt();
                QVERIFY2(to > from, qPrintable(QString("%1 to %2").arg(from).arg(to)));
                QVERIFY(bar->value() < to);
                // The animation is put at its halfway point by hand, so the check does not depend
                // on how fast the machine is. The bar must then be strictly between the two ends.
                glide->setCurrentTime(AssistantView::scrollMilliseconds / 2);
                QVERIFY2(bar->value() > from && bar->value() < to, qPrintable(QString::number(bar->value())));
                ++glides;
            }
            QTRY_VERIFY_WITH_TIMEOUT(!assistant().isWorking(), 30'000);
            QVERIFY(lastEntryMeetsTheBottom());
            // After the first follow-up the transcript is longer than the view, so the second pass
            // is sure to take the branch that checks the glide.
            QVERIFY(bar->value() > 0);
        }
        // The second question always glides, so a count of one also says that the first found the
        // bar at 0, with the conversation until then fitting the view.
        QCOMPARE(glides, 1);

        // Another tab and back: a new panel with an empty field, the transcript from its top.
        type(panel->field(), "half");
        state->setSidebarTab(AppState::SidebarTab::files);
        state->setSidebarTab(AppState::SidebarTab::assistant);
        settle();
        AssistantView* again = panelOf(*view);
        // The tab change has made a new panel; the old pointer is only compared, and the bar and
        // the helper above belong to the old panel, so neither is used from here on.
        QVERIFY(again && again != panel);
        // The entries live in the assistant, which outlasts the panel, while the half-typed draft
        // belonged to the old field and is gone.
        QCOMPARE(again->entryViews().size(), assistant().entries().size());
        QVERIFY(again->field()->toPlainText().isEmpty());
        // There must be something to scroll, or a bar at 0 would prove nothing about starting from
        // the top.
        QVERIFY(again->transcript()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(again->transcript()->verticalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(AssistantViewTests)
#include "AssistantViewTests.moc"
