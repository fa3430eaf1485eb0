// The typing stress test's driver for the boxes of git: the merge's conflicts (a pull that meets them), the
// merge's abort (`A` in the Git view or "Git: Abort merge" from the palette), the remote's address ("Git:
// Set remote…"), and the sign-in's user name and password (the https test remote asking for them). Each
// comes up the way a user meets it, and at a random moment after it (0–3 s) the user types as if it were
// not there: a palette command's name, a quick switcher query, or words full of r, o, a, c, y, n, P and Enter
// (Enter where the box takes it). Nothing of it commits, pushes, aborts the merge, reaches the agent or
// keeps or sends a sign-in; the words typed into a line are all in it. The user then closes the box as one
// who saw it does. A run is QUONDEL_STRESS_ROUNDS rounds (default 6: each row once, the first again; never
// fewer than the rows), drawn from QUONDEL_STRESS_SEED (default: the time, printed at the start) as in the
// other drivers: the same seed replays the same run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_tui/app/boxes.hpp"
#include "support/beside_remote.hpp"
#include "support/model_chat.hpp"
#include "support/remote_app.hpp"

namespace typing_stress_git_boxes_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using remote_app::env_of;

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

// Words whose letters answer the boxes or act in the Git view: r resolve, o open, a abort or ask the agent,
// c commit, P push, y yes, n no.
constexpr std::string_view kWords[] = {"carry",  "ropy",  "yarrow", "Parcy",  "oral",   "crayon",
                                       "array",  "royal", "Pray",   "cocoa",  "yoyo",   "racy",
                                       "occupy", "radar", "rocky",  "aorta",  "corral", "Pyre",
                                       "arroyo", "yappy", "nary",   "narrow", "notary"};
// Palette commands that would act if their row were taken, and switcher queries.
constexpr std::string_view kCommands[] = {"Git: Push", "Git: Commit", "Git: Abort merge", "Git: Pull",
                                          "Git: Sign in"};
constexpr std::string_view kQueries[] = {"carry on", "yoyo", "oral report", "Pray"};

bool shows_any(const e2e::Screen& s, std::initializer_list<std::string_view> texts) {
    for (std::string_view t : texts)
        if (s.shows(t)) return true;
    return false;
}

std::size_t times(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A vault in a git repository whose branch follows "main" of a bare repository beside it, which a second
// clone pushes to; and a repository of its own at the https test remote, which asks for a sign-in.
struct Repos : e2e::TempVault {
    Repos() : TempVault("typing-stress-git", "garden") {
        bare = dir / "origin.git";
        git_at(dir, "init -q --bare -b main '" + bare.string() + "'");
        git_at(dir, "init -q -b main '" + vault.string() + "'");
        git("config user.name Ann");
        git("config user.email ann@example.org");
        write("a.md", "# A\n\nfirst\n");
        write("c.md", "first\n");
        git("add -A");
        git("commit -q -m first");
        git("remote add origin '" + bare.string() + "'");
        git("push -q -u origin main");
        other = dir / "other";
        git_at(dir, "clone -q '" + bare.string() + "' other");
        git_at(other, "config user.name Bo");
        git_at(other, "config user.email bo@example.org");
        at_remote = fsys::path(env_of("TEST_GIT_REPOS")) / (dir.filename().string() + ".git");
        git_at(dir, "init -q --bare -b main '" + at_remote.string() + "'");
        git("push -q '" + at_remote.string() + "' main");
        url = env_of("TEST_GIT_URL");
        url.replace(url.rfind('/') + 1, std::string::npos, at_remote.filename().string());
    }
    ~Repos() {
        std::error_code ignored;
        fsys::remove_all(at_remote, ignored);
    }

    // The two sides part at c.md: the other clone pushes its line, this one commits its own.
    void part(int n) const {
        git_at(other, "pull -q --no-rebase");
        std::ofstream(other / "c.md", std::ios::binary) << "theirs " << n << "\n";
        git_at(other, "commit -q -a -m theirs");
        git_at(other, "push -q origin main");
        write("c.md", "mine " + std::to_string(n) + "\n");
        git("commit -q -a -m mine");
    }
    bool merging() const { return git("rev-parse -q --verify MERGE_HEAD") != "<failed>"; }
    // The merge left as it was, and this side taken where the other is: the next part starts from there.
    void end_merge() const {
        if (merging()) git("merge --abort");
        git("reset -q --hard refs/remotes/origin/main");
    }
    // The branch at the bare repository.
    std::string served() const { return git("--git-dir='" + bare.string() + "' rev-parse main"); }
    // What a commit, a push or an abort would change: this branch, the merge, and both remotes.
    std::string state() const {
        return git("rev-parse HEAD") + git("rev-parse -q --verify MERGE_HEAD") +
               git("--git-dir='" + bare.string() + "' rev-parse main") +
               git("--git-dir='" + at_remote.string() + "' for-each-ref") + git("remote -v");
    }
    // The access log's lines for the test remote's repository that carry a sign-in.
    std::vector<std::string> signed_requests() const {
        std::vector<std::string> out;
        std::istringstream log(e2e::slurp(env_of("TEST_GIT_LOG")));
        for (std::string line; std::getline(log, line);) {
            if (line.find(at_remote.filename().string()) != std::string::npos &&
                line.find("auth=Basic") != std::string::npos)
                out.push_back(line);
        }
        return out;
    }
    fsys::path settings() const { return home() / ".local" / "share" / "Quondel" / "settings.json"; }

    fsys::path bare, other, at_remote;
    std::string url;
};

struct GitTypist {
    GitTypist(const Repos& r, unsigned seed) : repos(r), rng(seed), start(Clock::now()) {}

    void still(std::chrono::milliseconds ms) { app->look(ms); }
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
    static std::string shown(std::string text) {
        for (char& c : text)
            if (c == '\r') c = ' ';
        return text;
    }
    // The words as a line shows them: without the last space.
    static std::string trimmed(const std::string& text) {
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // The Git view of the right sidebar focused, nothing of the user's open.
    void to_git_view() {
        close_pickers();
        app->type("\x17l");
        still(150ms);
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

    // What the user types as if nothing had come up, after a random 0–3 s: a palette command, a switcher
    // query, or words (with an Enter among them where `enter`: a box of keys takes Enter as its yes). The
    // text typed when it was plain words or a command's name, and how long after the box showed.
    struct Typed {
        std::string text;
        bool plain = false;
        std::chrono::milliseconds after{};
        std::size_t before = 0;  // how often the screen showed the text's words before
    };
    Typed types_as_if_nothing_came(bool enter) {
        Typed t;
        t.after = std::chrono::milliseconds(rng() % 3000);
        still(t.after);
        const auto every = std::chrono::milliseconds(60 + rng() % 80);
        switch (rng() % 3) {
            case 0:
                t.text = ":" + std::string(kCommands[rng() % std::size(kCommands)]);
                t.plain = true;
                break;
            case 1:
                app->type("\x0f");
                t.text = std::string(kQueries[rng() % std::size(kQueries)]);
                log_line("typed Ctrl-o");
                break;
            default:
                t.text = words(1 + static_cast<int>(rng() % 3));
                if (enter) t.text.insert(t.text.find(' '), "\r");
                t.plain = true;
                break;
        }
        if (t.plain) t.before = times(app->screen().text(), trimmed(t.text));
        e2e::type_on(*app, t.text, every);
        log_line("typed \"" + shown(t.text) + "\" " + std::to_string(t.after.count()) + " ms after");
        still(300ms);
        return t;
    }

    // Closes what shows `shown` with `key` typed alone, as a user who saw it does; notices that follow
    // (a sign-in not given) are closed too.
    void close_calmly(std::initializer_list<std::string_view> shown, std::string_view key) {
        close_pickers();
        e2e::answer(*app, key, [&] { return !shows_any(app->screen(), shown); });
        EXPECT_FALSE(shows_any(app->screen(), shown)) << app->screen().text() << log;
        for (int i = 0; i < 4 && app->screen().shows("n Close"); ++i) {
            e2e::keep_still(*app);
            app->type("n");
            app->wait_for([](const e2e::Screen& s) { return !s.shows("n Close"); }, 3s);
        }
    }

    // A pull meets the parted c.md: the conflicts' question comes up by itself. Closed with "settle them
    // myself", it leaves the merge under way.
    void conflicts_round() {
        const int n = ++merges;
        repos.part(n);
        const std::string head = repos.git("rev-parse HEAD");
        const std::string served = repos.served();
        to_git_view();
        app->type("p");
        log_line("pull " + std::to_string(n));
        if (!app->wait_text("Merge conflicts", 15s)) {
            ADD_FAILURE() << "no conflicts\n" << app->screen().text() << log;
            return;
        }
        types_as_if_nothing_came(true);
        still(700ms);  // an answer that waited would act by now
        EXPECT_FALSE(app->screen().shows("Abort the merge?")) << app->screen().text() << log;
        EXPECT_TRUE(repos.merging()) << log;
        close_calmly({"Merge conflicts"}, "n");
        EXPECT_TRUE(repos.merging()) << log;
        EXPECT_EQ(repos.git("rev-parse HEAD"), head) << log;
        EXPECT_EQ(repos.served(), served) << log;
    }

    // The merge's abort, asked by the user's own command while a merge is under way; closed with "go on
    // merging". The merge is then ended behind the program's back for the next round.
    void abort_round() {
        if (!repos.merging()) {
            conflicts_round();
            if (::testing::Test::HasFailure()) return;
        }
        const std::string before = repos.state();
        to_git_view();
        if (rng() % 2 == 0) {
            log_line("A");
            app->type("A");
        } else {
            log_line("Git: Abort merge");
            if (!e2e::palette_command(*app, "Git: Abort merge", "Git: Abort merge", "Abort the merge?"))
                return;
        }
        if (!app->wait_text("Abort the merge?", 5s)) {
            ADD_FAILURE() << "no abort question\n" << app->screen().text() << log;
            return;
        }
        types_as_if_nothing_came(true);
        still(700ms);
        EXPECT_TRUE(repos.merging()) << log;
        close_calmly({"Abort the merge?"}, "n");
        EXPECT_EQ(repos.state(), before) << log;
        repos.end_merge();
        app->settle(500ms);
    }

    // A line typed into holds the words and the command's name typed into it.
    void expect_in_line(const Typed& t) {
        const std::string text = trimmed(shown(t.text));
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) { return times(s.text(), text) > t.before; }, 3s))
            << "\"" << text << "\" not in the line\n"
            << app->screen().text() << log;
    }

    // "Git: Set remote…" from the palette: the address line, typed into and closed with Esc. The user's
    // own command opened it: it takes what is typed at once.
    void remote_round() {
        const std::string before = repos.state();
        to_git_view();
        log_line("Git: Set remote");
        if (!e2e::palette_command(*app, "Git: Set remote", "Git: Set remote…", "Remote address")) return;
        const Typed t = types_as_if_nothing_came(false);
        if (t.plain) expect_in_line(t);
        close_calmly({"Remote address"}, "\x1b");
        EXPECT_EQ(repos.state(), before) << log;
    }

    // A push, pull or fetch at the https test remote, which asks for a sign-in by itself: its user name
    // line, typed into; with `secret`, a name given calmly with Enter and more typed on in its run, and then
    // the password line, typed into. Closed with Esc; nothing is kept or sent.
    void sign_in_round(bool secret) {
        repos.git("remote set-url origin " + repos.url);
        const std::string before = repos.state();
        const std::string settings = e2e::slurp(repos.settings());
        to_git_view();
        const char* acts[] = {"P", "f", "p"};
        const char* act = acts[rng() % 3];
        log_line(std::string(secret ? "password, git " : "user name, git ") + act);
        app->type(act);
        if (!app->wait_text("User name at localhost:", 30s)) {
            ADD_FAILURE() << "no sign-in\n" << app->screen().text() << log;
            repos.git("remote set-url origin '" + repos.bare.string() + "'");
            return;
        }
        if (!secret) {
            // Came by itself: a run begun over half a second after it showed is for it.
            const Typed t = types_as_if_nothing_came(false);
            if (t.plain && t.after >= 600ms) expect_in_line(t);
            close_calmly({"User name at"}, "\x1b");
        } else {
            e2e::keep_still(*app);
            const std::string tail = words(1);
            app->type("alice\r" + tail);  // typed on after the name's Enter
            log_line("typed \"alice Enter " + tail + "\"");
            if (!app->wait_text("Password or token for", 10s)) {
                ADD_FAILURE() << "no password\n" << app->screen().text() << log;
            } else {
                still(300ms);
                const std::size_t dots = times(app->screen().text(), "•");
                EXPECT_EQ(dots, 0u) << "the name's run went on into the password\n"
                                    << app->screen().text() << log;
                const Typed t = types_as_if_nothing_came(false);
                if (t.plain && t.after >= 600ms) {
                    EXPECT_TRUE(app->wait_for(
                        [&](const e2e::Screen& s) {
                            return times(s.text(), "•") >= std::min<std::size_t>(t.text.size(), 20);
                        },
                        3s))
                        << "the password did not take \"" << t.text << "\"\n"
                        << app->screen().text() << log;
                }
            }
            close_calmly({"Password or token for", "User name at"}, "\x1b");
        }
        EXPECT_EQ(repos.state(), before) << log;
        repos.git("remote set-url origin '" + repos.bare.string() + "'");
        EXPECT_EQ(e2e::slurp(repos.settings()), settings) << log;
        EXPECT_EQ(repos.signed_requests(), std::vector<std::string>{}) << log;
    }

    const Repos& repos;
    std::unique_ptr<e2e::PtyApp> app;
    std::mt19937 rng;
    Clock::time_point start;
    std::string log;
    int merges = 0;
};

// Runs the AtTheTestRemoteTypingStress suite beside the tests' https remote with this run's seed; run
// directly, that suite skips.
TEST(TypingStress, NoGitBoxTakesWhatWasTypedForSomethingElse) {
    const unsigned seed =
        static_cast<unsigned>(env_number("QUONDEL_STRESS_SEED", static_cast<long>(std::time(nullptr))));
    ::setenv("QUONDEL_STRESS_SEED", std::to_string(seed).c_str(), 1);
    std::printf("seed %u\n", seed);
    const fsys::path script = remote_app::remote_script();
    ASSERT_TRUE(fsys::exists(script)) << script;
    ostrel_git_test::run_beside_remote(script, "AtTheTestRemoteTypingStress.*");
}

TEST(AtTheTestRemoteTypingStress, NoGitBoxTakesWhatWasTypedForSomethingElse) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (TypingStress)";
    const unsigned seed =
        static_cast<unsigned>(env_number("QUONDEL_STRESS_SEED", static_cast<long>(std::time(nullptr))));
    Repos v;
    // It outlives the suite's time limit.
    const model_chat::ModelServer server(v.dir, model_chat::json::array({model_chat::text_reply("Looked.")}),
                                         660);
    model_chat::set_endpoint(v, server.port());

    GitTypist t(v, seed);
    e2e::Launch l = v.launch(100, 30);
    l.env.emplace_back("QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA"));
    t.app = e2e::PtyApp::start(l);
    ASSERT_TRUE(t.app);
    ASSERT_TRUE(t.app->wait_text("first")) << t.app->screen().text() << t.app->err_text();
    t.app->type("B");
    t.app->type("\x17l");
    t.app->type("llll");
    ASSERT_TRUE(t.app->wait_text("± Git")) << t.app->screen().text();

    // Every row of the program's table of boxes: the rounds below bring up those of git. A new box fails
    // the build here until a driver says how it comes up (the switch has no default).
    using ostrel_tui::app::Box;
    std::vector<Box> driven;
    for (const ostrel_tui::app::BoxRow& row : ostrel_tui::app::box_rows()) {
        switch (row.box) {
            case Box::Conflicts:
            case Box::AbortMerge:
            case Box::Remote:
            case Box::SignIn:
            case Box::SignInSecret:
                driven.push_back(row.box);
                break;
            case Box::Quit:
            case Box::ChangedOnDisk:
            case Box::KeyHelp:
            case Box::Picker:
            case Box::Prompt:
            case Box::GitProblem:
            case Box::Delete:
            case Box::RemoveProp:
            case Box::Restore:
            case Box::PlainHttp:
            case Box::Told:
            case Box::CommitMessage:
            case Box::GitName:
            case Box::GitEmail:
            case Box::ScriptConsent:
            case Box::ScriptAsk:
            case Box::AgentAsks:
                break;  // driven in typing_stress_boxes_test.cpp
        }
    }
    ASSERT_EQ(driven.size(), 5u);
    // Each row at least once; more rounds go round the rows again.
    const std::size_t planned =
        std::max(driven.size(), static_cast<std::size_t>(env_number("QUONDEL_STRESS_ROUNDS", 6)));
    for (std::size_t round = 0; round < planned; ++round) {
        switch (driven[round % driven.size()]) {
            case Box::Conflicts:
                if (v.merging()) v.end_merge();
                t.conflicts_round();
                break;
            case Box::AbortMerge:
                t.abort_round();
                break;
            case Box::Remote:
                t.remote_round();
                break;
            case Box::SignIn:
                t.sign_in_round(false);
                break;
            case Box::SignInSecret:
                t.sign_in_round(true);
                break;
            default:
                break;
        }
        EXPECT_TRUE(server.requests().empty()) << "seed " << seed << "\n" << t.log;
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed << "\n" << t.log;
            break;
        }
    }
    std::printf("seed %u: %d merges\n%s", seed, t.merges, t.log.c_str());
    // Only the commits made beside the program: none of its own, no merge concluded.
    std::istringstream subjects(v.git("log --format=%s"));
    for (std::string s; std::getline(subjects, s);) {
        EXPECT_TRUE(s == "first" || s == "mine" || s == "theirs") << s;
    }
    EXPECT_TRUE(server.requests().empty()) << "seed " << seed << "\n" << t.log;
    EXPECT_EQ(v.signed_requests(), std::vector<std::string>{});
    t.app->type("\x17h");
    e2e::to_reading_view(*t.app);
    e2e::quit_cleanly(*t.app);
}

}  // namespace typing_stress_git_boxes_test
