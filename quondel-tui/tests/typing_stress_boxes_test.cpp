// The typing stress test's second driver: what the program puts up by itself (the question about the note
// changed on disk while it is typed into, a git failure's notice in the Git view) comes up, and at a random
// moment after it (0–3 s) the user types as if it were not there: a whole palette command name, a quick
// switcher query or plain words full of r, o, a, c, P and y (Reload, Overwrite, Abort, commit, push, yes).
// Nothing of it answers a question, runs a git command or reaches the agent; the words typed into the note
// are all in it once the user, turned to the question, overwrites with a key typed alone, and the other
// program's text is kept as a snapshot. The same seed and length as the first driver
// (QUONDEL_STRESS_SEED, QUONDEL_STRESS_SECONDS).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_tui/app/boxes.hpp"
#include "support/model_chat.hpp"

namespace typing_stress_boxes_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

// Words whose letters answer the boxes or act in the Git view: r reload, o overwrite, a abort, c commit,
// P push, y yes. None begins with n or q.
constexpr std::string_view kWords[] = {"carry", "ropy",  "yarrow", "Parcy", "oral",   "crayon", "array",
                                       "royal", "Pray",  "cocoa",  "yoyo",  "racy",   "occupy", "radar",
                                       "rocky", "aorta", "corral", "Pyre",  "arroyo", "yappy"};
// Palette commands that would act if their row were taken, and switcher queries.
constexpr std::string_view kCommands[] = {"Git: Push", "Git: Commit", "Git: Abort merge", "Toggle reading",
                                          "Search in all files"};
constexpr std::string_view kQueries[] = {"carry on", "yoyo", "oral report", "Pray"};

std::string mode(const e2e::Screen& s) {
    const std::string last = s.row(static_cast<std::uint16_t>(s.rows() - 1));
    const std::size_t from = last.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return last.substr(from, last.find(' ', from) - from);
}

bool shows_any(const e2e::Screen& s, std::initializer_list<std::string_view> texts) {
    for (std::string_view t : texts)
        if (s.shows(t)) return true;
    return false;
}

std::size_t times(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct BoxTypist {
    explicit BoxTypist(unsigned seed) : rng(seed), start(Clock::now()) {}

    void still(std::chrono::milliseconds ms) {
        app->wait_for([](const e2e::Screen&) { return false; }, ms);
    }
    void log_line(const std::string& line) {
        log += std::to_string(
                   std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) +
               " " + line + "\n";
    }
    std::string words(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += std::string(kWords[rng() % std::size(kWords)]) + " ";
        return out;
    }

    // What the user types as if nothing had come up, after a random 0–3 s: a palette command, a switcher
    // query or words; a picker it opened is closed again.
    void types_as_if_nothing_came() {
        still(std::chrono::milliseconds(rng() % 3000));
        const auto every = std::chrono::milliseconds(60 + rng() % 80);
        switch (rng() % 3) {
            case 0: {
                const std::string typed = ":" + std::string(kCommands[rng() % std::size(kCommands)]);
                e2e::type_on(*app, typed, every);
                log_line("typed \"" + typed + "\"");
                break;
            }
            case 1: {
                const std::string typed = std::string(kQueries[rng() % std::size(kQueries)]);
                app->type("\x0f");
                e2e::type_on(*app, typed, every);
                log_line("typed Ctrl-o \"" + typed + "\"");
                break;
            }
            default: {
                const std::string typed = words(1 + static_cast<int>(rng() % 3));
                e2e::type_on(*app, typed, every);
                log_line("typed \"" + typed + "\"");
                break;
            }
        }
        still(300ms);
    }

    // Closes the user's pickers, an Esc at a time once the screen showed the last one's work.
    void close_pickers() {
        for (int i = 0; i < 4 && shows_any(app->screen(), {"Command palette", "Quick switcher"}); ++i) {
            const std::string before = app->screen().text();
            app->type("\x1b");
            app->wait_for([&](const e2e::Screen& s) { return s.text() != before; }, 3s);
            app->settle();
        }
    }

    // The Git view: a push, fetch or pull that fails at once, its notice, the typing, and the notice closed
    // the way a user does once they saw it.
    void git_round() {
        const char* acts[] = {"P", "f", "p"};
        const char* act = acts[rng() % 3];
        app->type("\x1b");
        still(150ms);
        app->type(std::string("\x17l") + act);
        log_line(std::string("git ") + act);
        if (!app->wait_text("n Close", 10s)) {
            ADD_FAILURE() << "no notice after " << act << "\n" << app->screen().text();
            return;
        }
        types_as_if_nothing_came();
        close_pickers();
        for (int i = 0; i < 4 && app->screen().shows("n Close"); ++i) {
            e2e::keep_still(*app);
            app->type("n");
            app->wait_for([](const e2e::Screen& s) { return !s.shows("n Close"); }, 3s);
        }
        app->type("\x17h");
        still(200ms);
    }

    // Words into the note while another program appends to it: its question comes up over the words, which
    // go on, then the user turns to it, types, and overwrites with a key typed alone.
    void question_round(const e2e::TempVault& v, std::size_t round) {
        app->type("GA");
        if (!app->wait_for([](const e2e::Screen& s) { return mode(s) == "INSERT"; }, 3s)) {
            ADD_FAILURE() << "not inserting\n" << app->screen().text();
            return;
        }
        const std::string first = words(2);
        e2e::type_on(*app, first, 70ms);
        typed += first;
        const std::string theirs = v.read("typing.md") + "OUTSIDE " + std::to_string(round) + "\n";
        v.write("typing.md", theirs);
        const std::string more = words(3);
        bool asked = false;
        e2e::type_on(*app, more, 70ms,
                     [&](const e2e::Screen& s) { asked = asked || s.shows("File changed on disk"); });
        typed += more;
        if (!asked && !app->wait_text("File changed on disk", 5s)) {
            log_line("the words were saved before the other program wrote");
            app->type("\x1b");
            v.file_becomes("typing.md", theirs);
            typed.clear();
            base = theirs;
            return;
        }
        log_line("question " + std::to_string(round));
        app->type("\x1b");  // turns to it
        types_as_if_nothing_came();
        EXPECT_EQ(v.read("typing.md"), theirs) << log;
        still(700ms);
        EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text() << log;
        close_pickers();
        // Over the editor again once the user's picker closed, it stands aside: Esc turns to it.
        if (app->screen().shows("Esc or a click turns to this.")) {
            app->type("\x1b");
            app->settle();
        }
        const bool done = e2e::answer(*app, "o", [&] {
            return !app->screen().shows("File changed on disk") &&
                   !shows_any(app->screen(), {"Command palette", "Quick switcher"});
        });
        close_pickers();
        if (!done) app->type("\x1b");
        EXPECT_TRUE(v.file_becomes("typing.md", base + typed)) << v.read("typing.md") << "\n" << log;
        app->type("\x1b");
        still(200ms);
    }

    // The commit's name and then its e-mail, which come by themselves once a commit's message is given
    // while the repository has none: twice, at a random moment, the user types words into what is up, and
    // Enter once they show. Words typed over half a second after the box was on screen are in it (a run begun
    // before that may be dropped); an e-mail without an @ is not taken; Esc drops the commit.
    void name_round() {
        log_line("the commit's name");
        app->type("\x1b");
        still(150ms);
        app->type("\x17l");
        still(150ms);
        app->type("c");
        if (!app->wait_text("Commit message", 5s)) {
            ADD_FAILURE() << "no commit message\n" << app->screen().text() << log;
            return;
        }
        app->type("carry on\r");
        if (!app->wait_text("Your name", 10s)) {
            ADD_FAILURE() << "the name was not asked\n" << app->screen().text() << log;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const auto pause = std::chrono::milliseconds(rng() % 3000);
            still(pause);
            const std::string typed = words(1 + static_cast<int>(rng() % 2));
            const std::string shown = typed.substr(0, typed.size() - 1);
            // The note beneath may show the same words: they must show once more.
            const std::size_t before = times(app->screen().text(), shown);
            app->type(typed);
            log_line("typed \"" + typed + "\" " + std::to_string(pause.count()) + " ms after");
            if (pause >= 600ms) {
                EXPECT_TRUE(
                    app->wait_for([&](const e2e::Screen& s) { return times(s.text(), shown) > before; }, 5s))
                    << app->screen().text() << log;
            } else {
                still(300ms);
            }
            app->type("\r");
            const bool email =
                app->wait_for([](const e2e::Screen& s) { return s.shows("Your e-mail address"); },
                              pause >= 600ms ? 5s : 1s);
            // A name that was typed in is taken, and the e-mail asked next.
            if (i == 0 && pause >= 600ms) {
                EXPECT_TRUE(email) << app->screen().text() << log;
            }
        }
        const auto up = [](const e2e::Screen& s) {
            return shows_any(s, {"Your name", "Your e-mail address"});
        };
        for (int i = 0; i < 4 && up(app->screen()); ++i) {
            e2e::keep_still(*app);
            app->type("\x1b");
            app->wait_for([&](const e2e::Screen& s) { return !up(s); }, 3s);
        }
        EXPECT_FALSE(up(app->screen())) << app->screen().text() << log;
        app->type("\x17h");
        still(200ms);
    }

    // The file tree's first row, b.md, selected, the tree focused.
    bool at_b() {
        app->type("\x1b");
        still(150ms);
        app->type("\x17h");
        still(150ms);
        app->type("F");
        still(150ms);
        app->type("gg");
        return app->wait_text("b.md", 3s);
    }

    // A box the user's own key opens over the file tree or the Git view (`open`, shown once `shown` shows),
    // typed into as if it were not there, then closed with `close` the way a user does once they saw it.
    void own_box_round(std::string_view name, std::string_view open, std::string_view shown,
                       std::string_view close) {
        log_line(std::string(name));
        app->type(open);
        if (!app->wait_text(shown, 5s)) {
            ADD_FAILURE() << name << " did not come\n" << app->screen().text() << log;
            return;
        }
        types_as_if_nothing_came();
        close_pickers();
        for (int i = 0; i < 4 && app->screen().shows(shown); ++i) {
            e2e::keep_still(*app);
            app->type(close);
            app->wait_for([&](const e2e::Screen& s) { return !s.shows(shown); }, 3s);
        }
        app->type("\x17l");
        still(150ms);
    }

    // A line the user's own key opens (the commit's message, a rename): the words typed into it at a random
    // moment are all in it; Esc closes it, and nothing is committed or renamed.
    void line_round(std::string_view name, std::string_view open, std::string_view shown) {
        log_line(std::string(name));
        app->type(open);
        if (!app->wait_text(shown, 5s)) {
            ADD_FAILURE() << name << " did not come\n" << app->screen().text() << log;
            return;
        }
        still(std::chrono::milliseconds(rng() % 3000));
        const std::string typed = words(2);
        e2e::type_on(*app, typed, std::chrono::milliseconds(60 + rng() % 80));
        const std::string last = typed.substr(0, typed.find(' '));
        EXPECT_TRUE(app->wait_text(last, 3s)) << name << "\n" << app->screen().text() << log;
        app->type("\x1b");
        app->wait_for([&](const e2e::Screen& s) { return !s.shows(shown); }, 3s);
        still(200ms);
    }

    std::unique_ptr<e2e::PtyApp> app;
    std::mt19937 rng;
    Clock::time_point start;
    std::string log;
    std::string base = "# Typing\n\n";
    std::string typed;
};

TEST(TypingStress, NoBoxTakesWhatWasTypedForSomethingElse) {
    const long seconds = env_number("QUONDEL_STRESS_SECONDS", 25);
    const unsigned seed =
        static_cast<unsigned>(env_number("QUONDEL_STRESS_SEED", static_cast<long>(std::time(nullptr))));
    e2e::TempVault v("typing-stress-boxes", "garden");
    v.git_at(v.dir, "init -q -b main '" + v.vault.string() + "'");
    v.git("config user.name Ann");
    v.git("config user.email ann@example.org");
    v.write("typing.md", "# Typing\n\n");
    v.write("b.md", "# b\n");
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
    const model_chat::ModelServer server(v.dir, model_chat::json::array({model_chat::text_reply("Looked.")}),
                                         static_cast<int>(seconds) + 120);
    model_chat::set_endpoint(v, server.port());

    BoxTypist t(seed);
    t.app = e2e::PtyApp::start(v.launch(100, 30));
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

    // Every row of the program's table of boxes, in turn: the rounds below bring up those this vault can
    // show. A new box fails the build here until the driver says how it comes up (the switch has no
    // default).
    using ostrel_tui::app::Box;
    std::vector<Box> driven;
    for (const ostrel_tui::app::BoxRow& row : ostrel_tui::app::box_rows()) {
        switch (row.box) {
            case Box::ChangedOnDisk:
            case Box::GitProblem:
            case Box::KeyHelp:
            case Box::Picker:
            case Box::Prompt:
            case Box::Delete:
            case Box::CommitMessage:
            case Box::GitName:
                driven.push_back(row.box);
                break;
            case Box::GitEmail:  // asked after the name, in the name's round
                break;
            // Not brought up by this driver yet: each needs a set-up of its own (a quit that cannot save, a
            // merge, a remote with sign-in, a script or the agent asking); their end-to-end tests are in
            // boxes_test.cpp and typed_for_test.cpp.
            case Box::Quit:
            case Box::Conflicts:
            case Box::AbortMerge:
            case Box::RemoveProp:
            case Box::Restore:
            case Box::PlainHttp:
            case Box::Told:
            case Box::Remote:
            case Box::SignIn:
            case Box::SignInSecret:
            case Box::ScriptConsent:
            case Box::ScriptAsk:
            case Box::AgentAsks:
                break;
        }
    }
    int questions = 0, notices = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // Each row at least once, however slow the machine; then round after round until the time is up.
    for (std::size_t round = 0; round < driven.size() || Clock::now() < end; ++round) {
        switch (driven[round % driven.size()]) {
            case Box::ChangedOnDisk:
                t.question_round(v, round);
                ++questions;
                break;
            case Box::GitProblem:
                t.git_round();
                ++notices;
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
                if (t.at_b()) t.line_round("a rename", "r", "Rename");
                break;
            case Box::Delete:
                if (t.at_b()) t.own_box_round("a delete", "d", "Delete file", "n");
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
            default:
                break;
        }
        EXPECT_EQ(v.git("rev-parse HEAD"), head) << "seed " << seed << "\n" << t.log;
        EXPECT_TRUE(server.requests().empty()) << "seed " << seed << "\n" << t.log;
        if (::testing::Test::HasFailure()) break;
        // Back in the note's editor, in normal mode.
        if (mode(t.app->screen()) != "NORMAL") {
            t.app->type("\x0f");
            if (t.app->wait_text("Quick switcher", 5s)) {
                t.app->type("typing");
                t.app->wait_text("› typing", 5s);
                t.app->type("\r");
                t.app->settle();
                t.app->type("e");
                t.app->wait_for([](const e2e::Screen& s) { return mode(s) == "NORMAL"; }, 5s);
            }
        }
    }
    std::printf("seed %u: %d questions, %d git notices\n", seed, questions, notices);
    EXPECT_GT(questions, 0);
    EXPECT_EQ(v.git("rev-parse HEAD"), head);
    EXPECT_EQ(v.git("for-each-ref"), refs);
    EXPECT_EQ(v.git("log --format=%s"), "first\n");
    EXPECT_EQ(v.read("b.md"), "# b\n");
    EXPECT_TRUE(server.requests().empty()) << "seed " << seed << "\n" << t.log;
    e2e::to_reading_view(*t.app);
    e2e::quit_cleanly(*t.app);
}

}  // namespace typing_stress_boxes_test
