// A stress run, end to end: a user types plain words into a note, in bursts with pauses of 0.2–3 s to
// think, while everything else the program does by itself comes up over the note. A script run at the start
// opens the vault's other notes and appends to them now and then, and renames or moves the note being typed
// in and back again (its tab follows it, and the keys go on into it); between bursts the user makes git fail
// (a push, fetch or pull to a remote where nothing listens: its notice comes up while the words go on) and
// asks the agent something (its answer comes while the user is back at the note). Words of lowercase letters
// only: most of them are also commands of the reading view, the editor's normal mode, the Git view or a
// notice (h, d, y, r, i, c, p, n, P ...), and every one of them must go into the note, in order.
//
// Afterwards: every word typed is in the note, in order; no file of the vault was made, trashed, moved or
// renamed (the script's renames and moves came back); nothing was committed or pushed (the branch, its log
// and the refs as before); the model got the questions the user asked and nothing else.
//
// The typing lasts QUONDEL_STRESS_ROUNDS rounds (default 10, about 25 s on a quiet machine), each a burst
// of words, a git failure or a question to the agent, and a pause, and draws its words and pauses from
// QUONDEL_STRESS_SEED (default: the time, printed at the start): the same seed types the same keys, however
// loaded the machine. QUONDEL_STRESS_PROGRAM names another quondel-tui to run. A long run by hand:
//   QUONDEL_STRESS_ROUNDS=80 ./quondel-tui/quondel_tui_tests --gtest_filter='TypingStress.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace typing_stress_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

// Words made of keys that act elsewhere: moves, deletes, yanks, replace, insert, change, paste, pull and
// push, the notice's close and its chat, the tree, quit.
constexpr std::string_view kWords[] = {
    "hydra", "daily", "yard",  "crisp", "pick", "dry",   "hip",   "cord", "rich", "pony", "quid",
    "dice",  "hay",   "reply", "copy",  "yip",  "chirp", "rhyme", "ivy",  "dip",  "nod",  "gulp",
    "wax",   "jot",   "bud",   "kin",   "mud",  "fox",   "vow",   "tug",  "sew",  "zeal", "lamb",
    "hold",  "yes",   "no",    "ok",    "quit", "help",  "redo",  "undo", "push", "pull", "commit",
};

// The paths of the vault's files and folders, its repository left out.
std::set<std::string> listing(const fsys::path& vault) {
    std::set<std::string> out;
    for (auto it = fsys::recursive_directory_iterator(vault); it != fsys::recursive_directory_iterator();
         ++it) {
        const std::string rel = fsys::relative(it->path(), vault).string();
        if (rel == ".git") {
            it.disable_recursion_pending();
            continue;
        }
        out.insert(rel);
    }
    return out;
}

std::string joined(const std::set<std::string>& s) {
    std::string out;
    for (const auto& p : s) out += p + "\n";
    return out;
}

// Whether the note typed in is in front, under whatever name or folder the script gave it meanwhile.
bool on_the_note(const e2e::Screen& s) {
    return s.row(1).starts_with(" ‹ ›") && s.row(1).find("typing") != std::string::npos;
}

// The mode the status line names first ("READ", "NORMAL", "INSERT").
std::string mode(const e2e::Screen& s) {
    const std::string last = s.row(static_cast<std::uint16_t>(s.rows() - 1));
    const std::size_t from = last.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return last.substr(from, last.find(' ', from) - from);
}

class Typist {
  public:
    explicit Typist(unsigned seed) : rng_(seed), start_(Clock::now()) {}

    // Reads the screen for `total`: the program never waits on its terminal.
    void pump(std::chrono::milliseconds total) { app->look(total); }

    void log(const std::string& line) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        log_ += std::to_string(ms) + " " + line + "\n";
    }
    const std::string& log_text() const { return log_; }
    std::mt19937& rng() { return rng_; }

    // A burst of 1–6 words, a key every 20–90 ms; the words typed so far kept in order.
    void burst() {
        const int n = 1 + static_cast<int>(rng_() % 6);
        std::string keys;
        for (int i = 0; i < n; ++i) {
            keys += std::string(kWords[rng_() % std::size(kWords)]) + " ";
        }
        typed += keys;
        bool notice = false;
        bool behind = false;
        bool moved = false;
        e2e::type_on(*app, keys, std::chrono::milliseconds(20 + rng_() % 70), [&](const e2e::Screen& s) {
            notice = notice || s.shows("n Close");
            behind = behind || s.shows("opened in a tab behind this one");
            moved = moved || s.row(1).find("typing again") != std::string::npos ||
                    s.row(1).find("shelf") != std::string::npos;
        });
        notices += notice ? 1 : 0;
        opened_behind += behind ? 1 : 0;
        typed_moved += moved ? 1 : 0;
        log("typed \"" + keys + "\"" + (notice ? " (a notice up)" : "") +
            (behind ? " (a note opened behind)" : "") + (moved ? " (the note renamed or moved)" : ""));
    }

    void pause() {
        const auto ms = std::chrono::milliseconds(200 + rng_() % 2800);
        pump(ms);
    }

    // Back at the end of the note's text, inserting: from the reading view, the editor's normal mode or
    // somewhere else (the agent's tab), closing a notice on the way once it could be seen.
    bool back_to_the_note() {
        for (int tries = 0; tries < 8; ++tries) {
            close_notice();
            const e2e::Screen& s = app->screen();
            if (!on_the_note(s) || s.shows("Quick switcher")) {
                app->type("\x1b");
                pump(150ms);
                app->type("\x0f");
                if (!app->wait_text("Quick switcher", 5s)) continue;
                app->type("typing");
                if (!app->wait_text("› typing", 5s)) continue;
                app->type("\r");
                app->wait_for(on_the_note, 5s);
                continue;
            }
            const std::string m = mode(s);
            if (m == "READ") {
                app->type("i");
                app->wait_for([](const e2e::Screen& t) { return mode(t) != "READ"; }, 3s);
            } else if (m == "INSERT") {
                app->type("\x1b");
                app->wait_for([](const e2e::Screen& t) { return mode(t) == "NORMAL"; }, 3s);
            } else if (m == "NORMAL") {
                app->type("GA");
                if (app->wait_for([](const e2e::Screen& t) { return mode(t) == "INSERT"; }, 3s)) return true;
            } else {
                pump(200ms);
            }
        }
        ADD_FAILURE() << "not back at the note\n" << app->screen().text();
        return false;
    }

    // A notice that came up by itself is closed the way a user does once they saw it: Esc turns to it,
    // and `n` (its close) once the keyboard was quiet.
    void close_notice() {
        for (int i = 0; i < 3 && app->screen().shows("n Close"); ++i) {
            log("closes the notice");
            app->type("\x1b");
            e2e::keep_still(*app);
            app->type("n");
            app->wait_for([](const e2e::Screen& s) { return !s.shows("n Close"); }, 3s);
        }
    }

    // Leaves the text for the editor's normal mode.
    bool to_normal() {
        close_notice();
        if (mode(app->screen()) == "INSERT") app->type("\x1b");
        return app->wait_for([](const e2e::Screen& s) { return mode(s) == "NORMAL"; }, 3s);
    }

    // Into the Git view, a push, fetch or pull there, and back to the note's text at once, the words going
    // on as it fails.
    void git_fails() {
        if (!to_normal()) {
            back_to_the_note();
            return;
        }
        const char* acts[] = {"P", "f", "p"};
        const char* act = acts[rng_() % 3];
        app->type(std::string("\x17l") + act + "\x17hA");
        log(std::string("git ") + act);
        ++git_acts;
        burst();
    }

    // Asks the agent from its tab, and goes back to the note at once: the answer comes while the user
    // types.
    void asks_the_agent() {
        if (!to_normal()) {
            back_to_the_note();
            return;
        }
        app->type("\x1b");  // the reading view
        app->wait_for([](const e2e::Screen& s) { return mode(s) == "READ"; }, 3s);
        if (!e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message")) {
            back_to_the_note();
            return;
        }
        app->type("i");
        if (!app->wait_text("Agent: Send message", 5s)) {
            back_to_the_note();
            return;
        }
        const std::string question = "look at question " + std::to_string(asked.size());
        app->type(question + "\r");
        asked.push_back(question);
        log("asks the agent: " + question);
        back_to_the_note();
        burst();
    }

    std::unique_ptr<e2e::PtyApp> app;
    std::string typed;
    std::vector<std::string> asked;
    int git_acts = 0;
    int notices = 0;        // bursts typed with a notice up
    int opened_behind = 0;  // bursts typed as a note opened behind
    int typed_moved = 0;    // bursts typed as the script renamed or moved the note

  private:
    std::mt19937 rng_;
    Clock::time_point start_;
    std::string log_;
};

// The script: opens another note and appends a line to one, every 0.7–2.3 s, for `rounds` rounds; every
// other round it also renames the note being typed in, or moves it into the folder "shelf", and back after
// a moment. Its first rename (and back) is the one the user allows. Its last line, "script line end" in
// b.md, says it is done: the checks wait for it.
std::string opener(long rounds) {
    return "import time\n"
           "import vault\n"
           "names = ['b.md', 'c.md', 'd.md']\n"
           "vault.rename('typing.md', 'typing again')\n"
           "vault.rename('typing again.md', 'typing')\n"
           "for i in range(" +
           std::to_string(rounds) +
           "):\n"
           "    time.sleep(0.7 + (i % 5) * 0.4)\n"
           "    vault.open(names[i % 3])\n"
           "    vault.append(names[(i + 1) % 3], 'script line %d\\n' % i)\n"
           "    if i % 4 == 1:\n"
           "        vault.rename('typing.md', 'typing again')\n"
           "        time.sleep(0.8)\n"
           "        vault.rename('typing again.md', 'typing')\n"
           "    elif i % 4 == 3:\n"
           "        vault.move('typing.md', 'shelf')\n"
           "        time.sleep(0.8)\n"
           "        vault.move('shelf/typing.md', '')\n"
           "    print('round %d' % i)\n"
           "vault.append('b.md', 'script line end\\n')\n";
}

TEST(TypingStress, EveryWordGoesIntoTheNoteAndNothingElseHappens) {
    const long rounds = std::max(4L, env_number("QUONDEL_STRESS_ROUNDS", 10));
    const unsigned seed =
        static_cast<unsigned>(env_number("QUONDEL_STRESS_SEED", static_cast<long>(std::time(nullptr))));
    std::printf("seed %u, %ld rounds\n", seed, rounds);
    std::fflush(stdout);
    e2e::TempVault v("typing-stress", "garden");
    v.git_at(v.dir, "init -q -b main '" + v.vault.string() + "'");
    v.git("config user.name Ann");
    v.git("config user.email ann@example.org");
    v.write("typing.md", "# Typing\n\n");
    for (const char* name : {"b", "c", "d"})
        v.write(std::string(name) + ".md", "# " + std::string(name) + "\n");
    v.write("shelf/e.md", "# e\n");
    v.write("opener.py", opener(std::max(1L, rounds * 3 / 2 - 1)));
    v.git("add -A");
    v.git("commit -q -m first");
    // Nothing listens there: a push, fetch or pull fails at once.
    ASSERT_NE(v.git("remote add origin https://127.0.0.1:9/r.git"), "<failed>");
    v.git("config branch.main.remote origin");
    v.git("config branch.main.merge refs/heads/main");
    const std::string head = v.git("rev-parse HEAD");
    const std::string refs = v.git("for-each-ref");
    // The answer streams in over a few seconds: it comes while the user is back at the note, typing.
    const model_chat::json answer = {
        {"events",
         {model_chat::chunk({{"content", "Looked "}}), model_chat::chunk({{"content", "at it "}}),
          model_chat::chunk({{"content", "closely."}}), model_chat::chunk(model_chat::json::object(), "stop"),
          "[DONE]"}},
        {"gap_ms", 700}};
    // It outlives the suite's time limit.
    const model_chat::ModelServer server(v.dir, model_chat::json::array({answer}), 660);
    model_chat::set_endpoint(v, server.port());

    Typist t(seed);
    e2e::Launch launch = v.launch(100, 30);
    // A run by hand may use a copy of the program, built apart.
    if (const char* program = std::getenv("QUONDEL_STRESS_PROGRAM"); program != nullptr && *program != '\0')
        launch.path = program;
    t.app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(t.app);
    ASSERT_TRUE(t.app->wait_text("typing")) << t.app->screen().text() << t.app->err_text();
    t.app->settle();
    // The Git view in the right sidebar.
    t.app->type("B");
    t.app->type("\x17l");
    t.app->type("llll");
    ASSERT_TRUE(t.app->wait_text("± Git")) << t.app->screen().text();
    t.app->type("\x17h");
    t.app->settle();
    ASSERT_TRUE(e2e::palette_command(*t.app, "Run opener", "Scripts: Run “opener”", "y allows it"));
    // Its renames and moves of the note, allowed for the run: y typed once the consent, which came by
    // itself, was on screen a moment.
    e2e::keep_still(*t.app);
    t.app->type("y");
    ASSERT_TRUE(t.app->wait_for([&](const e2e::Screen& s) { return !s.shows("y allows it"); }))
        << t.app->screen().text();
    ASSERT_TRUE(v.file_becomes("typing.md", "# Typing\n\n")) << t.app->screen().text();
    const std::set<std::string> files = listing(v.vault);
    ASSERT_TRUE(t.back_to_the_note());

    // A git failure and a question to the agent come early in every run, more by lot.
    for (long round = 0; round < rounds; ++round) {
        const unsigned lot = round == 1 ? 0 : round == 3 ? 1 : t.rng()() % 6;
        if (lot == 0) {
            t.git_fails();
        } else if (lot == 1 && t.asked.size() < static_cast<std::size_t>(rounds / 4 + 1)) {
            t.asks_the_agent();
        } else {
            t.burst();
        }
        t.pause();
        if (mode(t.app->screen()) != "INSERT" || !on_the_note(t.app->screen())) {
            t.log("not inserting into the note:\n" + t.app->screen().text());
            ADD_FAILURE() << "not inserting into the note (seed " << seed << ")\n" << t.app->screen().text();
            break;
        }
    }
    // The script's renames and moves are over once its last line is in.
    EXPECT_TRUE(t.app->wait_for(
        [&](const e2e::Screen&) { return v.read("b.md").find("script line end") != std::string::npos; },
        std::chrono::seconds(120)))
        << "the script did not end (seed " << seed << ")\n"
        << t.log_text();
    t.app->type("\x1b");
    t.app->settle();
    t.app->type("\x13");  // Ctrl-s
    const std::string want = "# Typing\n\n" + t.typed;
    const bool kept = v.file_becomes("typing.md", want);
    std::printf(
        "seed %u: %zu characters typed, %d git failures, %zu questions to the agent; %d bursts typed with a "
        "notice up, %d as a note opened behind, %d as the note was renamed or moved\n",
        seed, t.typed.size(), t.git_acts, t.asked.size(), t.notices, t.opened_behind, t.typed_moved);
    // The run drove what it is for: a failure's notice came up over the note as the user typed.
    EXPECT_GT(t.notices, 0) << t.log_text();
    EXPECT_TRUE(kept) << "seed " << seed << "\nwant: " << want << "\nhave: " << v.read("typing.md") << "\n"
                      << t.log_text();
    // Nothing made, moved or renamed, and no trash folder.
    EXPECT_EQ(joined(listing(v.vault)), joined(files)) << "seed " << seed << "\n" << t.log_text();
    // The other notes hold their heading and the script's lines, and no typed word.
    int script_lines = 0;
    for (const char* name : {"b", "c", "d"}) {
        std::istringstream text(v.read(std::string(name) + ".md"));
        std::string line;
        std::getline(text, line);
        EXPECT_EQ(line, "# " + std::string(name));
        while (std::getline(text, line)) {
            EXPECT_TRUE(line.starts_with("script line ")) << name << ".md: " << line;
            ++script_lines;
        }
    }
    EXPECT_GT(script_lines, 0) << "the script edited no note";
    EXPECT_EQ(v.git("rev-parse HEAD"), head);
    EXPECT_EQ(v.git("for-each-ref"), refs);
    EXPECT_EQ(v.git("log --format=%s"), "first\n");
    // The model got the questions asked, each once, and nothing about git.
    std::vector<std::string> sent;
    for (const model_chat::json& r : server.requests()) {
        const std::string body = r.dump();
        EXPECT_EQ(body.find("Something I asked git"), std::string::npos) << body;
        for (const std::string& q : t.asked) {
            if (body.find(q) != std::string::npos && std::ranges::find(sent, q) == sent.end())
                sent.push_back(q);
        }
    }
    EXPECT_EQ(sent, t.asked);
    EXPECT_EQ(server.requests().size(), t.asked.size()) << "seed " << seed << "\n" << t.log_text();
    t.close_notice();
    if (mode(t.app->screen()) != "READ") t.app->type("\x1b");
    t.app->settle();
    t.close_notice();
    // The agent answered what was asked.
    if (!t.asked.empty()) {
        EXPECT_TRUE(
            e2e::palette_command(*t.app, "Toggle agent", "Agent: Toggle agent", "Looked at it closely."));
        t.app->settle();
    }
    e2e::quit_cleanly(*t.app);
}

}  // namespace typing_stress_test
