// The git service in the program, end to end on a real repository: the Git view of the right sidebar
// shows the branch, its upstream and what a save changed; a commit from the view's prompt leaves the
// repository clean, and asks first for the name and address when git knows none; a fetch from a remote
// that never answers stops when cancelled; a pull that meets conflicting changes asks how to settle them,
// and the files are settled and the merge concluded from the view.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/beside_remote.hpp"
#include "support/model_chat.hpp"
#include "support/remote_app.hpp"

namespace git_repo_test {

using namespace std::chrono_literals;
using remote_app::env_of;
using remote_app::remote_script;
using remote_app::sign_in;

// Where the vault's repository keeps its git folder: in the vault, in the folder above the vault (a
// sub-folder vault), or in another repository of which the vault is a linked work tree.
enum class Layout { Inside, SubFolder, LinkedWorkTree };

// A vault in a git repository with one commit, run with the git CLI under the test's own home.
struct RepoVault : e2e::TempVault {
    explicit RepoVault(Layout layout = Layout::Inside)
        : TempVault("git", layout == Layout::SubFolder ? "repo/garden" : "garden") {
        const std::filesystem::path top = layout == Layout::Inside      ? vault
                                          : layout == Layout::SubFolder ? vault.parent_path()
                                                                        : dir / "main";
        git_at(dir, "init -q -b main '" + top.string() + "'");
        git_at(top, "config user.name Ann");
        git_at(top, "config user.email ann@example.org");
        if (layout == Layout::LinkedWorkTree) {
            git_at(top, "commit -q --allow-empty -m start");
            git_at(top, "worktree add -q -b notes '" + vault.string() + "'");
        }
        write("a.md", "# A\n\nfirst\n");
        git("add -A");
        git("commit -q -m first");
    }
    // The program, with the Git view of the right sidebar shown and the editor's pane focused; `env` is
    // added to its environment.
    std::unique_ptr<e2e::PtyApp> start(std::vector<std::pair<std::string, std::string>> env = {}) const {
        e2e::Launch l = launch();
        l.env = std::move(env);
        auto app = e2e::PtyApp::start(l);
        if (!app) return app;
        if (!app->wait_text("first")) ADD_FAILURE() << app->screen().text() << app->err_text();
        app->type("B");      // the right sidebar
        app->type("\x17l");  // Ctrl-w l: into it
        app->type("llll");   // Backlinks → Outgoing → Tags → Outline → Git
        if (!app->wait_text("± Git")) ADD_FAILURE() << app->screen().text();
        return app;
    }
};

TEST(GitRepo, TheGitViewShowsTheBranchItsUpstreamAndASavedChange) {
    RepoVault setup;
    ASSERT_NE(setup.git("init -q --bare ../origin.git"), "<failed>");
    ASSERT_NE(setup.git("remote add origin ../origin.git"), "<failed>");
    ASSERT_NE(setup.git("push -q -u origin main"), "<failed>");
    auto app = setup.start();
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->wait_text("origin/main  ↑0 ↓0")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("No changes since the")) << app->screen().text();
    app->type("\x17h");  // back to the note, typed into and saved
    app->type("ixyz\x1b");
    app->type("\x13");
    app->type("\x1b");  // and back to the reading view
    ASSERT_TRUE(setup.file_becomes("a.md", "xyz# A\n\nfirst\n"));
    EXPECT_TRUE(app->wait_text("M a.md")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("No changes since the")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// The words of the question dialog on screen (below).
std::string dialog_words(const e2e::Screen& s);

// The program on the vault with a new file "b.md", committed from the Git view's prompt as "add b".
std::unique_ptr<e2e::PtyApp> commits_b(const RepoVault& setup) {
    setup.write("b.md", "# B\n");
    auto app = setup.start();
    if (!app) return app;
    if (!app->wait_text("A b.md")) ADD_FAILURE() << app->screen().text();
    app->type("c");
    if (!app->wait_text("Commit message")) ADD_FAILURE() << app->screen().text();
    app->type("add b\r");
    return app;
}

TEST(GitRepo, ACommitFromThePromptLeavesTheRepositoryClean) {
    RepoVault setup;
    auto app = commits_b(setup);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
    EXPECT_EQ(setup.git("log -1 --format=%s"), "add b\n");
    EXPECT_EQ(setup.git("status --porcelain"), "");
    e2e::quit_cleanly(*app);
}

TEST(GitRepo, ACommitWithoutAnIdentityAsksForItAndThenIsMade) {
    RepoVault setup;
    // Git knows no name or address: none in the repository, the test's home or the system's settings.
    ASSERT_NE(setup.git("config --unset user.name"), "<failed>");
    ASSERT_NE(setup.git("config --unset user.email"), "<failed>");
    auto app = commits_b(setup);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Your name")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("The commit was not made.")) << app->screen().text();
    e2e::keep_still(*app);  // the prompt came up by itself
    app->type("Bea Example\r");
    ASSERT_TRUE(app->wait_text("Your e-mail address")) << app->screen().text();
    e2e::keep_still(*app);  // it follows the name's prompt, and waits as that one did
    app->type("bea@example.org\r");
    EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
    EXPECT_EQ(setup.git("log -1 '--format=%s|%an|%ae'"), "add b|Bea Example|bea@example.org\n");
    EXPECT_EQ(setup.git("config --local user.name"), "Bea Example\n");
    EXPECT_EQ(setup.git("config --local user.email"), "bea@example.org\n");
    EXPECT_EQ(setup.git("status --porcelain"), "");
    e2e::quit_cleanly(*app);
}

TEST(GitRepo, ACommitMadeByAnotherProgramShowsWithinASecond) {
    struct Case {
        std::string name;
        Layout layout;
    };
    const Case cases[] = {
        {"the git folder in the vault", Layout::Inside},
        {"a sub-folder vault", Layout::SubFolder},
        {"a linked work tree", Layout::LinkedWorkTree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepoVault setup(c.layout);
        ASSERT_EQ(setup.git("log -1 --format=%s"), "first\n");
        setup.write("b.md", "# B\n");
        auto app = setup.start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("A b.md")) << app->screen().text();
        ASSERT_NE(setup.git("add b.md"), "<failed>");
        // The index the git CLI wrote may be read first; the panel follows the commit.
        app->settle(600ms);
        ASSERT_NE(setup.git("commit -q -m b"), "<failed>");
        EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// A server that takes connections and never says a word, until it is dropped.
class Silent {
  public:
    Silent() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            ADD_FAILURE() << "no listening socket";
            return;
        }
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] {
            while (!done_) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) held_.push_back(c);
            }
        });
    }
    ~Silent() {
        done_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        for (int c : held_) ::close(c);
        ::close(fd_);
    }
    Silent(const Silent&) = delete;
    Silent& operator=(const Silent&) = delete;

    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::vector<int> held_;
    std::thread thread_;
};

// The record's line for the file `rel` of `setup` a step writes: the blob it holds now ("-": none), and the
// blob `written` (a revision's, "rev:path"; "-": the step removes the file).
std::string noted(const RepoVault& setup, const std::string& rel, const std::string& written) {
    std::string hex;
    for (const char c : rel) {
        constexpr char digits[] = "0123456789abcdef";
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    const bool there = std::filesystem::exists(setup.vault / rel);
    const std::string before = there ? setup.git("hash-object '" + rel + "'").substr(0, 40) : "-";
    const std::string blob = written == "-" ? "-" : setup.git("rev-parse " + written).substr(0, 40);
    return "file " + hex + " " + before + " " + blob + " " + (written == "-" ? "0" : "33188") + "\n";
}

// A pull killed while it wrote the files left the note changed, a new file not written yet, the branch
// unmoved and its record: the next start finishes it before the changes are read, and says so once.
TEST(GitRepo, AnUpdateACrashCutOffIsFinishedAtTheNextStart) {
    RepoVault setup;
    const std::string first = setup.git("rev-parse HEAD").substr(0, 40);
    setup.git("checkout -q -b up");
    setup.write("a.md", "# A\n\ntheirs\n");
    setup.write("media/theirs1.bin", std::string(100'000, 'x'));
    setup.git("add -A");
    setup.git("commit -q -m theirs");
    const std::string theirs = setup.git("rev-parse HEAD").substr(0, 40);
    setup.git("checkout -q main");
    const std::string files = noted(setup, "a.md", theirs + ":a.md") +
                              noted(setup, "media/theirs1.bin", theirs + ":media/theirs1.bin");
    setup.write("a.md", "# A\n\ntheirs\n");
    setup.write(".git/quondel-update",
                "quondel update 1\nbranch refs/heads/main\nfrom " + first + "\nto " + theirs +
                    "\nkind forward\nlog merge origin/main: Fast-forward\npid 0\n" + files);
    auto app = e2e::PtyApp::start(setup.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("theirs")) << app->screen().text() << app->err_text();
    // The first reading of the repository, at the start, settles the update and reports it.
    ASSERT_TRUE(app->wait_text("A pull or merge was cut off.")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("That update is finished now")) << app->screen().text();
    EXPECT_EQ(setup.git("rev-parse main").substr(0, 40), theirs);
    EXPECT_EQ(setup.git("status --porcelain"), "");
    EXPECT_EQ(setup.read("media/theirs1.bin").size(), 100'000u);
    e2e::keep_still(*app);  // the report came up by itself
    app->type("n");         // and is closed; what it said stays on the message line
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return dialog_words(s).empty(); }))
        << app->screen().text();
    app->type("B");      // the right sidebar
    app->type("\x17l");  // Ctrl-w l: into it
    app->type("llll");   // Backlinks → Outgoing → Tags → Outline → Git
    EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// An abort killed once it had put the index back, but not yet the files: the merge state stays, and a
// commit would conclude the merge without the other side's changes. The next start finishes the abort
// before the changes are read, and says so once; no merge is left to conclude.
TEST(GitRepo, AnAbortACrashCutOffIsFinishedAtTheNextStart) {
    RepoVault setup;
    setup.git("checkout -q -b up");
    setup.write("a.md", "# A\n\ntheirs\n");
    setup.write("media/theirs1.bin", std::string(100'000, 'x'));
    setup.git("add -A");
    setup.git("commit -q -m theirs");
    const std::string theirs = setup.git("rev-parse HEAD").substr(0, 40);
    setup.git("checkout -q main");
    setup.write("a.md", "# A\n\nours\n");
    setup.git("commit -q -am ours");
    const std::string ours = setup.git("rev-parse HEAD").substr(0, 40);
    setup.git("merge -q up");  // stops at the conflict in a.md
    ASSERT_TRUE(std::filesystem::exists(setup.vault / ".git/MERGE_HEAD"));
    // The abort's index, HEAD's, is written; the files still carry the merge's.
    setup.git("read-tree HEAD");
    setup.write(".git/quondel-update", "quondel update 1\nbranch refs/heads/main\nfrom " + ours + "\nto " +
                                           theirs + "\nkind abort\nlog \npid 0\n" +
                                           noted(setup, "a.md", ours + ":a.md") +
                                           noted(setup, "media/theirs1.bin", "-"));
    auto app = e2e::PtyApp::start(setup.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("ours")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(app->wait_text("The abort of a merge was cut off.")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("finished now: the files and the branch are as they were"))
        << app->screen().text();
    EXPECT_FALSE(std::filesystem::exists(setup.vault / ".git/MERGE_HEAD"));
    EXPECT_FALSE(std::filesystem::exists(setup.vault / "media/theirs1.bin"));
    EXPECT_EQ(setup.read("a.md"), "# A\n\nours\n");
    EXPECT_EQ(setup.git("rev-parse main").substr(0, 40), ours);
    EXPECT_EQ(setup.git("status --porcelain"), "");
    e2e::keep_still(*app);  // the report came up by itself
    app->type("n");         // and is closed
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return dialog_words(s).empty(); }))
        << app->screen().text();
    app->type("B");      // the right sidebar
    app->type("\x17l");  // Ctrl-w l: into it
    app->type("llll");   // Backlinks → Outgoing → Tags → Outline → Git: no merge to conclude
    EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("conclude")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// Types the keys for a pull from the Git view and for the note a.md at once, as one burst: `p`, Ctrl-w h to
// the note, and `into` (`i`: into its editor, at its start; `/`: into its find line); then `text`, a key
// every 60 ms, as the pull goes on. `each` sees the screen after every key.
void pulls_while_typing(e2e::PtyApp& app, std::string_view into, std::string_view text,
                        const std::function<void(const e2e::Screen&)>& each) {
    ASSERT_TRUE(app.wait_text("p: pull")) << app.screen().text();
    app.type("p\x17h" + std::string(into));
    e2e::type_on(app, text, 60ms, each);
}

// The word on the message line for a key the box on top dropped: typed on from before it came up or, when
// the machine was slow to show it, in its first moment.
bool says_dropped(const e2e::Screen& s) {
    return s.shows("A key typed before this came up was dropped.") ||
           s.shows("A key typed the moment this came up was dropped");
}

// Esc to the editor's normal mode, and Esc again to the reading view.
void leaves_the_editor(e2e::PtyApp& app) {
    app.type("\x1b");
    app.settle();
    app.type("\x1b");
    app.settle();
}

// Watches a box the program puts up by itself while keys come: whether it came up, and whether it went
// again (a key answered or closed it).
struct Watch {
    std::string title;
    bool shown = false;
    bool closed = false;
    void operator()(const e2e::Screen& s) {
        const bool now = s.shows(title);
        closed = closed || (shown && !now);
        shown = shown || now;
    }
};

// A pull that fails while the user types into a note: the problem's notice comes up over the editor and
// takes none of the keys, which go into the note; turned to with Esc (twice: the first leaves insert mode)
// and closed once the keyboard was
// quiet, it leaves the failure on the message line.
TEST(GitRepo, APullThatFailsWhileTheUserTypesLeavesItsFailureReadable) {
    RepoVault setup;
    // Nothing listens there: the pull fails at once.
    ASSERT_NE(setup.git("remote add origin https://127.0.0.1:9/r.git"), "<failed>");
    setup.git("config branch.main.remote origin");
    setup.git("config branch.main.merge refs/heads/main");
    auto app = setup.start();
    ASSERT_TRUE(app);
    Watch notice{"Nothing was pulled."};
    const std::string typed = "the notes of today are not done yet, nor any";
    pulls_while_typing(*app, "i", typed, std::ref(notice));
    ASSERT_TRUE(notice.shown) << app->screen().text();
    EXPECT_FALSE(notice.closed) << app->screen().text();
    EXPECT_TRUE(setup.file_becomes("a.md", typed + "# A\n\nfirst\n")) << setup.read("a.md");
    app->type("\x1b");  // out of insert mode; the next Esc, from normal mode, turns to the notice
    ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
    app->settle();
    app->type("\x1b");
    e2e::keep_still(*app);
    app->type("n");
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return dialog_words(s).empty(); }))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Nothing was pulled.")) << app->screen().text();
    leaves_the_editor(*app);
    e2e::quit_cleanly(*app);
}

TEST(GitRepo, AFetchThatStallsStopsWhenCancelled) {
    Silent remote;
    RepoVault setup;
    ASSERT_NE(setup.git("remote add origin https://127.0.0.1:" + std::to_string(remote.port()) + "/r.git"),
              "<failed>");
    auto app = setup.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("f: fetch")) << app->screen().text();
    app->type("f");
    ASSERT_TRUE(app->wait_text("X: cancel")) << app->screen().text();
    app->type("X");
    EXPECT_TRUE(app->wait_text("Cancelled.", std::chrono::seconds(10))) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// The words of the question dialog on screen (64 columns wide, centred): its body and keys line, inside
// the border, with every run of blanks and line ends made one blank.
std::string dialog_words(const e2e::Screen& s) {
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

// The notice of a pull that failed offers to start a chat with the agent about it: taken from the Git view,
// the agent's tab shows the chat and has the focus, so the keys that follow go there (in the Git view, `c`
// would ask for a commit message).
TEST(GitRepo, AskingTheAgentAboutAProblemTakesTheFocusToItsTab) {
    RepoVault setup;
    // Nothing listens there: the pull fails at once.
    ASSERT_NE(setup.git("remote add origin https://127.0.0.1:9/r.git"), "<failed>");
    setup.git("config branch.main.remote origin");
    setup.git("config branch.main.merge refs/heads/main");
    const model_chat::ModelServer server(setup.dir,
                                         model_chat::json::array({model_chat::text_reply("Looked.")}));
    model_chat::set_endpoint(setup, server.port());
    auto app = setup.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("p: pull")) << app->screen().text();
    app->type("p");
    ASSERT_TRUE(app->wait_text("Start chat")) << app->screen().text();
    e2e::keep_still(*app);  // the notice came up by itself
    app->type("y");
    ASSERT_TRUE(app->wait_text("Something I asked git")) << app->screen().text() << app->err_text();
    app->type("c");
    app->wait_for([](const e2e::Screen& s) { return s.shows("Commit message"); }, 1s);
    EXPECT_FALSE(app->screen().shows("Commit message")) << app->screen().text();
    app->type("\x1b");
    app->settle();
    e2e::quit_cleanly(*app);
}

// A box the program puts up by itself takes no key typed before the user could see it: a key typed within
// half a second of its coming goes to what had the keys before it came. Here a push fails at once and its
// notice comes up over the note: the `:` typed right then opens the palette, "Open settings" goes into it
// and Enter opens the settings (on the note, `O`, `n`... would have closed the notice and typed into the
// note). The notice waits behind the settings and comes once they close.
TEST(GitRepo, KeysTypedBeforeAFailedPushsNoticeShowedGoWhereTheyWereTypedFor) {
    RepoVault setup;
    // Nothing listens there: the push fails at once.
    ASSERT_NE(setup.git("remote add origin https://127.0.0.1:9/r.git"), "<failed>");
    setup.git("config branch.main.remote origin");
    setup.git("config branch.main.merge refs/heads/main");
    auto app = setup.start();
    ASSERT_TRUE(app);
    app->type("\x17h");  // Ctrl-w h: the note
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Git: Push", "Git: Push", "n Close"));
    app->type(":");
    e2e::type_on(*app, "Open settings", 30ms);
    app->type("\r");
    ASSERT_TRUE(app->wait_text("Find a setting")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("n Close")) << app->screen().text();
    app->type("\x1b");  // the settings close: the notice comes now
    ASSERT_TRUE(app->wait_text("n Close")) << app->screen().text();
    e2e::keep_still(*app);
    app->type("n");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("n Close"); }))
        << app->screen().text();
    EXPECT_EQ(setup.read("a.md"), "# A\n\nfirst\n");
    EXPECT_EQ(setup.git("status --porcelain"), "");
    e2e::quit_cleanly(*app);
}

// The name a commit asks for comes up a moment after the commit's Enter: a Ctrl-o typed right then opens
// the quick switcher, which gets what is typed next, and the name's prompt comes once it closes. The
// e-mail prompt that follows the name waits too: an address typed before it could be seen is dropped, with
// a word on the message line, and taken once typed again.
TEST(GitRepo, TheNameACommitAsksForTakesNoKeyTypedBeforeItCame) {
    RepoVault setup;
    ASSERT_NE(setup.git("config --unset user.name"), "<failed>");
    ASSERT_NE(setup.git("config --unset user.email"), "<failed>");
    auto app = commits_b(setup);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Your name")) << app->screen().text();
    app->type("\x0f");  // Ctrl-o
    e2e::type_on(*app, "b.md", 30ms);
    ASSERT_TRUE(app->wait_text("› b.md")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Quick switcher")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Your name")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_text("Your name")) << app->screen().text();
    e2e::keep_still(*app);
    app->type("Bea Example\r");
    ASSERT_TRUE(app->wait_text("Your e-mail address")) << app->screen().text();
    app->type("typed@too.soon\r");
    EXPECT_TRUE(app->wait_for(says_dropped)) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Your e-mail address")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("typed@too.soon")) << app->screen().text();
    e2e::keep_still(*app);
    app->type("bea@example.org\r");
    EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
    EXPECT_EQ(setup.git("log -1 '--format=%s|%an|%ae'"), "add b|Bea Example|bea@example.org\n");
    e2e::quit_cleanly(*app);
}

// The same with the agent's tab already in front and the focus in the Git view: asking the agent asks to
// show its tab, so the focus goes there although the main pane shows the tab it showed.
TEST(GitRepo, AskingTheAgentWhileItsTabIsInFrontTakesTheFocusToIt) {
    RepoVault setup;
    ASSERT_NE(setup.git("remote add origin https://127.0.0.1:9/r.git"), "<failed>");
    setup.git("config branch.main.remote origin");
    setup.git("config branch.main.merge refs/heads/main");
    const model_chat::ModelServer server(setup.dir,
                                         model_chat::json::array({model_chat::text_reply("Looked.")}));
    model_chat::set_endpoint(setup, server.port());
    auto app = setup.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(
        e2e::palette_command(*app, "Agent: Toggle agent", "Agent: Toggle agent", "i writes a message"));
    app->type("\x17l");  // Ctrl-w l: back into the Git view
    ASSERT_TRUE(app->wait_text("p: pull")) << app->screen().text();
    app->type("p");
    ASSERT_TRUE(app->wait_text("Start chat")) << app->screen().text();
    e2e::keep_still(*app);  // the notice came up by itself
    app->type("y");
    ASSERT_TRUE(app->wait_text("Something I asked git")) << app->screen().text() << app->err_text();
    app->type("c");
    app->wait_for([](const e2e::Screen& s) { return s.shows("Commit message"); }, 1s);
    EXPECT_FALSE(app->screen().shows("Commit message")) << app->screen().text();
    app->type("\x1b");
    app->settle();
    e2e::quit_cleanly(*app);
}

// Runs the AtTheTestRemoteApp suite beside the tests' https remote (lighttpd with basic auth), where the
// program signs in; run directly, that suite skips.
TEST(GitRemote, SignsInBesideTheTestRemote) {
    const std::filesystem::path script = remote_script();
    ASSERT_TRUE(std::filesystem::exists(script)) << script;
    ostrel_git_test::run_beside_remote(script, "AtTheTestRemoteApp.*");
}

TEST(AtTheTestRemoteApp, AWrongKeptPasswordAsksForTheSignInAgain) {
    const std::string url = env_of("TEST_GIT_URL");
    if (url.empty()) GTEST_SKIP() << "runs beside the test remote (GitRemote)";
    RepoVault setup;
    ASSERT_NE(setup.git("remote add origin " + url), "<failed>");
    // No password store reachable: the program's environment names no session bus.
    auto app = setup.start({{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}});
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("f: fetch")) << app->screen().text();
    app->type("f");
    ASSERT_TRUE(app->wait_text("User name at localhost:")) << app->screen().text();
    e2e::keep_still(*app);  // the prompt came up by itself
    app->type(env_of("TEST_GIT_USER") + "\r");
    ASSERT_TRUE(app->wait_text("Password or token for")) << app->screen().text();
    // The prompt says where the password goes on a system without a password store.
    const std::string site = url.substr(8, url.find('/', 8) - 8);
    const std::string in_settings = "This system has no password store: the sign-in for “" + site +
                                    "” is kept in settings.json, readable by anyone who can read your files.";
    EXPECT_NE(
        dialog_words(app->screen()).find("Password or token for " + site + ": not shown. " + in_settings),
        std::string::npos)
        << dialog_words(app->screen());
    e2e::keep_still(*app);
    app->type("not-the-password\r");
    // Kept in the settings, it is tried at once and refused; the place it was kept in stays readable,
    // whole, until it is closed, and then the sign-in is asked for again.
    ASSERT_TRUE(app->wait_text("was not accepted")) << app->screen().text();
    EXPECT_NE(dialog_words(app->screen()).find(in_settings), std::string::npos)
        << dialog_words(app->screen());
    e2e::keep_still(*app);
    app->type("n");
    ASSERT_TRUE(app->wait_text("User name at localhost:")) << app->screen().text();
    e2e::keep_still(*app);
    app->type(env_of("TEST_GIT_USER") + "\r");
    ASSERT_TRUE(app->wait_text("Password or token for")) << app->screen().text();
    e2e::keep_still(*app);
    app->type(env_of("TEST_GIT_PASSWORD") + "\r");
    EXPECT_TRUE(app->wait_text("Fetched.")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("settings.json")) << app->screen().text();
    e2e::keep_still(*app);
    app->type("n");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("settings.json"); }));
    EXPECT_NE(setup.git("rev-parse --verify -q refs/remotes/origin/main"), "<failed>");
    e2e::quit_cleanly(*app);
}

// The palette's "Git: Sign in…" asks for the remote's host and keeps the sign-in: the fetch that follows
// asks nothing. Without a remote it refuses.
TEST(AtTheTestRemoteApp, TheSignInRowSignsInAtTheRemotesHost) {
    const std::string url = env_of("TEST_GIT_URL");
    if (url.empty()) GTEST_SKIP() << "runs beside the test remote (GitRemote)";
    RepoVault setup;
    {
        auto app = setup.start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(e2e::palette_command(*app, "Git: Sign in", "Git: Sign in…",
                                         "This vault has no remote to sign in at"));
        e2e::quit_cleanly(*app);
    }
    ASSERT_NE(setup.git("remote add origin " + url), "<failed>");
    auto app = setup.start({{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}});
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("f: fetch")) << app->screen().text();
    ASSERT_TRUE(e2e::palette_command(*app, "Git: Sign in", "Git: Sign in…", "User name at localhost:"));
    sign_in(*app);
    app->type("f");
    EXPECT_TRUE(app->wait_text("Fetched.")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("User name at")) << app->screen().text();
    EXPECT_NE(setup.git("rev-parse --verify -q refs/remotes/origin/main"), "<failed>");
    e2e::quit_cleanly(*app);
}

// The notes in conflict, in the order the Git view lists them.
constexpr const char* kParted[] = {"kept.md", "mine.md", "theirs.md"};
// What each of them holds after the pull: both sides between git's markers.
constexpr std::string_view kBothSides = "<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> origin/main\n";

// A vault and a repository of its own at the test remote that parted after the commit "start": the
// notes of `kParted` said "first" then, and since then say "mine" here and "theirs" at the remote.
struct Parted : RepoVault {
    explicit Parted(std::span<const char* const> parted = kParted) {
        const std::filesystem::path bare =
            std::filesystem::path(env_of("TEST_GIT_REPOS")) / (dir.filename().string() + ".git");
        git_at(dir, "init -q --bare -b main '" + bare.string() + "'");
        for (const char* note : parted) write(note, "first\n");
        git("add -A");
        git("commit -q -m start");
        git("push -q '" + bare.string() + "' main");
        std::string url = env_of("TEST_GIT_URL");
        url.replace(url.rfind('/') + 1, std::string::npos, bare.filename().string());
        git("remote add origin " + url);
        git("config branch.main.remote origin");
        git("config branch.main.merge refs/heads/main");
        git("update-ref refs/remotes/origin/main HEAD");
        const std::filesystem::path other = dir / "other";
        git_at(dir, "clone -q '" + bare.string() + "' other");
        for (const char* note : parted) std::ofstream(other / note, std::ios::binary) << "theirs\n";
        git_at(other, "-c user.name=Bo -c user.email=bo@example.org commit -q -a -m theirs");
        git_at(other, "push -q origin main");
        theirs = git_at(other, "rev-parse HEAD");
        for (const char* note : parted) write(note, "mine\n");
        git("commit -q -a -m mine");
        mine = git("rev-parse HEAD");
    }
    std::string mine, theirs;  // the two tips, each with its line end
};

TEST(AtTheTestRemoteApp, APullThatMeetsConflictsIsSettledAndConcludedFromTheGitView) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitRemote)";
    Parted setup;
    auto app = setup.start({{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}});
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("p: pull")) << app->screen().text();
    app->type("p");
    // Signed in, the pull runs again and stops at the three notes: the message line says so.
    sign_in(*app, "The merge stopped: 3 files conflict.");
    // The merge stops at the three notes. No agent is set up: the question offers to settle them by hand
    // or to abort the merge, and says how to settle a file.
    ASSERT_TRUE(app->wait_text("Merge conflicts")) << app->screen().text();
    const std::string asked = dialog_words(app->screen());
    for (const char* said : {
             "The merge brought changes that conflict with yours in 3 files. ",
             "To settle a file yourself: edit it until no conflict markers (<<<<<<<, >>>>>>>) are left, ",
             "mark it as resolved in the Git panel, and conclude the merge there when none is left. ",
             "(No agent is set up: its endpoint is set in the settings, AI agent.) ",
             "n Settle them myself a Abort merge",
         })
        EXPECT_NE(asked.find(said), std::string::npos) << asked;
    EXPECT_EQ(asked.find("Let the agent help"), std::string::npos) << asked;
    for (const char* note : kParted) EXPECT_EQ(setup.read(note), kBothSides) << note;
    e2e::keep_still(*app);  // the question came up by itself
    app->type("n");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Merge conflicts"); }))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("A merge is in")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Conflicts  3")) << app->screen().text();

    // Each step settles the first note still in conflict: its editor opened from its changes with the
    // keys typed there (none: the markers stay), then the keys that mark it resolved.
    struct Step {
        std::string note;
        std::string edit;
        std::string mark;
        std::string told;
        std::string_view holds;
        int left;  // the notes still in conflict after it
    };
    const Step steps[] = {
        {"kept.md", "", "ggr", "“kept.md” still has conflict markers", kBothSides, 3},
        {"kept.md", "", ":keep conflict markers\r", "“kept.md” is marked as resolved.", kBothSides, 2},
        {"mine.md", "ggddj3dd", "ggr", "“mine.md” is marked as resolved.", "mine\n", 1},
        {"theirs.md", "gg3ddjdd", "ggr", "“theirs.md” is marked as resolved.", "theirs\n", 0},
    };
    int left = 3;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.note + " marked with " + s.mark);
        app->type("gg\r");  // the first note in conflict: its changes
        ASSERT_TRUE(app->wait_text("o: open the file")) << app->screen().text();
        if (!s.edit.empty()) {
            app->type("\x17h");  // Ctrl-w h: to its changes, and from there into the note's editor
            app->type("oe" + s.edit + "\x13");  // edited in normal mode and saved
            EXPECT_TRUE(setup.file_becomes(s.note, s.holds)) << setup.read(s.note);
            app->type("\x17l");  // back to the Git view
        }
        app->type(s.mark);
        EXPECT_TRUE(app->wait_text(s.told)) << app->screen().text();
        EXPECT_EQ(setup.read(s.note), s.holds);
        const std::string unmerged = setup.git("diff --name-only --diff-filter=U");
        EXPECT_EQ(unmerged.find(s.note) == std::string::npos, s.left < left) << unmerged;
        if (s.left == left) {
            e2e::keep_still(*app);
            app->type("n");  // the refusal's question closed: typed alone, it acts once no key followed
            ASSERT_TRUE(app->wait_for([](const e2e::Screen& sc) { return !sc.shows("n Close"); }))
                << app->screen().text();
        }
        left = s.left;
        const std::string heading = "Conflicts  " + std::to_string(left);
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen& sc) {
            return left > 0 ? sc.shows(heading) : !sc.shows("Conflicts  ");
        })) << app->screen().text();
    }
    EXPECT_TRUE(app->screen().shows("Changes  2")) << app->screen().text();  // kept.md and theirs.md

    // The commit with the merge's own message concludes it.
    app->type("c");
    ASSERT_TRUE(app->wait_text("Commit message")) << app->screen().text();
    app->type("\r");
    EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("A merge is in")) << app->screen().text();
    EXPECT_EQ(setup.git("log -1 --format=%P"), setup.mine.substr(0, 40) + " " + setup.theirs);
    EXPECT_EQ(setup.git("log -1 --format=%s"), "Merge remote-tracking branch 'origin/main'\n");
    EXPECT_EQ(setup.git("show HEAD:kept.md"), kBothSides);
    EXPECT_EQ(setup.git("show HEAD:mine.md"), "mine\n");
    EXPECT_EQ(setup.git("show HEAD:theirs.md"), "theirs\n");
    EXPECT_EQ(setup.git("status --porcelain"), "");
    e2e::quit_cleanly(*app);
}

// The tabs of the notes a pull leaves in conflict stay theirs: the files are there, with both sides in them.
// The merge's check-out removes each such file before it writes it with both sides; with many files to
// write (here: each file of the check-out slowed down), the watcher sees them missing meanwhile.
TEST(AtTheTestRemoteApp, TheTabsOfNotesInConflictStayOnThem) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitRemote)";
    Parted setup;
    auto app = setup.start(
        {{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}, {"QUONDEL_FAULTS", "slowcheckout"}});
    ASSERT_TRUE(app);
    app->type("\x17h");  // Ctrl-w h: back to the editor
    for (const char* note : kParted) {
        const std::string name = std::filesystem::path(note).stem().string();
        app->type("\x14");  // a new tab, and the note in it
        app->settle();
        app->type("\x0f");
        app->settle();
        app->type(name);
        app->settle();
        app->type("\r");
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) {
            return s.row(1).find(name) != std::string::npos;
        })) << app->screen().text();
    }
    const std::string tabs = app->screen().row(1);
    app->type("\x17l");  // the Git view
    ASSERT_TRUE(app->wait_text("p: pull")) << app->screen().text();
    app->type("p");
    sign_in(*app, "The merge stopped: 3 files conflict.");
    ASSERT_TRUE(app->wait_text("Merge conflicts")) << app->screen().text();
    e2e::keep_still(*app);
    app->type("n");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Merge conflicts"); }))
        << app->screen().text();
    for (const char* note : kParted) EXPECT_EQ(setup.read(note), kBothSides) << note;
    EXPECT_EQ(app->screen().row(1), tabs) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("New tab")) << app->screen().text();
    // The tab in front shows what its file holds now.
    EXPECT_TRUE(app->screen().shows("<<<<<<< HEAD")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// In German, a pull that meets one conflict: the counts read as one, and the abort question's no-choice says
// that the merge goes on (and it does).
TEST(AtTheTestRemoteApp, InGermanOneConflictReadsAsOneAndTheAbortQuestionKeepsTheMergeOnNo) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitRemote)";
    const char* one[] = {"mine.md"};
    Parted setup(one);
    const std::filesystem::path settings = setup.home() / ".local" / "share" / "Quondel";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "settings.json") << "{\"language\": 1}\n";
    auto app = setup.start({{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}});
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("p: Pull")) << app->screen().text();
    app->type("p");
    ASSERT_TRUE(app->wait_text("Benutzername bei localhost")) << app->screen().text();
    e2e::keep_still(*app);
    app->type(env_of("TEST_GIT_USER") + "\r");
    ASSERT_TRUE(app->wait_text("Passwort oder Token für")) << app->screen().text();
    e2e::keep_still(*app);
    app->type(env_of("TEST_GIT_PASSWORD") + "\r");
    // Where the sign-in was kept is shown until it is closed; meanwhile the pull runs again and stops.
    ASSERT_TRUE(app->wait_text("settings.json")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("Der Merge ist angehalten: 1 Datei steht in")) << app->screen().text();
    e2e::keep_still(*app);
    app->type("n");
    ASSERT_TRUE(app->wait_text("Merge-Konflikte")) << app->screen().text();
    EXPECT_NE(dialog_words(app->screen()).find("die in 1 Datei mit deinen in Konflikt stehen."),
              std::string::npos)
        << dialog_words(app->screen());
    e2e::keep_still(*app);
    app->type("n");  // settle it myself
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Merge-Konflikte"); }))
        << app->screen().text();
    app->type("A");  // abort the merge from the Git view: asks first
    ASSERT_TRUE(app->wait_text("Den Merge abbrechen?")) << app->screen().text();
    EXPECT_NE(dialog_words(app->screen()).find("y Merge abbrechen n Weiter mergen"), std::string::npos)
        << dialog_words(app->screen());
    e2e::keep_still(*app);  // an answer is its key typed alone, not on the heels of the A
    app->type("n");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Den Merge abbrechen?"); }))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Ein Merge läuft.")) << app->screen().text();
    EXPECT_NE(setup.git("rev-parse -q --verify MERGE_HEAD"), "<failed>");
    e2e::quit_cleanly(*app);
}

// The keys typed while a pull runs are not answers to what it asks, also after a pause to think: the
// sign-in it asks for (which would send them to the remote and keep them in the settings) takes none of
// the keys typed into the note, which the note gets; the conflicts it meets (where `a` and then `y` would
// abort the merge) take none of the keys typed into the note's find line (typed into the note, they would
// stop the merge before it began: a merge starts from a vault without changes), which the find line gets.
// Esc leaves the text and turns to the box, which takes a key once the keyboard was quiet.
TEST(AtTheTestRemoteApp, KeysTypedWhileAPullRunsAreNotAnswersToWhatItAsks) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitRemote)";
    struct Case {
        const char* name;
        bool signed_in;  // the sign-in is kept before the pull: it meets the conflicts
        const char* into;
        std::string typed;
        std::string after_pause;  // typed after 0.8 s of thought
        const char* asked;
        const char* close;
    };
    const Case cases[] = {
        {"the sign-in", false, "i", "meeting notes\rbudget is tight\rnext steps ",
         "my secret plan\rsecond paragraph here\rand so on", "User name at localhost:", "\x1b"},
        {"the conflicts", true, "/", "yesterday was fine, all day", " anyway, yes", "Merge conflicts", "n"},
    };
    const char* one[] = {"mine.md"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parted setup(one);
        auto app = setup.start({{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}});
        ASSERT_TRUE(app);
        if (c.signed_in) {
            ASSERT_TRUE(app->wait_text("f: fetch")) << app->screen().text();
            app->type("f");
            sign_in(*app);
        }
        const std::filesystem::path settings =
            setup.home() / ".local" / "share" / "Quondel" / "settings.json";
        const std::string settings_before = e2e::slurp(settings);
        Watch box{c.asked};
        pulls_while_typing(*app, c.into, c.typed, std::ref(box));
        ASSERT_TRUE(box.shown) << app->screen().text();
        app->look(800ms);
        e2e::type_on(*app, c.after_pause, 60ms, std::ref(box));
        EXPECT_FALSE(box.closed) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Esc or a click turns to the box.") ||
                    app->screen().shows("Esc twice turns to the box."))
            << app->screen().text();
        EXPECT_EQ(e2e::slurp(settings), settings_before);
        const std::string all = c.typed + c.after_pause;
        if (c.signed_in) {
            EXPECT_NE(setup.git("rev-parse -q --verify MERGE_HEAD"), "<failed>");  // not aborted
            // The find line got them all (its end is shown).
            EXPECT_TRUE(app->screen().shows(all.substr(all.size() - 24))) << app->screen().text();
        } else {
            std::string in_note = all;
            std::ranges::replace(in_note, '\r', '\n');
            EXPECT_TRUE(setup.file_becomes("a.md", in_note + "# A\n\nfirst\n")) << setup.read("a.md");
        }
        app->type("\x1b");  // leaves the text, turns to the box (from the editor's insert mode, a second)
        if (app->wait_text("NORMAL", 1s) && app->screen().shows("turns to the box.")) {
            app->settle();
            app->type("\x1b");
        }
        e2e::keep_still(*app);
        app->type(c.close);
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !s.shows(c.asked); }))
            << app->screen().text();
        EXPECT_EQ(e2e::slurp(settings), settings_before);
        if (!c.signed_in) {
            leaves_the_editor(*app);
            // No sign-in reached the remote: no request for this repository carried one. The server writes
            // its log a moment after the request, so the pull's first request is waited for.
            const std::string repo = setup.dir.filename().string() + ".git";
            std::string logged;
            for (int i = 0; i < 50; ++i) {
                logged = e2e::slurp(env_of("TEST_GIT_LOG"));
                if (logged.find(repo) != std::string::npos) break;
                std::this_thread::sleep_for(100ms);
            }
            std::istringstream log(logged);
            int asked = 0;
            for (std::string line; std::getline(log, line);) {
                if (line.find(repo) == std::string::npos) continue;
                ++asked;
                EXPECT_EQ(line.find("auth=Basic"), std::string::npos) << line;
            }
            EXPECT_GT(asked, 0) << repo << "\n" << logged;  // the pull did ask the remote
        } else {
            EXPECT_NE(setup.git("rev-parse -q --verify MERGE_HEAD"), "<failed>");  // not aborted
        }
        e2e::quit_cleanly(*app);
    }
}

// A pull that must make a merge commit in a repository whose git knows no name: the name is asked for the
// way the sign-in is, once nothing the user opened is up. While the user types into the quick switcher,
// with pauses to think, the switcher stays with all its text, and nothing typed becomes the repository's
// name; closed, it leaves the name's prompt.
TEST(AtTheTestRemoteApp, TheNameAPullAsksForWaitsForTheSwitcherTheUserTypesInto) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitRemote)";
    const char* one[] = {"mine.md"};
    Parted setup(one);
    // Here a note of its own instead of the conflicting change, so that the pull merges cleanly.
    setup.git("reset -q --hard HEAD~1");
    setup.write("other.md", "mine\n");
    setup.git("add -A");
    setup.git("commit -q -m other");
    ASSERT_NE(setup.git("config --unset user.name"), "<failed>");
    ASSERT_NE(setup.git("config --unset user.email"), "<failed>");
    auto app = setup.start({{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}});
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("f: fetch")) << app->screen().text();
    app->type("f");
    sign_in(*app, "Fetched.");  // the fetch signed in ended: a pull is no longer refused as git is busy
    app->type("p");
    app->type("\x0f");  // Ctrl-o: the quick switcher
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    Watch name{"Your name"};
    e2e::type_on(*app, "Meeting notes ", 70ms, std::ref(name));
    app->look(1200ms);
    e2e::type_on(*app, "Friday ", 70ms, std::ref(name));
    app->look(1200ms);
    e2e::type_on(*app, "budget review", 70ms, std::ref(name));
    // The pull has long needed the name by now.
    app->wait_for(
        [&](const e2e::Screen& s) {
            name(s);
            return false;
        },
        3s);
    EXPECT_FALSE(name.shown) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("› Meeting notes Friday budget review")) << app->screen().text();
    EXPECT_EQ(setup.git("config --local user.name"), "<failed>");
    app->type("\x1b");  // the switcher closes: the name is asked for now
    ASSERT_TRUE(app->wait_text("Your name")) << app->screen().text();
    e2e::keep_still(*app);  // the prompt came up by itself
    app->type("\x1b");
    app->settle();
    EXPECT_EQ(setup.git("config --local user.name"), "<failed>");
    e2e::quit_cleanly(*app);
}

// A sign-in asked for while the user types into the quick switcher waits behind it, and comes the moment
// Enter closes it. The `i` typed right then (to edit the note the switcher opened) and the word after it
// belong to a run of typing begun before the sign-in could be seen: they are dropped, with a word on the
// message line, and reach neither the note nor the prompt. Typed after a pause to think, with the prompt on
// screen, a word is for it (the user name); the line typed on after its Enter is dropped at the password
// prompt that follows. No sign-in reaches the remote.
TEST(AtTheTestRemoteApp, ASignInThatWaitedBehindTheSwitcherTakesNoKeyTypedForTheNote) {
    const std::string url = env_of("TEST_GIT_URL");
    if (url.empty()) GTEST_SKIP() << "runs beside the test remote (GitRemote)";
    const char* one[] = {"mine.md"};
    Parted setup(one);  // a repository of its own at the remote, which no other test signs in to
    setup.write("b.md", "# B\n");
    auto app = setup.start({{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}});
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("f: fetch")) << app->screen().text();
    app->type("f\x0f");  // the fetch, and Ctrl-o: the quick switcher
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("b.md");
    ASSERT_TRUE(app->wait_text("asks you to sign in.")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("User name at")) << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("User name at localhost:")) << app->screen().text();
    e2e::type_on(*app, "ihello", 30ms);
    EXPECT_TRUE(app->wait_for(says_dropped)) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("User name at localhost:")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("hello")) << app->screen().text();
    app->look(900ms);
    e2e::type_on(*app, "world\rsecond line\r", 30ms);
    EXPECT_TRUE(app->wait_text("Password or token for")) << app->screen().text();
    EXPECT_EQ(setup.read("b.md"), "# B\n");
    e2e::keep_still(*app);
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Password or token for"); }))
        << app->screen().text();
    // No sign-in reached the remote.
    const std::string repo = setup.dir.filename().string() + ".git";
    std::istringstream log(e2e::slurp(env_of("TEST_GIT_LOG")));
    for (std::string line; std::getline(log, line);) {
        if (line.find(repo) != std::string::npos) {
            EXPECT_EQ(line.find("auth=Basic"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(setup.read("b.md"), "# B\n");
    e2e::quit_cleanly(*app);
}

}  // namespace git_repo_test
