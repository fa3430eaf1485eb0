// What a kill inside one of the app's git writes leaves, met at the next start, end to end: a file marked
// resolved cut off inside git's write of the index (its lock left), a merge's conclusion cut off after the
// branch moved (the merge state left), an abort on a detached HEAD cut off after the index was put back.
// The first reading finishes or takes back each, clears the app's own lock and says so once; the Git view
// then offers only what is true. A change of the repository's settings cut off inside git's write of them
// is settled the same way, and so is a fetch cut off inside git's write of a remote-tracking branch. A lock
// that no step of the app explains is named for what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace git_cut_off_test {

// A vault in a git repository: main changed a.md one way, the branch "up" another way and added
// media/theirs1.bin; the merge of "up" stopped at the conflict in a.md.
struct Stopped : e2e::TempVault {
    explicit Stopped(bool detached = false) : TempVault("git-cut-off", "garden") {
        git_at(dir, "init -q -b main '" + vault.string() + "'");
        git("config user.name Ann");
        git("config user.email ann@example.org");
        write("a.md", "# A\n\nfirst\n");
        git("add -A");
        git("commit -q -m first");
        git("checkout -q -b up");
        write("a.md", "# A\n\ntheirs\n");
        write("media/theirs1.bin", std::string(100'000, 'x'));
        git("add -A");
        git("commit -q -m theirs");
        theirs = id("HEAD");
        git("checkout -q main");
        write("a.md", "# A\n\nours\n");
        git("commit -q -am ours");
        ours = id("HEAD");
        if (detached) git("checkout -q --detach main");
        git("merge -q up");
    }
    std::string id(const std::string& rev) const { return git("rev-parse " + rev).substr(0, 40); }
    // The record of a step whose writer (`pid`, in the record's first form: no start) is gone.
    void record(const std::string& branch, const std::string& to, const std::string& kind,
                const std::string& more = {}, pid_t pid = gone()) const {
        write(".git/quondel-update", "quondel update 1\nbranch " + branch + "\nfrom " + ours + "\nto " + to +
                                         "\nkind " + kind + "\nlog \npid " + std::to_string(pid) + "\n" +
                                         more);
    }
    // The record's line for git's lock file `rel` that the step took: the file's identity, as the step noted
    // it once it held it.
    std::string held(const std::string& rel) const { return held_line(vault / rel); }
    static std::string held_line(const std::filesystem::path& file) {
        struct statx sx {};
        if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            return {};
        const std::uint64_t born =
            (sx.stx_mask & STATX_BTIME) != 0
                ? static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec
                : 0;
        std::string hex;
        for (const char c : file.string()) {
            constexpr char digits[] = "0123456789abcdef";
            hex += digits[static_cast<unsigned char>(c) >> 4];
            hex += digits[static_cast<unsigned char>(c) & 15];
        }
        return "lock " + hex + " " + std::to_string(makedev(sx.stx_dev_major, sx.stx_dev_minor)) + " " +
               std::to_string(sx.stx_ino) + " " + std::to_string(born) + "\n";
    }
    // The record's line for the file `rel` a step writes: the blob the file holds now, and the blob `written`
    // (a revision's, "rev:path"; "-": the step removes the file).
    std::string noted(const std::string& rel, const std::string& written) const {
        std::string hex;
        for (const char c : rel) {
            constexpr char digits[] = "0123456789abcdef";
            hex += digits[static_cast<unsigned char>(c) >> 4];
            hex += digits[static_cast<unsigned char>(c) & 15];
        }
        const std::string blob = written == "-" ? "-" : git("rev-parse " + written).substr(0, 40);
        return "file " + hex + " " + git("hash-object '" + rel + "'").substr(0, 40) + " " + blob + " " +
               (written == "-" ? "0" : "33188") + "\n";
    }
    // The id of a process that ended.
    static pid_t gone() {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }
    bool exists(const std::string& rel) const { return std::filesystem::exists(vault / rel); }

    std::string ours;
    std::string theirs;
};

// The words of the box in the middle of the screen (a notice), one blank between each; "" when none is up.
std::string boxed_words(const e2e::Screen& s) {
    const std::uint16_t left = static_cast<std::uint16_t>((s.cols() - 64) / 2);
    std::string out;
    bool inside = false;
    for (std::uint16_t y = 0; y < s.rows(); ++y) {
        const std::string edge = s.cell(left, y).text;
        if (!inside) {
            inside = edge == "┌";
            continue;
        }
        if (edge != "│") break;
        for (std::uint16_t x = left + 1; x < left + 63; ++x) {
            const std::string t = s.cell(x, y).text;
            if (t != " " || (!out.empty() && out.back() != ' ')) out += t;
        }
        if (!out.empty() && out.back() != ' ') out += ' ';
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool boxed(e2e::PtyApp& app, std::string_view words) {
    return app.wait_for(
        [&](const e2e::Screen& s) { return boxed_words(s).find(words) != std::string::npos; });
}

// Closes the notice that came up by itself.
void close_notice(e2e::PtyApp& app) {
    e2e::keep_still(app);
    app.type("n");
    ASSERT_TRUE(app.wait_for([](const e2e::Screen& s) { return boxed_words(s).empty(); }))
        << app.screen().text();
}

// Into the Git view of the right sidebar.
void to_git_view(e2e::PtyApp& app) {
    app.type("B");      // the right sidebar
    app.type("\x17l");  // Ctrl-w l: into it
    app.type("llll");   // Backlinks → Outgoing → Tags → Outline → Git
    ASSERT_TRUE(app.wait_text("± Git")) << app.screen().text();
}

TEST(GitCutOff, TheNextStartFinishesOrTakesBackWhatAKillLeftAndSaysSoOnce) {
    struct Case {
        const char* name;
        bool detached;
        std::function<void(const Stopped&)> left;  // what the kill left
        const char* title;
        const char* told;
        std::function<void(const Stopped&, e2e::PtyApp&)> then;  // the state and the Git view after
    };
    const Case cases[] = {
        {"marking a.md resolved, inside git's write of the index", false,
         [](const Stopped& s) {
             s.write("a.md", "# A\n\nsettled\n");
             s.write(".git/index.lock", "DIRC");
             s.record("refs/heads/main", s.theirs, "resolve",
                      "path 612e6d64\nname 612e6d64\n" + s.held(".git/index.lock"));
         },
         "Marking a file resolved was cut off.", "The file is still in conflict: mark it as resolved again.",
         [](const Stopped& s, e2e::PtyApp& app) {
             EXPECT_FALSE(s.exists(".git/index.lock"));
             app.type("ggr");  // nothing blocks marking it now
             EXPECT_TRUE(app.wait_text("“a.md” is marked as resolved.")) << app.screen().text();
             EXPECT_EQ(s.git("diff --name-only --diff-filter=U"), "");
         }},
        {"concluding the merge, after the branch moved", false,
         [](const Stopped& s) {
             s.write("a.md", "# A\n\nsettled\n");
             s.git("add a.md");
             s.git("commit -q --no-edit");
             // Killed before the merge state was cleared: git still tells the merge in progress.
             s.write(".git/MERGE_HEAD", s.theirs + "\n");
             s.write(".git/MERGE_MSG", "Merge branch 'up'\n");
             s.write(".git/MERGE_MODE", "");
             s.record("refs/heads/main", s.id("HEAD"), "conclude");
         },
         "The conclusion of a merge was cut off.", "The merge is concluded now",
         [](const Stopped& s, e2e::PtyApp& app) {
             EXPECT_FALSE(s.exists(".git/MERGE_HEAD"));
             EXPECT_TRUE(app.wait_text("No changes since the")) << app.screen().text();
             EXPECT_FALSE(app.screen().shows("A merge is in")) << app.screen().text();
             // One merge commit: nothing is left to conclude a second time.
             EXPECT_EQ(s.git("rev-list --merges main"), s.git("rev-parse main"));
         }},
        {"aborting the merge on a detached HEAD, after the index was put back", true,
         [](const Stopped& s) {
             s.git("read-tree HEAD");
             s.record("HEAD", s.theirs, "abort",
                      s.noted("a.md", s.ours + ":a.md") + s.noted("media/theirs1.bin", "-"));
         },
         "The abort of a merge was cut off.", "finished now: the files and the branch are as they were",
         [](const Stopped& s, e2e::PtyApp& app) {
             EXPECT_FALSE(s.exists(".git/MERGE_HEAD"));
             EXPECT_FALSE(s.exists("media/theirs1.bin"));
             EXPECT_EQ(s.read("a.md"), "# A\n\nours\n");
             EXPECT_EQ(s.id("HEAD"), s.ours);
             EXPECT_EQ(s.git("status --porcelain"), "");
             EXPECT_TRUE(app.wait_text("No changes since the")) << app.screen().text();
             EXPECT_FALSE(app.screen().shows("A merge is in")) << app.screen().text();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stopped setup(c.detached);
        ASSERT_TRUE(setup.exists(".git/MERGE_HEAD"));
        c.left(setup);
        auto app = e2e::PtyApp::start(setup.launch());
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text(c.title)) << app->screen().text() << app->err_text();
        EXPECT_TRUE(boxed(*app, c.told)) << app->screen().text();
        EXPECT_FALSE(setup.exists(".git/quondel-update"));
        ASSERT_NO_FATAL_FAILURE(close_notice(*app));  // the report came up by itself
        ASSERT_NO_FATAL_FAILURE(to_git_view(*app));
        c.then(setup, *app);
        // Told once: it does not come up again.
        EXPECT_EQ(boxed_words(app->screen()).find(c.title), std::string::npos) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// An older build of the app still aborting the merge (its record of the first form names it by its process
// id alone, and it runs): the start leaves the step to it, says so, and writes nothing under it; the
// conflicted file, the merge state and the record stay as that app has them.
TEST(GitCutOff, AStepAnOlderBuildIsStillMakingIsLeftToIt) {
    Stopped setup;
    const std::string conflicted = setup.read("a.md");
    const pid_t older = ::fork();
    ASSERT_GE(older, 0);
    if (older == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> ended(&older, [](const pid_t* p) {
        ::kill(*p, SIGKILL);
        ::waitpid(*p, nullptr, 0);
    });
    setup.record("refs/heads/main", setup.theirs, "abort",
                 setup.noted("a.md", setup.ours + ":a.md") + setup.noted("media/theirs1.bin", "-"), older);
    auto app = e2e::PtyApp::start(setup.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("A step of an older version of the app is under way."))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(boxed(*app,
                      "The file “.git/quondel-update” notes a step that an app of an older version is making "
                      "now. It is left to that app to finish."))
        << app->screen().text();
    EXPECT_FALSE(app->screen().shows("cut off")) << app->screen().text();
    EXPECT_EQ(setup.read("a.md"), conflicted);
    EXPECT_TRUE(setup.exists("media/theirs1.bin"));
    EXPECT_TRUE(setup.exists(".git/MERGE_HEAD"));
    EXPECT_TRUE(setup.exists(".git/quondel-update"));
    EXPECT_EQ(setup.id("HEAD"), setup.ours);
    ASSERT_NO_FATAL_FAILURE(close_notice(*app));
    e2e::quit_cleanly(*app);
}

// An index lock that no step of the app left stays, and marking a file resolved says what it is: the file,
// left by another program, and how to remove it; never "try again".
TEST(GitCutOff, ALockNoStepExplainsIsNamedForWhatItIs) {
    Stopped setup;
    setup.write("a.md", "# A\n\nsettled\n");
    setup.write(".git/index.lock", "");
    auto app = e2e::PtyApp::start(setup.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("settled")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(to_git_view(*app));
    ASSERT_TRUE(app->wait_text("Conflicts  1")) << app->screen().text();
    app->type("ggr");
    EXPECT_TRUE(boxed(*app,
                      "The file “.git/index.lock” is there: git's index is locked by another program, which "
                      "may still be running or may have ended without removing it. Once no git program runs, "
                      "delete that file."))
        << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Try again")) << app->screen().text();
    EXPECT_TRUE(setup.exists(".git/index.lock"));
    ASSERT_NO_FATAL_FAILURE(close_notice(*app));
    e2e::quit_cleanly(*app);
}

// Set remote with git's lock of the settings left: by a change of the app's own that a kill cut off inside
// git's write (the next start removes it, says so once, and the remote can be set), or by no step of the
// app's (named for what it is, and left).
TEST(GitCutOff, ALockOfTheSettingsIsClearedWhenTheAppLeftItAndNamedWhenNot) {
    const auto hex = [](std::string_view bytes) {
        std::string out;
        for (const char c : bytes) {
            constexpr char digits[] = "0123456789abcdef";
            out += digits[static_cast<unsigned char>(c) >> 4];
            out += digits[static_cast<unsigned char>(c) & 15];
        }
        return out;
    };
    const std::string address = "https://example.org/notes.git";
    for (const bool left_by_the_app : {true, false}) {
        SCOPED_TRACE(left_by_the_app ? "left by the app's own step" : "left by no step");
        e2e::TempVault v("git-cut-off", "garden");
        v.git_at(v.dir, "init -q -b main '" + v.vault.string() + "'");
        v.git("config user.name Ann");
        v.git("config user.email ann@example.org");
        v.write("a.md", "# A\n\nfirst\n");
        v.git("add -A");
        v.git("commit -q -m first");
        v.write(".git/config.lock", "[remote \"origin\"]\n\tur");
        if (left_by_the_app) {
            v.write(".git/quondel-update",
                    "quondel update 1\nbranch \nfrom -\nto -\nkind settings\nlog remote\npid " +
                        std::to_string(Stopped::gone()) + "\nset " + hex("remote.origin.url") + " " +
                        hex(address) + "\n" + Stopped::held_line(v.vault / ".git/config.lock"));
        }
        auto app = e2e::PtyApp::start(v.launch());
        ASSERT_TRUE(app);
        if (left_by_the_app) {
            ASSERT_TRUE(app->wait_text("Changing the repository's settings was cut off."))
                << app->screen().text() << app->err_text();
            EXPECT_TRUE(boxed(*app,
                              "The app ended while it wrote the address of the remote “origin” into the "
                              "repository's settings, before git noted it down. Nothing was changed: do it "
                              "again."))
                << app->screen().text();
            EXPECT_FALSE(std::filesystem::exists(v.vault / ".git/config.lock"));
            EXPECT_FALSE(std::filesystem::exists(v.vault / ".git/quondel-update"));
            ASSERT_NO_FATAL_FAILURE(close_notice(*app));
        }
        ASSERT_TRUE(app->wait_text("first")) << app->screen().text() << app->err_text();
        app->settle();
        ASSERT_TRUE(e2e::palette_command(*app, "Git: Set remote", "Git: Set remote…", "Enter done"));
        app->settle();
        app->type(address + "\r");
        if (left_by_the_app) {
            EXPECT_TRUE(app->wait_text("The remote is set.")) << app->screen().text();
            EXPECT_EQ(v.git("config remote.origin.url"), address + "\n");
            // Told once: it does not come up again.
            EXPECT_FALSE(app->screen().shows("was cut off")) << app->screen().text();
        } else {
            ASSERT_TRUE(app->wait_text("The remote could not be set.")) << app->screen().text();
            EXPECT_TRUE(
                boxed(*app,
                      "The file “.git/config.lock” is there: git's settings are locked by another "
                      "program, which may still be running or may have ended without removing it. Once "
                      "no git program runs, delete that file."))
                << app->screen().text();
            EXPECT_FALSE(app->screen().shows("Try again")) << app->screen().text();
            EXPECT_TRUE(std::filesystem::exists(v.vault / ".git/config.lock"));
            EXPECT_EQ(v.git("config remote.origin.url"), "<failed>");
            ASSERT_NO_FATAL_FAILURE(close_notice(*app));
        }
        e2e::quit_cleanly(*app);
    }
}

// A fetch killed while git held its lock of the remote-tracking branch: the next start removes that lock
// when it is still the very file the fetch noted, and says so once; a lock another program made there since
// is named in the same notice, and left.
TEST(GitCutOff, AFetchsLockOfARemoteBranchIsClearedWhenItIsTheFetchsOwn) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "made again by another program" : "the fetch's own");
        e2e::TempVault v("git-cut-off", "garden");
        v.git_at(v.dir, "init -q -b main '" + v.vault.string() + "'");
        v.git("config user.name Ann");
        v.git("config user.email ann@example.org");
        v.write("a.md", "# A\n\nfirst\n");
        v.git("add -A");
        v.git("commit -q -m first");
        v.git("update-ref refs/remotes/origin/main HEAD");
        const std::filesystem::path lock = v.vault / ".git/refs/remotes/origin/main.lock";
        v.write(".git/refs/remotes/origin/main.lock", "");
        const std::string held = Stopped::held_line(lock);
        if (replaced) {
            // Another file for certain: made beside it first, then renamed over it.
            v.write(".git/refs/remotes/origin/main.lock.other", "");
            std::filesystem::rename(lock.string() + ".other", lock);
        }
        v.write(".git/quondel-update", "quondel update 1\nbranch \nfrom -\nto -\nkind refs\nlog fetch\npid " +
                                           std::to_string(Stopped::gone()) + "\n" + held);
        auto app = e2e::PtyApp::start(v.launch());
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("A fetch was cut off.")) << app->screen().text() << app->err_text();
        EXPECT_TRUE(
            boxed(*app,
                  "The app ended while it brought git's copies of the remote's branches up to date "
                  "after a fetch. Those it had not written yet are as they were: fetch again to bring "
                  "them up to date."))
            << app->screen().text();
        const std::string named =
            "The file “.git/refs/remotes/origin/main.lock” is there: git's copy of a branch of a remote is "
            "locked by another program";
        EXPECT_EQ(boxed_words(app->screen()).find(named) != std::string::npos, replaced)
            << app->screen().text();
        EXPECT_EQ(std::filesystem::exists(lock), replaced);
        EXPECT_FALSE(std::filesystem::exists(v.vault / ".git/quondel-update"));
        ASSERT_NO_FATAL_FAILURE(close_notice(*app));
        ASSERT_NO_FATAL_FAILURE(to_git_view(*app));
        // Told once: it does not come up again.
        EXPECT_EQ(boxed_words(app->screen()).find("A fetch was cut off."), std::string::npos)
            << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

}  // namespace git_cut_off_test
