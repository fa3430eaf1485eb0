// The agent's sessions end to end: the program reopens the vault's newest kept session in the agent tab, the
// sessions picker lists them newest first with the current one marked, taking one resumes it, and its
// delete row removes the file and comes back without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_agent/store/store.hpp"

namespace agent_sessions_test {

using ostrel_agent::store::Saved;
using ostrel_agent::store::Store;
using ostrel_core::paths::Path;

Saved kept(std::string id, std::string title, std::uint64_t updated, std::string question,
           std::string answer) {
    Saved s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.updated = updated;
    s.marks = {{0, 0}};
    s.history = {ostrel_agent::llm::Message::user_text(question)};
    s.items = {ostrel_agent::item::User{std::move(question)}, ostrel_agent::item::Text{std::move(answer)}};
    return s;
}

void open_sessions(e2e::PtyApp& app) {
    ASSERT_TRUE(e2e::palette_command(app, "Agent: Sessions", "Agent: Sessions", "Go on with a session"));
}

TEST(AgentSessions, ReopenedResumedAndDeletedThroughThePicker) {
    e2e::TempVault v("sessions", "garden");
    v.write("alpha.md", "# Alpha\n");
    const Path vault(std::filesystem::canonical(v.vault).string());
    const Store store(Path((v.home() / ".local" / "share" / "Quondel").string()), 1);
    for (Saved s :
         {kept("20260101-100000-1", "Garden beds", 1000, "Where do the tomatoes go?", "In the north bed."),
          kept("20260102-100000-1", "Reading list", 2000, "Which books?", "Start with Walden.")}) {
        auto saved = store.save(vault, s, std::nullopt);
        ASSERT_TRUE(saved && *saved);
    }
    auto launch = v.launch();
    launch.cols = 110;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    // The newest session is taken up again for the empty chat.
    ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "Start with Walden."));

    open_sessions(*app);
    ASSERT_TRUE(app->wait_text("Delete this session: Garden beds")) << app->screen().text();
    const std::string listed = app->screen().text();
    EXPECT_LT(listed.find("Reading list"), listed.find("Garden beds")) << listed;
    EXPECT_NE(listed.find("current"), std::string::npos) << listed;
    app->type("Garden");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Reading list"); }))
        << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("In the north bed.")) << app->screen().text() << app->err_text();
    EXPECT_FALSE(app->screen().shows("Start with Walden.")) << app->screen().text();

    open_sessions(*app);
    // A row that deletes is taken by a run of keys begun once its picker was on screen.
    e2e::keep_still(*app);
    app->type("Delete this session: Reading");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Garden beds"); }))
        << app->screen().text();
    app->type("\r");
    // Its file is gone, and the picker, opened again, lists the other one alone.
    ASSERT_TRUE(e2e::becomes([&] { return !store.load(vault, "20260102-100000-1"); }))
        << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Delete this session"); }))
        << app->screen().text();
    open_sessions(*app);
    ASSERT_TRUE(app->wait_text("Delete this session: Garden beds")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Reading list")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Delete this session"); }))
        << app->screen().text();
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

}  // namespace agent_sessions_test

namespace agent_sessions_test {

// A row that deletes comes back, after its session is gone, on no row at its place: the second Enter of one
// quick run of keys deletes nothing more and says what the first did, and so does an Enter typed alone
// later. ↓ chooses the row now at that place, and Enter then deletes that session.
TEST(AgentSessions, OneRunOfKeysDeletesOneSession) {
    e2e::TempVault v("sessions-twice", "garden");
    v.write("alpha.md", "# Alpha\n");
    const Path vault(std::filesystem::canonical(v.vault).string());
    const Store store(Path((v.home() / ".local" / "share" / "Quondel").string()), 1);
    const char* ids[] = {"20260101-100000-1", "20260102-100000-1", "20260103-100000-1"};
    for (Saved s : {kept(ids[0], "Garden beds", 1000, "Where do the tomatoes go?", "In the north bed."),
                    kept(ids[1], "Reading list", 2000, "Which books?", "Start with Walden."),
                    kept(ids[2], "Pond plants", 3000, "Which lilies?", "The hardy ones.")}) {
        auto saved = store.save(vault, s, std::nullopt);
        ASSERT_TRUE(saved && *saved);
    }
    e2e::Launch launch = v.launch();
    launch.cols = 110;
    launch.env.emplace_back("QUONDEL_FAULTS", "keyclock");
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    open_sessions(*app);
    app->type("Delete this session");
    app->settle();
    app->type(std::string(e2e::later) + "\r\r");
    const auto left = [&] {
        int n = 0;
        for (const char* id : ids) n += store.load(vault, id) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(e2e::becomes([&] { return left() < 3; })) << app->screen().text();
    EXPECT_TRUE(app->wait_text("The row's item was removed: ↑ or ↓ chooses a row.")) << app->screen().text();
    app->type(std::string(e2e::later));
    app->settle();
    EXPECT_EQ(left(), 2) << app->screen().text();
    app->type(std::string(e2e::later) + "\r" + std::string(e2e::later));
    app->settle();
    EXPECT_EQ(left(), 2) << app->screen().text();
    app->type(std::string(e2e::later) + "\x1b[B" + std::string(e2e::later));
    app->settle();
    app->type(std::string(e2e::later) + "\r");
    EXPECT_TRUE(e2e::becomes([&] { return left() == 1; })) << app->screen().text();
}

// The picker whose delete row was taken comes back on no row, at its place, where another session's row now
// stands: an Enter of the same run of keys takes no row there (it would resume that session), and says what
// the first Enter did; so does one typed alone later. ↑ chooses the row before it, and Enter then takes it.
TEST(AgentSessions, ThePickerBackAfterADeleteTakesNoRowFromTheSameRun) {
    e2e::TempVault v("sessions-back", "garden");
    v.write("alpha.md", "# Alpha\n");
    const Path vault(std::filesystem::canonical(v.vault).string());
    const Store store(Path((v.home() / ".local" / "share" / "Quondel").string()), 1);
    for (Saved s :
         {kept("20260101-100000-1", "Garden beds", 1000, "Where do the tomatoes go?", "In the north bed."),
          kept("20260102-100000-1", "Reading list", 2000, "Which books?", "Start with Walden.")}) {
        auto saved = store.save(vault, s, std::nullopt);
        ASSERT_TRUE(saved && *saved);
    }
    e2e::Launch launch = v.launch();
    launch.cols = 110;
    launch.env.emplace_back("QUONDEL_FAULTS", "keyclock");
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    open_sessions(*app);
    ASSERT_TRUE(app->wait_text("Delete this session: Reading list")) << app->screen().text();
    // Ctrl-n: from "Reading list" (the newest) to its delete row.
    app->type(std::string(e2e::later) + "\x0e\r\r");
    ASSERT_TRUE(e2e::becomes([&] { return !store.load(vault, "20260102-100000-1"); }))
        << app->screen().text();
    EXPECT_TRUE(app->wait_text("↑ or ↓ chooses a row")) << app->screen().text();
    app->type(std::string(e2e::later));
    app->settle();
    // The picker is there still, on no row: nothing resumed the other session.
    EXPECT_TRUE(app->screen().shows("Delete this session: Garden beds")) << app->screen().text();
    app->type(std::string(e2e::later) + "\r" + std::string(e2e::later));
    app->settle();
    EXPECT_TRUE(app->screen().shows("Delete this session: Garden beds")) << app->screen().text();
    // ↑: the row before the removed one's place, the other session's own.
    app->type(std::string(e2e::later) + "\x1b[A" + std::string(e2e::later));
    app->settle();
    app->type(std::string(e2e::later) + "\r");
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Delete this session"); }))
        << app->screen().text();
    EXPECT_TRUE(store.load(vault, "20260101-100000-1")) << app->screen().text();
}

}  // namespace agent_sessions_test
