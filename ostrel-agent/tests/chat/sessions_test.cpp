// Stopping, asking again, resending and leaving a session; the vault's sessions beside it: resuming,
// renaming, deleting, the sessions parked while their file could not be written, reopening the latest one,
// two running apps on one sessions folder, and the picker's list read once while it stays open.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>

#include "ostrel_agent/store/store.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "support/agent_fixture.hpp"
#include "support/refused_writes.hpp"

namespace sessions_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using agent_test::FakeServer;
using llm::Json;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;
using Instant = ostrel_core::agent::Host::Instant;

std::vector<std::string> failures(const Effects& out) {
    std::vector<std::string> texts;
    for (const Effect& e : out)
        if (const auto* f = e.as<ostrel_core::effects::Failed>()) texts.push_back(f->text);
    return texts;
}

// While alive, the first save through the file layer goes through and every file made after it fails, as
// on a disk that fills up between two saves.
class SecondSaveFails {
  public:
    SecondSaveFails() : scope_(table()) { saves() = 0; }

  private:
    static int& saves() {
        static int n = 0;
        return n;
    }
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls t = ostrel_core::fs::real_calls();
        t.open = [](const char* p, int flags, mode_t mode) {
            if (saves() > 0 && (flags & O_CREAT) != 0) {
                errno = ENOSPC;
                return -1;
            }
            return ostrel_core::fs::real_calls().open(p, flags, mode);
        };
        t.rename = [](const char* a, const char* b) {
            ++saves();
            return ostrel_core::fs::real_calls().rename(a, b);
        };
        t.rename_noreplace = [](const char* a, const char* b) {
            ++saves();
            return ostrel_core::fs::real_calls().rename_noreplace(a, b);
        };
        t.rename_exchange = [](const char* a, const char* b) {
            ++saves();
            return ostrel_core::fs::real_calls().rename_exchange(a, b);
        };
        return t;
    }
    ostrel_core::fs::CallsScope scope_;
};

// While alive, counts the folders read to their end.
class CountedListings {
  public:
    CountedListings() : scope_(table()) { count() = 0; }
    static int& count() {
        static int n = 0;
        return n;
    }

  private:
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls t = ostrel_core::fs::real_calls();
        // A listing reads the folder to its end: one read that finds no more entries.
        t.getdents = [](int fd, void* buf, size_t n) {
            const ssize_t got = ostrel_core::fs::real_calls().getdents(fd, buf, n);
            if (got == 0) ++count();
            return got;
        };
        return t;
    }
    ostrel_core::fs::CallsScope scope_;
};

struct ChatSessions : agent_test::AgentFixture {
    Path vault;
    Path data;

    void SetUp() override {
        AgentFixture::SetUp();
        vault = *core.vault.folder();
        data = Path(top.root().string() + "/data");
        agent.configure(endpoint(), ostrel_core::secrets::Secret());
    }

    // A saved session of `turns` turns, each a question and its answer.
    static store::Saved chat(std::string id, std::string title, int turns) {
        store::Saved s;
        s.id = std::move(id);
        s.title = std::move(title);
        for (int t = 0; t < turns; ++t) {
            const std::string n = std::to_string(t + 1);
            s.marks.emplace_back(s.items.size(), s.history.size());
            s.items.push_back(item::User{"question " + n});
            s.items.push_back(item::Text{"answer " + n});
            s.history.push_back(llm::Message::user_text("question " + n));
            s.history.push_back(llm::Message::assistant("", "answer " + n, {}, std::nullopt, "stop"));
        }
        s.usage = {10, 20, 30};
        s.context = 30;
        return s;
    }
    // Writes the session as another run of this app left it; its stamp.
    store::Stamp seed(store::Saved s, std::uint64_t updated = 1000) {
        s.updated = updated;
        auto kept = agent.sessions_store.save(vault, s, std::nullopt);
        EXPECT_TRUE(kept && *kept);
        return kept && *kept ? **kept : store::Stamp{};
    }
    std::vector<std::string> listed_ids() const {
        std::vector<std::string> ids;
        for (const auto& row : agent.sessions_store.list(vault)) ids.push_back(row.id);
        return ids;
    }
};

TEST_F(ChatSessions, StoppingEmptiesTheQueueAndEndsOnlyWhatRuns) {
    // Nothing runs: the queue goes, the phase stays.
    agent.session.phase = Phase{Phase::Is::Failed, "HTTP 500"};
    agent.session.queued = {"later"};
    agent.queue = {"later"};
    const std::uint64_t before = agent.session.changes;
    agent.stop();
    EXPECT_TRUE(agent.queue.empty());
    EXPECT_TRUE(agent.session.queued.empty());
    EXPECT_EQ(agent.session.phase, (Phase{Phase::Is::Failed, "HTTP 500"}));
    EXPECT_GT(agent.session.changes, before);

    // A turn runs: it stops, and the message queued behind it is never sent.
    ASSERT_TRUE(send("one"));
    ASSERT_TRUE(send("two"));
    ASSERT_TRUE(server.wait_requests(1));
    agent.stop();
    EXPECT_EQ(agent.session.phase.is, Phase::Is::Stopped);
    EXPECT_TRUE(agent.session.queued.empty());
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_EQ(server.log().size(), 1u);

    // A summary runs: it goes with the message that waited for it; that message's item stays.
    agent.session.items.push_back(Item{item::User{"three"}});
    agent.compacting = Compacting{"three", {}, 0};
    agent.stop();
    EXPECT_FALSE(agent.compacting);
    EXPECT_EQ(agent.session.phase.is, Phase::Is::Stopped);
    EXPECT_EQ(std::get<item::User>(agent.session.items.back()).text, "three");
}

TEST_F(ChatSessions, ResendTakesTheConversationBackToTheTurnItNames) {
    struct Case {
        const char* what;
        std::size_t at;
        const char* text;
        std::function<void(Agent&)> set;
        bool sent;
    };
    const Case cases[] = {
        {"the second of three", 2, "  question 2 again ", {}, true},
        {"the first", 0, "all over", {}, true},
        {"a blank text", 2, " \n ", {}, false},
        {"an item that began no turn", 3, "answer?", {}, false},
        {"past the items", 9, "x", {}, false},
        {"while a summary runs", 2, "x", [](Agent& a) { a.compacting = Compacting{}; }, false},
        {"the endpoint silent", 2, "x", [](Agent& a) { a.reach = Silent{"gone"}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent.end_turn(Phase{});
        agent.reach = Unknown{};
        const store::Saved three = chat("s", "Three", 3);
        agent.session = Session{};
        agent.session.id = "s";
        agent.session.title = "Three";
        agent.session.items = three.items;
        agent.session.history = three.history;
        for (const auto& [item, history] : three.marks) agent.session.marks.push_back(Mark{item, history});
        agent.session.usage = three.usage;
        agent.session.context = three.context;
        if (c.set) c.set(agent);
        const Session before = agent.session;

        agent.resend(core, c.at, c.text);
        if (!c.sent) {
            EXPECT_EQ(agent.session.items, before.items);
            EXPECT_EQ(agent.session.history.size(), before.history.size());
            EXPECT_EQ(agent.session.marks, before.marks);
            EXPECT_EQ(agent.session.usage, before.usage);
            continue;
        }
        ASSERT_TRUE(agent.turn);
        // The turns from the named one on are gone; the new text is the next message.
        ASSERT_EQ(agent.session.items.size(), c.at + 1);
        EXPECT_EQ(std::get<item::User>(agent.session.items.back()).text, ostrel_core::text::trim(c.text));
        std::vector<Mark> marks;
        for (std::size_t t = 0; t < c.at / 2; ++t) marks.push_back(Mark{2 * t, 2 * t});
        marks.push_back(Mark{c.at, c.at});
        EXPECT_EQ(agent.session.marks, marks);
        ASSERT_EQ(agent.session.history.size(), c.at + 1);
        EXPECT_EQ(agent.session.title, "Three");
        // Unknown usage, and the context of what remains with the new message.
        EXPECT_EQ(agent.session.usage, turn::Usage{});
        const std::vector<llm::Message> rest(before.history.begin(),
                                             before.history.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(agent.session.context, estimate(rest) + turn::estimate(agent.sent));
    }
}

// What was carried out in the vault cannot be taken back, so neither is what the chat and the model know of
// it: asking again, or resending an earlier message, keeps every call that changed something or may have
// (with the round it came in) and cuts only what came after; a call refused or not done is cut as before.
TEST_F(ChatSessions, AskingAgainNeverForgetsAChangeThatWasMade) {
    struct Case {
        const char* what;
        Outcome outcome;
        bool carried;
        std::size_t at;       // the item of the message sent again
        std::size_t items;    // kept before the new message (and the note, when something is kept)
        std::size_t history;  // kept before the new message
    };
    // Turn 1: items 0-1, history 0-1. Turn 2: the question (2), an edit (3), the answer (4); history: the
    // question (2), the call (3), its answer (4), the answer (5). Turn 3: items 5-6, history 6-7.
    const Case cases[] = {
        {"asked again: the last turn changed nothing", Outcome::Done, true, 5, 5, 6},
        {"the turn that edited, sent again", Outcome::Done, true, 2, 4, 5},
        {"an earlier message sent again", Outcome::Done, true, 0, 4, 5},
        {"not known whether it was done (the app was killed)", Outcome::NotKnown, true, 2, 4, 5},
        {"refused: nothing to keep", Outcome::Refused, false, 2, 2, 2},
        {"not done: nothing to keep", Outcome::NotDone, true, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent.end_turn(Phase{});
        agent.session = Session{};
        agent.session.id = "s";
        auto& s = agent.session;
        const std::string answer = c.outcome == Outcome::Done ? "Edited." : "no";
        s.marks = {{0, 0}, {2, 2}, {5, 6}};
        s.items = {item::User{"q1"},
                   item::Text{"a1"},
                   item::User{"q2"},
                   ToolUse{"edit", Json{{"path", "a.md"}},
                           c.outcome == Outcome::Done ? std::expected<std::string, std::string>(answer)
                                                      : std::unexpected(answer),
                           c.outcome, c.carried},
                   item::Text{"a2"},
                   item::User{"q3"},
                   item::Text{"a3"}};
        const llm::ToolCall call{"c1", "edit", Json{{"path", "a.md"}}, std::nullopt};
        s.history = {llm::Message::user_text("q1"),
                     llm::Message::assistant("", "a1", {}, std::nullopt, "stop"),
                     llm::Message::user_text("q2"),
                     llm::Message::assistant("", "", {call}, std::nullopt, "tool_calls"),
                     llm::Message::tool_results({{"c1", "edit", answer, c.outcome != Outcome::Done}}),
                     llm::Message::assistant("", "a2", {}, std::nullopt, "stop"),
                     llm::Message::user_text("q3"),
                     llm::Message::assistant("", "a3", {}, std::nullopt, "stop")};
        const Session before = s;
        if (c.at == 5) {
            ASSERT_TRUE(agent.retry(core));
        } else {
            agent.resend(core, c.at, "again");
        }
        ASSERT_TRUE(agent.turn);
        const bool kept = c.items > c.at;
        ASSERT_EQ(s.items.size(), c.items + (kept ? 2 : 1));
        for (std::size_t i = 0; i < c.items; ++i) EXPECT_EQ(s.items[i], before.items[i]) << i;
        if (kept) {
            EXPECT_TRUE(std::holds_alternative<item::Note>(s.items[c.items]));
        }
        EXPECT_TRUE(std::holds_alternative<item::User>(s.items.back()));
        ASSERT_EQ(s.history.size(), c.history + 1);
        for (std::size_t m = 0; m < c.history; ++m)
            EXPECT_EQ(s.history[m].json(), before.history[m].json()) << m;
        EXPECT_EQ(s.marks.back(), (Mark{s.items.size() - 1, c.history}));
        // Every turn kept keeps its mark, so it can be sent again too.
        for (const Mark& m : s.marks) EXPECT_TRUE(std::holds_alternative<item::User>(s.items.at(m.item)));
    }
}

TEST_F(ChatSessions, AskingAgainNeedsATurnOnRecord) {
    // Right after a summary made on demand, no turn is on record.
    agent.session.items = {Item{item::User{"q"}}, Item{item::Text{"a"}}, Item{item::Note{"summarised"}}};
    agent.session.summary = "what was said";
    EXPECT_FALSE(agent.retry(core));
    EXPECT_EQ(agent.session.items.size(), 3u);
    EXPECT_FALSE(agent.turn);

    // After a turn that used a tool, its items and messages go and its text is sent once more.
    const Json tool_call = {{"index", 0},
                            {"id", "call1"},
                            {"type", "function"},
                            {"function", {{"name", "read"}, {"arguments", Json{{"path", "a.md"}}.dump()}}}};
    server.plan(agent_test::sse_reply({agent_test::chat_event({{"tool_calls", Json::array({tool_call})}}),
                                       agent_test::chat_event(Json::object(), "tool_calls"), "[DONE]"}));
    server.plan(agent_test::streamed_answer("Read it."));
    agent.session = Session{};
    ASSERT_TRUE(send("Read a.md"));
    for (int i = 0; i < 20'000 && agent.turn; ++i) {
        pump();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(agent.turn);
    ASSERT_EQ(agent.session.items.size(), 3u);  // the question, the read, the answer
    const std::string title = agent.session.title;
    ASSERT_TRUE(agent.retry(core));
    ASSERT_EQ(agent.session.items.size(), 1u);
    EXPECT_EQ(std::get<item::User>(agent.session.items[0]).text, "Read a.md");
    EXPECT_EQ(agent.session.history.size(), 1u);
    EXPECT_EQ(agent.session.marks, (std::vector<Mark>{{0, 0}}));
    EXPECT_EQ(agent.session.title, title);
    ASSERT_TRUE(server.wait_requests(3));
    const Json third = Json::parse(server.log()[2].body)["messages"];
    ASSERT_EQ(third.size(), 2u);  // the system prompt and the one message
    EXPECT_EQ(third[1]["role"], "user");
}

TEST_F(ChatSessions, LeavingKeepsOrParksTheSession) {
    struct Case {
        const char* what;
        bool first_fails;
        bool second_fails;
    };
    const Case cases[] = {
        {"both saves go through", false, false},
        {"the second save fails: parked", false, true},
        {"the first save fails: nothing is left", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent.end_turn(Phase{});
        agent.fresh();
        agent.parked.clear();
        if (c.first_fails) {
            ostrel_test::put_file(Path(top.root().string() + "/file"), "x");
            agent.sessions_store = store::Store(Path(top.root().string() + "/file/data"), 7);
        } else {
            agent.sessions_store = store::Store(data, 7);
        }
        ASSERT_TRUE(send("Plan the week"));
        agent.take_up(turn::Up{turn::Up::Text{"Monday: "}}, core, now, docs);
        agent.set_model("m2");
        agent.allowed.session = {allow::Change::Edit};
        const std::string id = agent.session.id;
        Effects out;
        bool left = false;
        {
            std::optional<SecondSaveFails> disk_fills;
            if (c.second_fails) disk_fills.emplace();
            left = agent.new_session(out);
        }
        if (c.first_fails) {
            EXPECT_FALSE(left);
            EXPECT_EQ(agent.session.id, id);
            EXPECT_TRUE(agent.turn);  // its turn goes on
            EXPECT_TRUE(agent.parked.empty());
            const auto texts = failures(out);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_TRUE(texts[0].starts_with("The session of the agent could not be kept (")) << texts[0];
            EXPECT_TRUE(texts[0].ends_with("), so it stays open. Try again once its file can be written."));
            continue;
        }
        EXPECT_TRUE(left);
        EXPECT_TRUE(agent.session.items.empty());
        // What was chosen or allowed for the old session goes with it.
        EXPECT_FALSE(agent.model);
        EXPECT_TRUE(agent.allowed.session.empty());
        EXPECT_FALSE(agent.turn);
        EXPECT_FALSE(agent.dirty);
        EXPECT_EQ(agent.parked.size(), c.second_fails ? 1u : 0u);
        // The stopped turn reaches the disk, at once or at the next pump.
        pump();
        EXPECT_TRUE(agent.parked.empty());
        const auto kept = agent.sessions_store.load(vault, id);
        ASSERT_TRUE(kept);
        ASSERT_EQ(kept->history.size(), 2u);
        EXPECT_EQ(listed_ids(), std::vector<std::string>{id});  // no copy
        std::filesystem::remove_all(data.bytes());
    }
}

// Clearing the agent (another vault, say) parks a session it cannot keep; back on its vault, the pump's
// reopening takes it up again and the next keep writes it.
TEST_F(ChatSessions, ClearingParksWhatCannotBeKeptAndReopeningTakesItUp) {
    ostrel_test::put_file(Path(top.root().string() + "/file"), "x");
    agent.sessions_store = store::Store(Path(top.root().string() + "/file/data"), 7);
    ASSERT_TRUE(send("Unkept"));
    agent.take_up(turn::Up{turn::Up::Text{"So far"}}, core, now, docs);
    const std::string id = agent.session.id;
    agent.clear();
    EXPECT_TRUE(agent.session.items.empty());
    ASSERT_EQ(agent.parked.size(), 1u);
    EXPECT_EQ(agent.parked[0].saved.history.size(), 2u);
    EXPECT_TRUE(agent.reopen);

    agent.sessions_store = store::Store(data, 7);
    EXPECT_TRUE(failures(pump()).empty());
    EXPECT_EQ(agent.session.id, id);
    EXPECT_TRUE(agent.parked.empty());
    EXPECT_FALSE(agent.dirty);
    EXPECT_EQ(agent.sessions_store.load(vault, id)->history.size(), 2u);
}

TEST_F(ChatSessions, ANoteAloneIsNotKept) {
    seed(chat("s", "Trip", 1));
    ASSERT_TRUE(*agent.resume_id("s", &vault));
    const std::uint64_t before = agent.session.changes;
    agent.say("Commands: /new, /compact");
    EXPECT_GT(agent.session.changes, before);
    EXPECT_FALSE(agent.dirty);
    pump();
    EXPECT_EQ(agent.sessions_store.load(vault, "s")->items.size(), 2u);
    agent.set_model("other");
    pump();
    EXPECT_EQ(agent.sessions_store.load(vault, "s")->items.size(), 3u);
}

TEST_F(ChatSessions, ResumeTakesASavedOrParkedSessionOrNothing) {
    store::Saved on_disk = chat("s1", "Garden", 2);
    on_disk.model = "m2";
    on_disk.summary = "older";
    const store::Stamp stamp = seed(on_disk);

    struct Case {
        const char* what;
        std::string id;
        bool no_vault;
    };
    const Case nothing[] = {
        {"an empty id", "", false},
        {"no such session", "s9", false},
        {"an id that names no file", "../s1", false},
        {"no vault open", "s1", true},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.what);
        const auto answer = agent.resume_id(c.id, c.no_vault ? nullptr : &vault);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer);
        EXPECT_TRUE(agent.session.id.empty());
    }

    Effects out;
    agent.resume(core, "s1", out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(agent.session.title, "Garden");
    EXPECT_EQ(agent.session.items, on_disk.items);
    EXPECT_EQ(agent.session.marks, (std::vector<Mark>{{0, 0}, {2, 2}}));
    EXPECT_EQ(agent.session.stamp, stamp);
    EXPECT_EQ(agent.session.folder, vault);
    EXPECT_EQ(agent.model, "m2");
    EXPECT_EQ(agent.state().session, "s1");
    EXPECT_FALSE(agent.dirty);

    // The current id: yes, and nothing changes.
    const std::uint64_t changes = agent.session.changes;
    ASSERT_TRUE(*agent.resume_id("s1", &vault));
    EXPECT_EQ(agent.session.changes, changes);

    // A parked session wins over its older file, leaves the parked list and is kept with its own stamp.
    store::Saved newer = chat("s2", "Trip", 3);
    const store::Stamp older_stamp = seed(chat("s2", "Trip", 1));
    agent.parked.push_back(Parked{newer, older_stamp, vault});
    agent.parked.push_back(Parked{chat("s2", "Elsewhere", 1), std::nullopt, Path("/another/vault")});
    agent.parked.push_back(Parked{newer, older_stamp, vault});
    ASSERT_TRUE(*agent.resume_id("s2", &vault));
    EXPECT_EQ(agent.session.items.size(), 6u);
    EXPECT_TRUE(agent.dirty);
    ASSERT_EQ(agent.parked.size(), 1u);
    EXPECT_EQ(agent.parked[0].vault, Path("/another/vault"));
    EXPECT_TRUE(failures(pump()).empty());
    EXPECT_EQ(agent.session.id, "s2");
    EXPECT_EQ(agent.sessions_store.load(vault, "s2")->items.size(), 6u);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"s2", "s1"}));
}

TEST_F(ChatSessions, AResumeThatCannotLeaveChangesNothing) {
    ostrel_test::put_file(Path(top.root().string() + "/file"), "x");
    agent.sessions_store = store::Store(Path(top.root().string() + "/file/data"), 7);
    agent.parked.push_back(Parked{chat("p", "Parked", 1), std::nullopt, vault});
    ASSERT_TRUE(send("Hello"));
    const std::string id = agent.session.id;
    Effects out;
    agent.resume(core, "p", out);
    EXPECT_EQ(agent.session.id, id);
    EXPECT_TRUE(agent.turn);
    ASSERT_EQ(agent.parked.size(), 1u);
    EXPECT_EQ(agent.parked[0].saved.id, "p");
    const auto texts = failures(out);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("The session of the agent could not be kept (")) << texts[0];
}

// A resumed session's summary covers the items up to its own note; what was said after it, notes of the app
// among it, is still to be summarised.
TEST_F(ChatSessions, AResumedSummaryCoversUpToItsOwnNote) {
    const std::string summary_note(
        "The older turns were summarised to make room. The model goes on from the summary; what was said "
        "stays "
        "to be read here.");
    std::string german_note;
    {
        const auto table = ostrel_core::i18n::table();
        for (const auto& row : table)
            if (row.en == summary_note) german_note = std::string(row.de);
    }
    ASSERT_FALSE(german_note.empty());
    const Item q{item::User{"q"}};
    const Item a{item::Text{"a"}};
    struct Case {
        const char* what;
        std::vector<Item> items;
        bool summary;
        std::size_t summarised;
    };
    const Case cases[] = {
        {"no summary", {q, a, Item{item::Note{summary_note}}, q}, false, 0},
        {"a summary and no note", {q, a, q, a}, true, 0},
        {"a command's reply after the summary",
         {q, a, Item{item::Note{summary_note}}, q, a, Item{item::Note{"Commands: /new"}}, q},
         true,
         3},
        {"a failed summary after it",
         {q, Item{item::Note{summary_note}}, q, a,
          Item{item::Note{"The older turns could not be summarised: x"}}},
         true,
         2},
        {"the note in German", {q, a, Item{item::Note{german_note}}, q, Item{item::Note{"Hilfe"}}}, true, 3},
        {"only other notes", {q, Item{item::Note{"m2"}}, q, Item{item::Note{"m3"}}, a}, true, 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store::Saved s = chat("r" + std::to_string(++n), "R", 0);
        s.items = c.items;
        if (c.summary) s.summary = "what was said";
        seed(s);
        ASSERT_TRUE(*agent.resume_id(s.id, &vault));
        EXPECT_EQ(agent.session.summarised, c.summarised);
    }
}

TEST_F(ChatSessions, RenameTheCurrentOrAnotherSession) {
    seed(chat("old", "Old", 1), 1000);
    seed(chat("mid", "Mid", 1), 2000);
    ASSERT_TRUE(send("Newest"));
    agent.end_turn(Phase{});
    Effects out;
    // The current one: trimmed and kept at once.
    agent.rename(core, agent.session.id, "  Week plan \n", out);
    EXPECT_EQ(agent.session.title, "Week plan");
    EXPECT_FALSE(agent.dirty);
    EXPECT_EQ(agent.sessions_store.load(vault, agent.session.id)->title, "Week plan");
    // Another one keeps its place in the list.
    const auto order = listed_ids();
    agent.rename(core, "old", " Older ", out);
    EXPECT_EQ(agent.sessions_store.load(vault, "old")->title, "Older");
    EXPECT_EQ(agent.sessions_store.load(vault, "old")->updated, 1000u);
    EXPECT_EQ(listed_ids(), order);
    // Neither a file nor a parked entry: nothing to do.
    agent.rename(core, "none", "X", out);
    EXPECT_TRUE(failures(out).empty());
    // A folder that cannot be written: the notice, and the title stays.
    {
        ostrel_test::RefusedWrites full;
        agent.rename(core, "mid", "Middle", out);
    }
    const auto texts = failures(out);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("The session of the agent could not be renamed (")) << texts[0];
    EXPECT_EQ(agent.sessions_store.load(vault, "mid")->title, "Mid");
}

// Renaming a parked session moves its file's stamp on; the parked entry follows, so its keep is no copy.
TEST_F(ChatSessions, ARenamedParkedSessionIsKeptWithoutACopy) {
    struct Case {
        const char* what;
        bool changed_elsewhere;
    };
    const Case cases[] = {{"the file as it was parked", false}, {"the file changed by another app", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data.bytes());
        agent.parked.clear();
        const store::Stamp stamp = seed(chat("p", "Trip", 1));
        if (c.changed_elsewhere) {
            store::Saved theirs = chat("p", "Trip", 2);
            ASSERT_TRUE(*store::Store(data, 8).save(vault, theirs, stamp));
        }
        agent.parked.push_back(Parked{chat("p", "Trip", 3), stamp, vault});
        ASSERT_TRUE(agent.rename_id("p", " Journey ", &vault));
        ASSERT_EQ(agent.parked.size(), 1u);
        EXPECT_EQ(agent.parked[0].saved.title, "Journey");
        const auto texts = failures(pump());
        EXPECT_TRUE(agent.parked.empty());
        if (!c.changed_elsewhere) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(listed_ids(), std::vector<std::string>{"p"});
            EXPECT_EQ(agent.sessions_store.load(vault, "p")->items.size(), 6u);
            EXPECT_EQ(agent.sessions_store.load(vault, "p")->title, "Journey");
        } else {
            // A true conflict stays one: the other app's file is kept, this one's turns as a copy.
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(listed_ids().size(), 2u);
            EXPECT_EQ(agent.sessions_store.load(vault, "p")->items.size(), 4u);
        }
    }
}

TEST_F(ChatSessions, DeleteTheCurrentAGoneOrAnUndeletableSession) {
    ASSERT_TRUE(send("Doomed"));
    agent.take_up(turn::Up{turn::Up::Text{"Half"}}, core, now, docs);
    pump();
    const std::string id = agent.session.id;
    ASSERT_EQ(listed_ids(), std::vector<std::string>{id});
    Effects out;
    agent.delete_session(core, id, out);
    EXPECT_FALSE(agent.turn);
    EXPECT_TRUE(agent.session.items.empty());
    EXPECT_TRUE(agent.session.id.empty());
    pump();
    EXPECT_TRUE(listed_ids().empty());  // not written again

    // A file already gone: success, and its parked entries go.
    agent.parked.push_back(Parked{chat("gone", "Gone", 1), std::nullopt, vault});
    agent.parked.push_back(Parked{chat("gone", "Gone", 1), std::nullopt, Path("/another/vault")});
    agent.delete_session(core, "gone", out);
    ASSERT_EQ(agent.parked.size(), 1u);
    EXPECT_EQ(agent.parked[0].vault, Path("/another/vault"));
    EXPECT_TRUE(failures(out).empty());

    // A name the file layer cannot remove: the notice, and everything stays.
    std::filesystem::create_directories(agent.sessions_store.file(vault, "stuck")->bytes() + "/inside");
    agent.parked.push_back(Parked{chat("stuck", "Stuck", 1), std::nullopt, vault});
    agent.delete_session(core, "stuck", out);
    const auto texts = failures(out);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("The session of the agent could not be deleted (")) << texts[0];
    EXPECT_TRUE(texts[0].ends_with("). It stays as it is."));
    EXPECT_EQ(agent.parked.size(), 2u);
}

TEST_F(ChatSessions, ReopeningTakesTheOpenVaultsLatest) {
    struct Case {
        const char* what;
        bool items;
        bool parked_here;
        std::string id;
    };
    const Case cases[] = {
        {"parked only for another vault: the newest file", false, false, "new"},
        {"parked here too: the parked one", false, true, "here"},
        {"a chat with items stays", true, true, "chat"},
    };
    seed(chat("old", "Old", 1), 1000);
    seed(chat("new", "New", 1), 2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent.fresh();
        agent.parked = {Parked{chat("there", "There", 1), std::nullopt, Path("/another/vault")}};
        if (c.parked_here) agent.parked.push_back(Parked{chat("here", "Here", 1), std::nullopt, vault});
        if (c.items) {
            agent.session.id = "chat";
            agent.session.items = {Item{item::Note{"hello"}}};
        }
        agent.reopen = true;
        pump();
        EXPECT_FALSE(agent.reopen);
        EXPECT_EQ(agent.session.id, c.id);
    }
}

TEST_F(ChatSessions, TheSavedFormEndsWhatTheTurnLeftOpen) {
    ASSERT_TRUE(send("Hi"));
    agent.take_up(turn::Up{turn::Up::Text{"So far"}}, core, now, docs);
    agent.session.items.push_back(Item{ToolUse{"edit", Json::object(), std::nullopt}});
    const auto record = agent.saved();
    ASSERT_TRUE(record);
    const auto& use = std::get<ToolUse>(record->items.back());
    ASSERT_TRUE(use.result);
    ASSERT_FALSE(*use.result);
    EXPECT_EQ(use.result->error(), "Not done: the turn ended first.");
    ASSERT_EQ(record->history.size(), 2u);
    // The answer streaming when the session was kept is told to the model as cut off, as a failed turn's.
    EXPECT_EQ(record->history[1].text(), "So far\n\n" + std::string(kCutOff));
    EXPECT_EQ(record->written, 0u);
    EXPECT_FALSE(std::get<ToolUse>(agent.session.items.back()).result);  // the session itself is untouched
}

// The tool results the history holds, in order, as "name: text" ("name! text" for an error).
std::vector<std::string> results_in(const std::vector<llm::Message>& history) {
    std::vector<std::string> out;
    for (const Json& m : Json::parse(llm::write_history(history))) {
        if (m["role"] != "user") continue;
        for (const Json& part : m["content"]) {
            if (part["type"] != "toolresult") continue;
            const bool error = part.value("is_error", false);
            out.push_back(part["name"].get<std::string>() + (error ? "! " : ": ") +
                          part["content"][0]["text"].get<std::string>());
        }
    }
    return out;
}

// The tool uses the items show as answered, in order, in the same form.
std::vector<std::string> results_in(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& item : items) {
        const auto* use = std::get_if<ToolUse>(&item);
        if (use == nullptr || !use->result) continue;
        out.push_back(use->name + (*use->result ? ": " + **use->result : "! " + use->result->error()));
    }
    return out;
}

TEST_F(ChatSessions, ARoundBrokenOffIsKeptWholeInItemsAndHistory) {
    // One reply that reads a note and then edits it: the edit waits for the user.
    const auto call = [](int index, const char* id, const char* name, const Json& args) {
        return Json{{"index", index},
                    {"id", id},
                    {"type", "function"},
                    {"function", {{"name", name}, {"arguments", args.dump()}}}};
    };
    server.plan(agent_test::sse_reply(
        {agent_test::chat_event({{"content", "Let me look."}}),
         agent_test::chat_event({{"tool_calls", Json::array({call(0, "c1", "read", {{"path", "a.md"}})})}}),
         agent_test::chat_event(
             {{"tool_calls",
               Json::array({call(1, "c2", "edit", {{"path", "a.md"}, {"old", "line two"}, {"new", "2"}})})}}),
         agent_test::chat_event(Json::object(), "tool_calls"), "[DONE]"}));
    ASSERT_TRUE(send("Fix a.md"));
    ASSERT_TRUE(pump_until([&] { return agent.session.asking.has_value(); }));

    // Kept while the edit is asked about: the edit is not done, in the items and for the model alike.
    auto record = agent.saved();
    ASSERT_TRUE(record);
    EXPECT_EQ(results_in(record->history), results_in(record->items));
    ASSERT_EQ(results_in(record->history).size(), 2u);
    EXPECT_EQ(results_in(record->history)[1], "edit! Not done: the turn ended first.");

    // Allowed, and kept before the round's end reaches the agent, as when the program dies right then.
    Effects out;
    agent.decide(core, 1, docs, out);
    ASSERT_FALSE(agent.session.asking);
    ASSERT_TRUE(server.wait_requests(2));  // the worker goes on to its next round, which stalls
    ASSERT_TRUE(agent.persist());
    record = agent.sessions_store.load(vault, agent.session.id);
    ASSERT_TRUE(record);
    const std::vector<std::string> shown = results_in(record->items);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1], "edit! Not done: the turn ended first.");
    EXPECT_EQ(results_in(record->history), shown);
    std::vector<std::string> roles;
    for (const llm::Message& m : record->history) roles.push_back(m.role());
    EXPECT_EQ(roles, (std::vector<std::string>{"user", "assistant", "user"}));

    // Stopped there, the next message tells the model what was done, after the model's own calls.
    agent.stop();
    EXPECT_EQ(results_in(agent.session.history), shown);
    server.plan(agent_test::streamed_answer("Done."));
    ASSERT_TRUE(send("Thanks"));
    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    const auto asked = server.log();
    const Json body = Json::parse(asked.back().body);
    std::vector<std::string> sent_roles;
    for (const Json& m : body["messages"]) sent_roles.push_back(m["role"]);
    EXPECT_EQ(sent_roles, (std::vector<std::string>{"system", "user", "assistant", "tool", "tool", "user"}));
}

TEST_F(ChatSessions, TheNoticeInItsOrder) {
    struct Case {
        const char* what;
        const char* base_url;
        bool reading;
        bool silent;
        std::optional<std::string> notice;
    };
    const Case cases[] = {
        {"blanks for a base URL", "  ", true, true,
         "The agent is not set up: give it an endpoint in the settings."},
        {"the key being read", "http://h/v1", true, true,
         "The agent is getting ready: its key is read from the password store."},
        {"the endpoint silent", "http://h/v1", false, true,
         "The agent is not available: its endpoint does not answer. It is looked for again every few "
         "seconds.\n"
         "HttpError: refused"},
        {"ready", "http://h/v1", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent other;
        other.configure(
            config::Endpoint{config::Kind::OpenAi, c.base_url, "m", std::nullopt, config::Effort::Default},
            ostrel_core::secrets::Secret());
        if (c.reading) other.key_reader = http::channel<KeyLoaded>().second;
        if (c.silent) other.reach = Silent{"HttpError: refused"};
        EXPECT_EQ(other.notice(), c.notice);
        other.refresh();
        EXPECT_EQ(other.state().notice, c.notice);
    }
}

// Two running apps on one sessions folder: each goes on with what it holds, and neither overwrites the other.
TEST_F(ChatSessions, TwoAppsResumeRenameAndDeleteOnOneFolder) {
    Agent other;
    other.sessions_store = store::Store(data, 8);
    seed(chat("a", "Alpha", 1), 1000);
    seed(chat("b", "Beta", 1), 2000);
    ASSERT_TRUE(*agent.resume_id("a", &vault));
    ASSERT_TRUE(*other.resume_id("a", &vault));

    // This app renames the session both hold; the other one's next keep becomes a copy with the notice.
    ASSERT_TRUE(agent.rename_id("a", "Alpha plan", &vault));
    other.set_model("m2");
    ASSERT_TRUE(other.keep_all());
    ASSERT_EQ(other.notices.size(), 1u);
    EXPECT_EQ(other.session.title, "Alpha (copy)");
    EXPECT_EQ(agent.sessions_store.load(vault, "a")->title, "Alpha plan");

    // The other app renames and deletes; this app's list follows once the picker opens again.
    pump();
    ASSERT_EQ(agent.sessions().size(), 3u);
    ASSERT_TRUE(other.rename_id("b", "Beta two", &vault));
    ASSERT_TRUE(other.delete_id("a", &vault));
    pump();
    pump();  // the picker was closed
    std::vector<std::string> titles;
    for (const auto& s : agent.sessions()) titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha (copy)", "Beta two"}));
    // A resume of what the other app deleted finds nothing; this app's own session, deleted under it, is
    // kept as a copy at its next change.
    EXPECT_FALSE(*other.resume_id("a", &vault));
    agent.set_model("m3");
    const auto texts = failures(pump());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(agent.session.title, "Alpha plan (copy)");
    EXPECT_EQ(agent.sessions_store.list(vault).size(), 3u);
}

TEST_F(ChatSessions, ThePickerOpenForAHundredFramesListsTheFolderOnce) {
    seed(chat("a", "Alpha", 1), 1000);
    pump();
    CountedListings counted;
    for (int frame = 0; frame < 100; ++frame) {
        ASSERT_EQ(agent.sessions().size(), 1u);
        ASSERT_EQ(agent.sessions().size(), 1u);  // the picker asks more than once a frame
        pump();
    }
    EXPECT_EQ(CountedListings::count(), 1);
    // Closed (a pump without a frame that asked), then open again: read again.
    pump();
    EXPECT_EQ(agent.sessions().size(), 1u);
    EXPECT_EQ(CountedListings::count(), 2);
    // This agent's rename, delete or save reads it again at the next frame.
    ASSERT_TRUE(agent.rename_id("a", "Alpha two", &vault));
    EXPECT_EQ(agent.sessions().at(0).title, "Alpha two");
    ASSERT_TRUE(agent.delete_id("a", &vault));
    EXPECT_TRUE(agent.sessions().empty());
    EXPECT_EQ(CountedListings::count(), 4);
    // No vault open: nothing, and nothing read.
    agent.listing_pumped(nullptr);
    EXPECT_TRUE(agent.sessions().empty());
    EXPECT_EQ(CountedListings::count(), 4);
}

}  // namespace sessions_test

namespace sessions_test {

// The views read the agent only through its record: the same situations their tests set up by hand, here
// reached by driving the real agent, one step after the other.
TEST_F(ChatSessions, TheViewsRecordOfTheRealAgent) {
    namespace A = ostrel_core::agent;
    using Kinds = std::vector<std::pair<A::Item::Kind, A::Item::Tool>>;
    auto kinds = [](const A::State& s) {
        Kinds out;
        for (const A::Item& i : s.items) out.emplace_back(i.kind, i.tool);
        return out;
    };
    auto up = [this](turn::Up::What what) { agent.take_up(turn::Up{std::move(what)}, core, now, docs); };
    struct Step {
        const char* what;
        std::function<void()> drive;
        std::function<void(const A::State&)> check;
        bool conversation = true;
    };
    std::uint64_t changes = agent.state().changes;
    const Step steps[] = {
        {"the key being read",
         [&] {
             agent.key_state = KeyReading{};
             agent.key_reader = http::channel<KeyLoaded>().second;
             agent.refresh();
         },
         [&](const A::State& s) {
             EXPECT_EQ(s.key, A::KeyState::Reading);
             EXPECT_EQ(s.notice, "The agent is getting ready: its key is read from the password store.");
             EXPECT_EQ(s.endpoint.model, "m");
         },
         false},
        {"the key store failed",
         [&] {
             agent.key_reader.reset();
             agent.key_state = KeyFailed{"no D-Bus"};
             agent.refresh();
         },
         [&](const A::State& s) {
             EXPECT_EQ(s.key, A::KeyState::Failed);
             EXPECT_EQ(s.key_error, "no D-Bus");
             EXPECT_FALSE(s.notice);
         },
         false},
        {"the key in the settings file",
         [&] {
             agent.key_state = KeyKnown{true, true};
             agent.refresh();
         },
         [&](const A::State& s) { EXPECT_EQ(s.key, A::KeyState::InSettings); }, false},
        {"a message sent and one waiting",
         [&] {
             ASSERT_TRUE(send("one"));
             ASSERT_TRUE(send("two"));
         },
         [&](const A::State& s) {
             EXPECT_EQ(kinds(s), (Kinds{{A::Item::Kind::User, A::Item::Tool::Done}}));
             EXPECT_EQ(s.session, agent.session.id);
             EXPECT_FALSE(s.session.empty());
             EXPECT_TRUE(s.busy);
             EXPECT_EQ(s.waiting, std::vector<std::string>{"two"});
         }},
        {"thinking, a read answered and a tool this version cannot use",
         [&] {
             up(turn::Up::Thinking{"hm"});
             up(turn::Up::Call{"read", Json{{"path", "a.md"}}});
             up(turn::Up::Call{"edit", Json::object()});
             agent.refresh();  // as the pump does after what it took in
         },
         [&](const A::State& s) {
             EXPECT_EQ(kinds(s), (Kinds{{A::Item::Kind::User, A::Item::Tool::Done},
                                        {A::Item::Kind::Thinking, A::Item::Tool::Done},
                                        {A::Item::Kind::Tool, A::Item::Tool::Done},
                                        {A::Item::Kind::Tool, A::Item::Tool::Failed}}));
         }},
        {"the endpoint busy, then a round's usage",
         [&] {
             up(turn::Up::Busy{2500ms});
             agent.refresh();
             EXPECT_EQ(agent.state().status, "The endpoint is busy: asking again in 2 s.");
             up(turn::Up::Text{"Half"});
             up(turn::Up::Round{turn::Usage{900, 100, 1000}, {}});
             agent.refresh();
         },
         [&](const A::State& s) {
             EXPECT_EQ(s.status, "");
             EXPECT_EQ(s.used, 1000u);
             EXPECT_EQ(s.items.back().kind, A::Item::Kind::Text);
             EXPECT_EQ(s.items.back().text, "Half");
         }},
        {"stopped", [&] { agent.stop(); },
         [&](const A::State& s) {
             EXPECT_EQ(s.end.is, A::End::Is::Stopped);
             EXPECT_FALSE(s.busy);
             EXPECT_TRUE(s.waiting.empty());
         }},
        {"a model chosen and a note",
         [&] {
             agent.set_model("m2");
             agent.say("The model is now m2.");
         },
         [&](const A::State& s) {
             EXPECT_EQ(s.chosen_model, "m2");
             EXPECT_EQ(s.model(), "m2");
             EXPECT_EQ(s.items.back().kind, A::Item::Kind::Note);
         }},
        {"kinds always allowed, a question and a script's question",
         [&] {
             agent.allowed.always = {allow::Change::Edit, allow::Change::Git};
             agent.session.asking = A::Asking{"Edit a.md", "- a\n+ b", {allow::Change::Edit}, 2};
             agent.session.question = A::ScriptQuestion{"Which?", {"red", "green"}, false, ""};
             agent.refresh();
         },
         [&](const A::State& s) {
             EXPECT_EQ(s.always, (std::vector<A::Change>{A::Change::Edit, A::Change::Git}));
             ASSERT_TRUE(s.asking);
             EXPECT_TRUE(s.asking->offers(2));
             EXPECT_FALSE(s.asking->offers(3));
             ASSERT_TRUE(s.question);
             EXPECT_EQ(s.question->options, (std::vector<std::string>{"red", "green"}));
         }},
        {"a failed turn from a silent endpoint",
         [&] {
             agent.session.asking.reset();
             agent.session.question.reset();
             ASSERT_TRUE(send("three"));
             up(turn::Up::Failed{provider::Failure{"HttpError: refused", true, false}});
             agent.refresh();
         },
         [&](const A::State& s) {
             EXPECT_EQ(s.end.is, A::End::Is::Error);
             EXPECT_EQ(s.end.error, "HttpError: refused");
             ASSERT_TRUE(s.notice);
             EXPECT_TRUE(s.notice->ends_with("\nHttpError: refused"));
             EXPECT_FALSE(s.asking);
         }},
        {"a new session",
         [&] {
             Effects out;
             ASSERT_TRUE(agent.new_session(out));
         },
         [&](const A::State& s) {
             EXPECT_TRUE(s.items.empty());
             EXPECT_EQ(s.session, "");
             EXPECT_FALSE(s.chosen_model);
             EXPECT_EQ(s.end.is, A::End::Is::Other);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.drive();
        const A::State& s = agent.state();
        step.check(s);
        // A step that changed the conversation is news to the chat page.
        if (step.conversation) {
            EXPECT_GT(s.changes, changes);
        }
        changes = s.changes;
    }
}

}  // namespace sessions_test
