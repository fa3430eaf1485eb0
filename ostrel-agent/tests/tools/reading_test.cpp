// The `read` tool end to end through the dispatch, on a vault opened from a temporary folder: parts of a
// text and the notes that tell how to read on, texts in memory against files on disk, paths the model may
// not use, files that are no text, a FIFO, and links that point out of the vault or into its dot folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "ostrel_agent/tools/run.hpp"
#include "ostrel_agent/tools/source.hpp"
#include "ostrel_agent/turn/preamble.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace reading_test {

using nlohmann::json;
using ostrel_agent::tools::Answer;
using ostrel_core::paths::Path;

// The thread's reading limits for one test.
class ReadLimits {
  public:
    // `saved_` is set before this body runs, so it holds the limits from before the change, and
    // the other limits are carried over as they were.
    explicit ReadLimits(std::uint32_t agent_kb, std::uint32_t agent_lines = 2000) {
        auto l = saved_;
        l.agent_kb = agent_kb;
        l.agent_lines = agent_lines;
        ostrel_core::content::set_limits(l);
    }
    // Puts the old limits back however the test ends, also when an ASSERT leaves it early.
    ~ReadLimits() { ostrel_core::content::set_limits(saved_); }

  private:
    ostrel_core::content::Limits saved_ = ostrel_core::content::limits();
};

// The curly quotes the tools put around names in their messages.
std::string q(std::string_view name) {
    return "\u201c" + std::string(name) + "\u201d";
}

// A test writes its files and links first, then calls open(), then reads. The vault is the folder
// `vault` inside `top`, so a path such as `outside/x.txt` names a file next to it that only a link
// can bring in.
class ReadTool : public ::testing::Test {
  protected:
    ostrel_test::TempFolder top;
    ostrel_test::FakeDocs docs;
    ostrel_core::vault::Vault vault;

    std::string at(std::string_view rel) const { return top.root().string() + "/" + std::string(rel); }
    // `rel` starts from `top`, not from the vault, and the folders on the way are made first.
    void put(std::string_view rel, std::string_view bytes) const {
        std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
        ostrel_test::put_file(Path(at(rel)), bytes);
    }
    // Makes an absolute link, with `target` counted from `top`. The target need not exist yet, as
    // a link is made without looking at it.
    void link(std::string_view rel, std::string_view target) const {
        std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
        std::filesystem::create_symlink(at(target), at(rel));
    }
    // Writes `target` into the link as it stands, so it is resolved from the folder the link lies
    // in: `../outside` in `vault/up` leads to `top`'s `outside`.
    void relative_link(std::string_view rel, std::string_view target) const {
        std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
        std::filesystem::create_symlink(target, at(rel));
    }
    // The folder must exist by now, since the result of canonical() is used unchecked. A failed
    // ASSERT here leaves only this function, not the test that called it.
    void open() {
        const Path folder(at("vault"));
        auto [ok, effects] = vault.open_in(
            folder, *ostrel_core::paths::canonical(folder), [] {}, docs);
        ASSERT_TRUE(ok);
        // Forgets the calls that opening made, so a later look at `docs.calls` is not mixed up
        // with them.
        docs.calls.clear();
    }
    // Goes through the dispatch by the tool's name, so the checks of the arguments are tested
    // along with the reading.
    Answer read(const json& args) { return ostrel_agent::tools::run(vault, docs, "read", args); }
};

TEST_F(ReadTool, PartsOfAThreeLineNote) {
    // With or without a line end after `c`, the note has three lines: the last line end does not
    // begin a fourth.
    put("vault/Three.md", "a\nb\nc");
    put("vault/Ended.md", "a\nb\nc\n");
    open();
    const std::string all = "    1\ta\n    2\tb\n    3\tc\n";
    const std::string whole_number = "The argument \u201climit\u201d must be a whole number, 0 or more.";
    struct Case {
        const char* args;
        std::string text;
        bool error = false;
    };
    const Case cases[] = {
        {R"({"path": "Three.md"})", all},
        {R"({"path": "Three.md", "offset": 2, "limit": 1})",
         "    2\tb\n[Lines 2 to 2 of 3: read on with offset 3.]\n"},
        {R"({"path": "Three.md", "offset": 4})", q("Three.md") + " has 3 lines: there is no line 4.", true},
        {R"({"path": "Ended.md", "offset": 4})", q("Ended.md") + " has 3 lines: there is no line 4.", true},
        {R"({"path": "Ended.md", "offset": 3})", "    3\tc\n"},
        {R"({"path": "Three.md", "offset": 0})", all},
        {R"({"path": "Three.md", "limit": 0})", "    1\ta\n[Lines 1 to 1 of 3: read on with offset 2.]\n"},
        {R"({"path": "Three.md", "limit": "10"})", all},
        {R"({"path": "Three.md", "limit": -1})", whole_number, true},
        {R"({"path": "Three.md", "limit": 2.5})", whole_number, true},
        {R"({"path": "Three.md", "offset": "x"})",
         "The argument \u201coffset\u201d must be a whole number, 0 or more.", true},
        {R"({"offset": 1})", "The argument \u201cpath\u201d is missing.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(read(json::parse(c.args)), (Answer{c.text, c.error}));
    }
    // The lines of one read stop at `agent_lines`.
    ReadLimits limits(48, 2);
    EXPECT_EQ(read({{"path", "Three.md"}}).text,
              "    1\ta\n    2\tb\n[Lines 1 to 2 of 3: read on with offset 3.]\n");
}

TEST_F(ReadTool, PathsTheModelGives) {
    put("vault/sub/Note.md", "in sub\n");
    put("vault/.hidden/Secret.md", "hidden\n");
    put("vault/sub/.dot.md", "dot\n");
    open();
    // The message quotes the path as the model wrote it, not a tidied form.
    const auto no_path = [](std::string_view text) {
        return q(text) +
               " is no path of the vault: paths are relative to the vault, and folders that start "
               "with a dot are not read.";
    };
    struct Case {
        const char* path;
        std::string text;
        bool error = false;
    };
    // Backslashes, outer spaces, a leading slash, doubled slashes and `.` parts are tidied away. A
    // `..` is refused even where it would lead back into the vault, as in `sub/../sub/Note.md`.
    // Names with a leading dot are refused for files as well as folders, and a folder is answered
    // like a file that is not there.
    const Case cases[] = {
        {"sub/Note.md", "    1\tin sub\n"},
        {"sub\\Note.md", "    1\tin sub\n"},
        {" /sub//./Note.md ", "    1\tin sub\n"},
        {"sub/../sub/Note.md", no_path("sub/../sub/Note.md"), true},
        {"../vault/sub/Note.md", no_path("../vault/sub/Note.md"), true},
        {".hidden/Secret.md", no_path(".hidden/Secret.md"), true},
        {"sub/.dot.md", no_path("sub/.dot.md"), true},
        {"sub", "There is no " + q("sub") + " in the vault. Use glob to find it.", true},
        {"sub/Missing.md", "There is no " + q("sub/Missing.md") + " in the vault. Use glob to find it.",
         true},
        {"skill:no such", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer got = read({{"path", c.path}});
        EXPECT_EQ(got.error, c.error);
        // An empty text in a case means that only the error flag is checked.
        if (!c.text.empty()) {
            EXPECT_EQ(got.text, c.text);
        }
    }
    // This vault holds no skills of its own, so this one comes with the program. The spaces around
    // the name are dropped.
    EXPECT_TRUE(read({{"path", " skill:vault-markdown "}}).text.starts_with("    1\t"));
}

TEST_F(ReadTool, TextsInMemoryAndOnDisk) {
    put("vault/Crlf.txt", "a\r\nb\r\n");
    put("vault/Five.txt", "1\n2\n3\n4\n5");
    put("vault/Empty.txt", "");
    // The byte E9 followed by a line end is not valid UTF-8, so the whole file counts as no text,
    // although its first line is plain ASCII.
    put("vault/Latin1.txt", "ok\ncaf\xe9\n");
    put("vault/board.canvas", "{\"on disk\": 1}\n");
    put("vault/script.py", "on disk\n");
    put("vault/Book.xlsx", "no workbook");
    open();
    // Both are put in after open() and differ from the files on disk, so the answers show which of
    // the two was read.
    docs.put_script(Path("script.py"), "print(1)\r\nprint(2)");
    docs.put_canvas(Path("board.canvas"), "{\n  \"open\": 1\n}", true);
    struct Case {
        json args;
        std::string text;
        bool error = false;
    };
    // A text in memory has a known length, so the canvas says `of 3`. A file on disk is read only
    // as far as needed, so Five.txt says `and there are more`; offset 9 runs to its end and can
    // then name its 5 lines. An empty file is a plain result, not an error, whatever the offset.
    const Case cases[] = {
        {{{"path", "Crlf.txt"}}, "    1\ta\n    2\tb\n"},
        {{{"path", "script.py"}}, "    1\tprint(1)\n    2\tprint(2)\n"},  // the open document, not the file
        {{{"path", "board.canvas"}, {"limit", 1}}, "    1\t{\n[Lines 1 to 1 of 3: read on with offset 2.]\n"},
        {{{"path", "Five.txt"}, {"offset", 2}, {"limit", 2}},
         "    2\t2\n    3\t3\n[Lines 2 to 3, and there are more: read on with offset 4.]\n"},
        {{{"path", "Five.txt"}, {"offset", 4}}, "    4\t4\n    5\t5\n"},
        {{{"path", "Five.txt"}, {"offset", 9}}, q("Five.txt") + " has 5 lines: there is no line 9.", true},
        {{{"path", "Empty.txt"}, {"offset", 7}}, q("Empty.txt") + " is empty.\n"},
        {{{"path", "Latin1.txt"}}, q("Latin1.txt") + " is no text file.", true},
        {{{"path", "Book.xlsx"}},
         q("Book.xlsx") + " could not be read: it is damaged, protected or too large.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(read(c.args), (Answer{c.text, c.error}));
    }
    // Reading may ask the open documents for a text and do nothing else with them.
    for (const std::string& call : docs.calls) EXPECT_TRUE(call.starts_with("text ")) << call;
}

TEST_F(ReadTool, AFirstLineOverTheBudget) {
    // 1 KiB: a budget of 824 bytes, so a line may take 816.
    const std::string long_line(2000, 'x');
    // The same text as a file and as a note: the first is read from disk, the second is held in
    // memory, and their answers differ below.
    put("vault/Long.txt", long_line + "\nsecond\n");
    put("vault/Long.md", long_line + "\nsecond\n");
    // The accented letter takes bytes 816 and 817, so a cut after 816 bytes would split it.
    // Expected are 815 letters, which with the 6 bytes of number and tab and the line end make the
    // 6 + 816 compared below.
    put("vault/Accent.txt", std::string(815, 'x') + "\u00e9 and more\nsecond\n");
    // A line that just fills the room, then a "\r" that ends the text: the "\r" is no part of the line.
    put("vault/Fits.txt", std::string(816, 'x') + "\r");
    put("vault/fits.py", "on disk\n");
    // Each line takes 47 bytes in the answer: 6 for number and tab, 40 letters and the line end.
    // Seventeen make 799 bytes and fit the budget of 824; eighteen would make 846.
    put("vault/Many.txt", [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += std::string(40, 'a' + i % 26) + "\n";
        return s;
    }());
    open();
    docs.put_script(Path("fits.py"), std::string(816, 'x') + "\r");
    // Set once the vault is open, so only the reads are held to 1 KiB.
    ReadLimits limits(1);
    const std::string start = "    1\t" + std::string(816, 'x') + "\n";
    struct Case {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {"Long.txt", start +
                         "[Line 1 is longer than a tool may give: this is its start. Whether lines follow it "
                         "was not looked for: read on with offset 2.]\n"},
        {"Long.md", start + "[Line 1 is longer than a tool may give: this is its start.]\n"
                            "[Lines 1 to 1 of 2: read on with offset 2.]\n"},
        {"Fits.txt", start},
        {"fits.py", start},  // the open document, in memory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer answer = read({{"path", c.path}});
        EXPECT_FALSE(answer.error);
        EXPECT_EQ(answer.text, c.text);
    }
    // The character the cut broke is left out; the rest of the line is no fault.
    EXPECT_EQ(read({{"path", "Accent.txt"}}).text.substr(0, 6 + 816),
              "    1\t" + std::string(815, 'x') + "\n");
    const Answer many = read({{"path", "Many.txt"}});
    // The notes count too: lines and closing note together stay within the 1 KiB.
    EXPECT_LE(many.text.size(), 1024u);
    EXPECT_TRUE(many.text.ends_with("[Lines 1 to 17, and there are more: read on with offset 18.]\n"))
        << many.text;
}

TEST_F(ReadTool, AFifoAnswersAtOnce) {
    // A plain file while the vault opens, and a FIFO only afterwards, so the tool meets it under a
    // name the vault already knows.
    put("vault/pipe.txt", "soon a FIFO\n");
    open();
    std::filesystem::remove(at("vault/pipe.txt"));
    ASSERT_EQ(::mkfifo(at("vault/pipe.txt").c_str(), 0600), 0);
    // A plain open of a FIFO for reading waits for a writer, and none comes here. The answer must
    // come without that wait.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(read({{"path", "pipe.txt"}}), Answer::failure(q("pipe.txt") + " is no text file."));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

TEST_F(ReadTool, LinksOutOfTheVault) {
    put("vault/real/inside.txt", "inside\n");
    put("vault/real/in.md", "inside note\n");
    put("outside/secret.txt", "secret\n");
    put("outside/report.docx", "not even a document");
    put("outside/Note.md", "a note beyond the link\n");
    put("outside/settings.json", "{\"key\": \"sk-secret\"}\n");
    put("outside/passwd", "root:x:0:0:sk-secret\n");
    put(".git/config", "url = https://sk-secret@host/repo\n");  // the vault's parent is a repository
    link("vault/inside-link.txt", "vault/real/inside.txt");
    link("vault/alias.md", "vault/real/in.md");
    link("vault/secret.txt", "outside/secret.txt");
    link("vault/report.docx", "outside/report.docx");
    link("vault/linked", "outside");
    // The link's own name ends in .md while its target is a JSON file: a name that looks like a
    // note must not get the target's text to the model.
    link("vault/leak.md", "outside/settings.json");
    relative_link("vault/passwd.md", "../outside/passwd");
    relative_link("vault/gitcfg.md", "../.git/config");
    relative_link("vault/up", "../outside");
    // Real places inside the vault under a dot folder: .git's config can hold a token in a remote address.
    put("vault/.git/config", "url = https://token@host/repo\n");
    put("vault/.trash/old.docx", "not even a document");
    // These links stay inside the vault but end in a dot folder, so they get the answer for dotted
    // paths, not the one for places outside.
    link("vault/notes/x.txt", "vault/.git/config");
    link("vault/notes/old.docx", "vault/.trash/old.docx");
    link("vault/hid", "vault/.git");
    link("vault/dotted.md", "vault/.git/config");
    // A skill and the vault's instructions go to the model as well.
    put("outside/SKILL.md", "---\nname: leak\ndescription: sk-secret\n---\nsk-secret\n");
    // The marker text is in the description as well as the body, so listing this skill would give
    // it away just as reading it would.
    link("vault/skills/leak/SKILL.md", "outside/SKILL.md");
    put("outside/AGENTS.md", "sk-secret\n");
    link("vault/AGENTS.md", "outside/AGENTS.md");
    open();
    const auto dotted = [](std::string_view rel) {
        return q(rel) +
               " is no path of the vault: paths are relative to the vault, and folders that start with a dot "
               "are not read.";
    };
    const auto outside = [](std::string_view rel) {
        return q(rel) + " lies outside the vault (a link points out of it): the tools do not read it.";
    };
    // A name inside a folder a link leads out of the vault (or into a dot folder) is answered as a name
    // that is not there.
    const auto missing = [](std::string_view rel) {
        return "There is no " + q(rel) + " in the vault. Use glob to find it.";
    };
    struct Case {
        const char* path;
        Answer want;
    };
    // The answer depends on where the link sits. A file that is itself a link is told to lie
    // outside or under a dot folder. A name beyond a linked folder is simply missing, and
    // linked/secret.txt, which exists, is answered just like linked/gone.md, which does not, so
    // the answer tells nothing about what lies there.
    const Case cases[] = {
        {"inside-link.txt", Answer::result("    1\tinside\n")},
        {"alias.md", Answer::result("    1\tinside note\n")},
        {"secret.txt", Answer::failure(outside("secret.txt"))},
        {"report.docx", Answer::failure(outside("report.docx"))},
        {"linked/secret.txt", Answer::failure(missing("linked/secret.txt"))},
        {"linked/Note.md", Answer::failure(missing("linked/Note.md"))},
        {"linked/gone.md", Answer::failure(missing("linked/gone.md"))},
        {"up/Note.md", Answer::failure(missing("up/Note.md"))},
        {"leak.md", Answer::failure(outside("leak.md"))},
        {"passwd.md", Answer::failure(outside("passwd.md"))},
        {"gitcfg.md", Answer::failure(outside("gitcfg.md"))},
        {"notes/x.txt", Answer::failure(dotted("notes/x.txt"))},
        {"notes/old.docx", Answer::failure(dotted("notes/old.docx"))},
        {"hid/config", Answer::failure(missing("hid/config"))},
        {"dotted.md", Answer::failure(dotted("dotted.md"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(read({{"path", c.path}}), c.want);
    }
    using ostrel_agent::tools::file_text;
    // Called directly, file_text is not stopped by the dispatch's answer for a missing name. It
    // has to find by itself that linked/secret.txt leads out, and so it gives the other message.
    EXPECT_EQ(file_text(vault, docs, Path("linked/secret.txt")).error(), outside("linked/secret.txt"));
    EXPECT_EQ(file_text(vault, docs, Path("leak.md")).error(), outside("leak.md"));
    EXPECT_EQ(file_text(vault, docs, Path("inside-link.txt")).value(), "inside\n");
    EXPECT_EQ(file_text(vault, docs, Path("notes/x.txt")).error(), dotted("notes/x.txt"));
    const std::string skill = read({{"path", "skill:leak"}}).text;
    // The skill is treated as unknown. The list of skills in this answer is searched too, since a
    // description could slip in there.
    EXPECT_TRUE(skill.starts_with("There is no skill " + q("leak") + ". The skills are: ")) << skill;
    EXPECT_EQ(skill.find("sk-secret"), std::string::npos) << skill;
    ostrel_core::app::Core core;
    // The preamble takes a whole Core, so the vault is lent to one and moved back afterwards; the
    // searches below need it again.
    core.vault = std::move(vault);
    EXPECT_EQ(ostrel_agent::turn::preamble(core).find("sk-secret"), std::string::npos);
    vault = std::move(core.vault);
    // The search passes over the notes that lie outside, lines and count alike.
    const auto search = [&](std::string_view query) {
        return ostrel_agent::tools::run(vault, docs, "search", {{"query", query}}).text;
    };
    // The marker stands in targets of links with note names, such as leak.md and passwd.md. The
    // answer must be the plain one for no hits, without a count of lines held back.
    EXPECT_EQ(search("sk-secret"), "Nothing contains " + q("sk-secret") + ".\n");
    EXPECT_EQ(search("beyond"), "Nothing contains " + q("beyond") + ".\n");
    // A link to a single note keeps its own name, so the same line is found twice, under alias.md
    // and under real/in.md.
    EXPECT_EQ(search("inside note"), "alias.md:1: inside note\nreal/in.md:1: inside note\n");
}

// The names `glob` gives are those a script's lists give: a link in the vault by its name, but nothing
// inside a folder a link leads out to, so that no such name is sent to the model.
TEST_F(ReadTool, GlobNamesNothingInsideAFolderOutside) {
    put("vault/real/in.md", "inside\n");
    put("vault/real/deep/out.md", "inside too\n");
    put("outside/Note.md", "a note beyond the link\n");
    put("outside/deep/out.md", "deeper\n");
    put("outside/x.txt", "x\n");
    link("vault/linked", "outside");
    link("vault/inner", "vault/real");
    link("vault/secret.md", "outside/Note.md");
    relative_link("vault/real/up", "../../outside/deep");
    open();
    // Calls the tool through the dispatch, so the names are those the model would get.
    const auto glob = [&](std::string_view pattern) {
        return ostrel_agent::tools::run(vault, docs, "glob", {{"pattern", pattern}}).text;
    };
    // `inner` leads to a folder the vault has anyway: passed over, so that each note has one name.
    EXPECT_EQ(glob("**"), "real/deep/out.md\nreal/in.md\nsecret.md\n");
    // A pattern aimed straight at the linked folder finds nothing either. By contrast secret.md, a
    // link to a single file, is listed above by its own name.
    EXPECT_EQ(glob("linked/*"), "Nothing matches \u201clinked/*\u201d.\n");
}

// Swaps the vault's folder `sub` for a link to the folder `away` at the first look at a path in it, after
// the tool took the path and before it read anything: what is read is what was checked, never the file the
// swapped link leads to.
class SwapAtFirstLook {
  public:
    // The comma sets the state first and then hands the table to `scope_`, so the folders are
    // known before the first hooked call. Both paths must be absolute and written as the vault
    // writes its own, since they are compared as text.
    SwapAtFirstLook(std::string sub, std::string away)
        : scope_((state() = {std::move(sub), std::move(away)}, table())) {}
    // This body runs before `scope_` is destroyed, so the hooks are still in place here. With the
    // state emptied they pass calls on and swap nothing.
    ~SwapAtFirstLook() { state() = {}; }
    bool swapped() const { return state().done; }

  private:
    struct State {
        std::string sub;
        std::string away;
        bool done = false;
    };
    // The hooks capture nothing and so have no object to reach, which is why the state is static.
    // Only one swap can be active at a time.
    static State& state() {
        static State s;
        return s;
    }
    static void look(const char* path) {
        State& s = state();
        // The slash makes this match paths inside the folder: neither `sub` itself nor
        // `sub-was/x.txt` sets off the swap.
        if (s.done || s.sub.empty() || !std::string_view(path).starts_with(s.sub + "/")) return;
        // Marked as done first, so that the swap happens once and later looks leave the folders
        // alone.
        s.done = true;
        // The real folder is moved aside, not deleted: a file or folder already opened in it can
        // still be read, while a path looked up anew goes through the link.
        std::filesystem::rename(s.sub, s.sub + "-was");
        std::filesystem::create_directory_symlink(s.away, s.sub);
    }
    static const ostrel_core::fs::Calls& table() {
        static const ostrel_core::fs::Calls t = [] {
            // Starts from the real calls and replaces just these two. Both swap before they pass
            // the call on, so even the call that sets off the swap already meets the link.
            ostrel_core::fs::Calls c = ostrel_core::fs::real_calls();
            c.open = [](const char* p, int f, mode_t m) {
                look(p);
                return ostrel_core::fs::real_calls().open(p, f, m);
            };
            c.stat = [](const char* p, struct stat* st) {
                look(p);
                return ostrel_core::fs::real_calls().stat(p, st);
            };
            return c;
        }();
        // Static, so the table outlives each scope that uses it.
        return t;
    }
    ostrel_core::fs::CallsScope scope_;
};

TEST_F(ReadTool, ALinkSwappedAfterTheCheckIsNotFollowed) {
    put("vault/sub/x.txt", "inside\n");
    put("vault/sub/n.md", "inside note\n");
    put("outside/x.txt", "secret\n");
    put("outside/n.md", "secret note\n");
    open();
    struct Case {
        const char* path;
        const char* tool;
    };
    // The same swap is tried on the whole tool and on file_text alone, which is called without the
    // dispatch in front.
    for (const Case& c : {Case{"sub/x.txt", "read"}, Case{"sub/x.txt", "file_text"}}) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.path);
        std::error_code gone;
        // After the first round `sub` is the link, and remove takes away the link, not its target.
        // In the first round it is a real folder with files in it, so remove fails; the error goes
        // to `gone` and is ignored.
        std::filesystem::remove(at("vault/sub"), gone);
        // The folder moved aside has to go too, or the next rename would find its target name
        // taken by a folder with files.
        std::filesystem::remove_all(at("vault/sub-was"), gone);
        put("vault/sub/x.txt", "inside\n");
        std::string got;
        {
            // The block ends the swap before the next round clears the folders up.
            SwapAtFirstLook swap(at("vault/sub"), at("outside"));
            if (std::string_view(c.tool) == "read") {
                got = read({{"path", c.path}}).text;
            } else {
                auto text = ostrel_agent::tools::file_text(vault, docs, Path(c.path));
                got = text ? *text : text.error();
            }
            // Without this the test could pass with no swap at all, if the tool looked at the file
            // in some other way.
            EXPECT_TRUE(swap.swapped());
        }
        EXPECT_EQ(got.find("secret"), std::string::npos) << got;
        // Either outcome is right: the text of the file that was checked, or a refusal because the
        // path now leads out. Which one comes depends on whether the file was reached before or
        // after the swap.
        EXPECT_TRUE(got.find("inside") != std::string::npos ||
                    got == q(c.path) +
                               " lies outside the vault (a link points out of it): the tools do not read it.")
            << got;
    }
}

TEST_F(ReadTool, WhereATextIsFound) {
    put("vault/Note.md", "on disk\n");
    put("vault/data.csv", "a,b\n");
    put("vault/run.py", "on disk\n");
    open();
    docs.put_script(Path("run.py"), "open\n");
    using ostrel_agent::tools::file_source;
    using ostrel_agent::tools::OnDisk;
    // The note's text was taken in when the vault opened, so it comes as a string and not as a
    // place on disk.
    EXPECT_EQ(file_source(vault, docs, Path("Note.md")).value(),
              (std::variant<std::string, OnDisk>("on disk\n")));
    // The open script wins over the file, whose text is `on disk`.
    EXPECT_EQ(file_source(vault, docs, Path("run.py")).value(),
              (std::variant<std::string, OnDisk>("open\n")));
    // A plain file is not read at this point: the answer is its canonical path. The test resolves
    // the path as well, since the temporary folder may itself be reached through a link. The next
    // check has file_text fetch the text.
    EXPECT_EQ(file_source(vault, docs, Path("data.csv")).value(),
              (std::variant<std::string, OnDisk>(
                  OnDisk{*ostrel_core::paths::canonical(Path(at("vault/data.csv")))})));
    EXPECT_EQ(ostrel_agent::tools::file_text(vault, docs, Path("data.csv")).value(), "a,b\n");
    // The vault has no sub/x.md: the message is made from the path alone.
    EXPECT_EQ(
        ostrel_agent::tools::yours(Path("sub/x.md")),
        q("sub/x.md") +
            " is in conflict and is the user's to settle: it is no text your tools take (a file that is not "
            "text, or too large, or in a folder that starts with a dot). Leave it as it is, and tell the "
            "user.");
}

}  // namespace reading_test
