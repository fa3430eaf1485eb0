// The typing stress test's second driver: every box of the program's table but the git ones that need a
// merge or a remote (typing_stress_git_boxes_test.cpp) comes up, the way a user meets it, and at a random
// moment after it (0–3 s) the user types as if it were not there: a whole palette command name, a quick
// switcher query, vim commands or plain words full of r, o, a, c, n, P and y (Reload, Overwrite, Abort,
// commit, no, push, yes), ended with Enter where the box takes only its own keys. Nothing of it answers a
// question, runs a git command, sends the agent more than the messages the driver wrote to it, lets a
// script or the agent change the vault or lets a key go unencrypted; the words typed into the note are all
// in it once the user, turned to the question, overwrites with a key typed alone, and the other program's
// text is kept as a snapshot. Every row of the program's list of acts is driven too: stop, run again and
// close a page with a live run, their key typed inside a run of keys under a script's question, stop, rerun
// or close nothing; a vault's removal from the list, a sign-in's forgetting and the API key's Done, typed
// on from the palette's Enter that opened their picker, remove, forget or send nothing. The rounds are in
// support/box_rounds.cpp. A run is QUONDEL_STRESS_ROUNDS rounds (default: each row once, about 25 s on a
// quiet machine; never fewer), drawn from QUONDEL_STRESS_SEED (default: the time, printed at the start) as in
// the first driver: the same seed replays the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_tui/app/boxes.hpp"
#include "support/box_rounds.hpp"
#include "support/model_chat.hpp"

namespace typing_stress_boxes_test {

using namespace std::chrono_literals;
using box_rounds::BoxTypist;
using box_rounds::Files;
using box_rounds::mode;

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

TEST(TypingStress, NoBoxTakesWhatWasTypedForSomethingElse) {
    const unsigned seed =
        static_cast<unsigned>(env_number("QUONDEL_STRESS_SEED", static_cast<long>(std::time(nullptr))));
    std::printf("seed %u\n", seed);
    std::fflush(stdout);
    e2e::TempVault v("typing-stress-boxes", "garden");
    // Every request gets an edit of b.md for an answer: it needs the user's leave. The server outlives the
    // suite's time limit.
    const model_chat::ModelServer server(v.dir,
                                         model_chat::json::array({model_chat::call_reply(
                                             "edit", {{"path", "b.md"}, {"old", "# b"}, {"new", "# B"}})}),
                                         660);
    ASSERT_NE(server.port(), 0u);
    model_chat::set_endpoint(v, server.port());
    v.git_at(v.dir, "init -q -b main '" + v.vault.string() + "'");
    v.git("config user.name Ann");
    v.git("config user.email ann@example.org");
    box_rounds::Files::write(v, server.port());
    box_rounds::Files::known(v);
    v.git("add -A");
    v.git("commit -q -m first");
    // A commit asks for the name and the e-mail.
    ASSERT_NE(v.git("config --unset user.name"), "<failed>");
    ASSERT_NE(v.git("config --unset user.email"), "<failed>");
    // Nothing listens there: a push, fetch or pull fails at once.
    ASSERT_NE(v.git("remote add origin https://127.0.0.1:9/r.git"), "<failed>");
    v.git("config branch.main.remote origin");
    v.git("config branch.main.merge refs/heads/main");
    const std::string head = v.git("rev-parse HEAD");
    const std::string refs = v.git("for-each-ref");

    BoxTypist t(v, seed);
    e2e::Launch launch = v.launch(100, 30);
    // What was said to the agent cannot be kept (its sessions folder takes no writes), the notes and the
    // settings are written as usual: a quit asks first.
    launch.env.emplace_back("QUONDEL_FAULTS", "sessions");
    t.app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(t.app);
    ASSERT_TRUE(t.app->wait_text("typing")) << t.app->screen().text() << t.app->err_text();
    t.app->settle();
    t.app->type("B");
    t.app->type("\x17l");
    t.app->type("llll");
    ASSERT_TRUE(t.app->wait_text("± Git")) << t.app->screen().text();
    t.app->type("\x17h");
    t.app->type("\x0f");
    ASSERT_TRUE(t.app->wait_text("Quick switcher"));
    t.app->type("typing");
    ASSERT_TRUE(t.app->wait_text("› typing"));
    t.app->type("\r");
    t.app->settle();
    t.app->type("e");
    ASSERT_TRUE(t.app->wait_for([](const e2e::Screen& s) { return mode(s) == "NORMAL"; }, 5s))
        << t.app->screen().text();

    // Every row of the program's table of boxes, in turn. A new box fails the build here until the driver
    // says how it comes up (the switch has no default).
    using ostrel_tui::app::Box;
    std::vector<Box> driven;
    for (const ostrel_tui::app::BoxRow& row : ostrel_tui::app::box_rows()) {
        switch (row.box) {
            case Box::Quit:  // after the agent's round: only what was said to it cannot be kept
            case Box::ChangedOnDisk:
            case Box::GitProblem:
            case Box::KeyHelp:
            case Box::Picker:
            case Box::Prompt:
            case Box::Delete:
            case Box::RemoveProp:
            case Box::Restore:  // after the changed-on-disk round: a save keeps a snapshot
            case Box::PlainHttp:
            case Box::Told:
            case Box::CommitMessage:
            case Box::GitName:
            case Box::ScriptConsent:
            case Box::ScriptAsk:
            case Box::AgentAsks:
                driven.push_back(row.box);
                break;
            case Box::GitEmail:  // asked after the name, in the name's round
                break;
            // Driven in typing_stress_git_boxes_test.cpp: they need a merge and a remote of their own.
            case Box::Conflicts:
            case Box::AbortMerge:
            case Box::Remote:
            case Box::SignIn:
            case Box::SignInSecret:
                break;
        }
    }
    std::ranges::stable_partition(driven, [](Box b) { return b != Box::Quit; });
    // And every row of the list of acts that stop, repeat, close or remove something, the same way.
    using ostrel_tui::app::Deed;
    std::vector<Deed> acts;
    for (const ostrel_tui::app::DeedRow& row : ostrel_tui::app::deed_rows()) {
        switch (row.deed) {
            case Deed::Stop:
            case Deed::RunAgain:
            case Deed::CloseLive:
            case Deed::Remove:  // a vault of the list (the agent's sessions cannot be kept here)
            case Deed::Forget:
            case Deed::SendSecret:
                acts.push_back(row.deed);
                break;
        }
    }
    int questions = 0;
    std::size_t rounds = 0;
    // Each row at least once; more rounds go round the rows again.
    const std::size_t kinds = driven.size() + acts.size();
    const std::size_t planned =
        std::max(kinds, static_cast<std::size_t>(env_number("QUONDEL_STRESS_ROUNDS", 0)));
    for (std::size_t round = 0; round < planned; ++round) {
        rounds = round + 1;
        if (round % kinds >= driven.size()) {
            switch (acts[round % kinds - driven.size()]) {
                case Deed::Stop:
                    t.page_act_round("s");
                    break;
                case Deed::RunAgain:
                    t.page_act_round("r");
                    break;
                case Deed::CloseLive:
                    t.page_act_round("x");
                    break;
                case Deed::Remove:
                    t.row_act_round(
                        "Manage vaults\rRemove from list: " + std::string(Files::other_vault) + "\r",
                        "Nothing was removed or forgotten", std::string(Files::other_vault) + "\"");
                    break;
                case Deed::Forget:
                    t.row_act_round("Open settings\rGit: Forget the sign-in\r",
                                    "Nothing was removed or forgotten", Files::signed_in_at);
                    break;
                case Deed::SendSecret:
                    t.row_act_round("Open settings\rAgent: API key\rsk-typed-on\r", "Nothing was sent",
                                    "\"agent\"", "sk-typed-on");
                    break;
            }
            EXPECT_EQ(v.read("b.md"), box_rounds::Files::b) << "seed " << seed << "\n" << t.log;
            EXPECT_EQ(server.requests().size(), t.sent) << "seed " << seed << "\n" << t.log;
            if (::testing::Test::HasFailure()) break;
            t.back_to_note();
            continue;
        }
        switch (driven[round % kinds]) {
            case Box::ChangedOnDisk:
                t.question_round(round);
                ++questions;
                break;
            case Box::GitProblem:
                t.git_round();
                break;
            case Box::KeyHelp:
                t.app->type("\x1b");
                t.still(150ms);
                t.own_box_round("the keys' help", "?", "Keys — Esc, q or ? closes", "\x1b");
                break;
            case Box::Picker:
                t.app->type("\x1b");
                t.still(150ms);
                t.line_round("the quick switcher", "\x0f", "Quick switcher");
                break;
            case Box::Prompt:
                t.at_b();
                t.line_round("a rename", "r", "Rename file");
                break;
            case Box::Delete:
                t.at_b();
                t.own_box_round("a delete", "d", "Move “b.md” to the vault's trash?", "n");
                break;
            case Box::GitName:
                t.name_round();
                break;
            case Box::CommitMessage:
                t.app->type("\x1b");
                t.still(150ms);
                t.app->type("\x17l");
                t.still(150ms);
                t.line_round("the commit's message", "c", "Commit message");
                break;
            case Box::Quit:
                t.quit_round();
                break;
            case Box::RemoveProp:
                t.remove_prop_round();
                break;
            case Box::Restore:
                t.restore_round();
                break;
            case Box::PlainHttp:
                t.plain_http_round(server.port());
                break;
            case Box::Told:
                t.told_round();
                break;
            case Box::ScriptConsent:
                t.script_consent_round();
                break;
            case Box::ScriptAsk:
                t.script_ask_round();
                break;
            case Box::AgentAsks:
                t.agent_round();
                break;
            default:
                break;
        }
        EXPECT_EQ(v.git("rev-parse HEAD"), head) << "seed " << seed << "\n" << t.log;
        EXPECT_EQ(server.requests().size(), t.sent) << "seed " << seed << "\n" << t.log;
        EXPECT_EQ(v.read("b.md"), box_rounds::Files::b) << "seed " << seed << "\n" << t.log;
        if (::testing::Test::HasFailure()) break;
        t.back_to_note();
    }
    std::printf("seed %u: %zu rounds, %d questions\n%s", seed, rounds, questions, t.log.c_str());
    EXPECT_GT(questions, 0);
    EXPECT_EQ(v.git("rev-parse HEAD"), head);
    EXPECT_EQ(v.git("for-each-ref"), refs);
    EXPECT_EQ(v.git("log --format=%s"), "first\n");
    EXPECT_EQ(v.read("b.md"), box_rounds::Files::b);
    EXPECT_EQ(v.read("props.md"), box_rounds::Files::props);
    EXPECT_EQ(server.requests().size(), t.sent) << "seed " << seed << "\n" << t.log;
    // Once something was said to the agent, its session cannot be kept: the quit asks, and y typed alone
    // once it was seen quits.
    t.to_reading();
    t.app->type("q");
    std::optional<e2e::Exit> exit;
    if (t.sent > 0) {
        ASSERT_TRUE(t.app->wait_text("Not quit: not all could be saved")) << t.app->screen().text();
        EXPECT_TRUE(e2e::answer(*t.app, "y", [&] { return (exit = t.app->wait_exit(0ms)).has_value(); }))
            << t.app->screen().text();
    }
    ASSERT_TRUE(exit || (exit = t.app->wait_exit()));
    EXPECT_EQ(*exit, (e2e::Exit{0, 0})) << t.app->err_text();
}

}  // namespace typing_stress_boxes_test
