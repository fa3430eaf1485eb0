// Planning the `edit` tool's calls: every refusal the model can meet, byte for byte, the plans that pass,
// the question's texts, and paths whose links lead out of the vault or into a folder that starts with a dot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ostrel_agent/plan/edit.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace edit_plan_test {

using nlohmann::json;
using ostrel_agent::tools::Edit;
using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;

// A vault on a temporary folder: its notes held in memory, its other files on disk.
struct Sample {
    // Declared first, so it is destroyed last and the folder outlives the vault and the documents
    // that refer to it.
    ostrel_test::TempFolder dir;
    Vault vault;
    ostrel_test::FakeDocs docs;

    Sample() { vault.root = dir.path(); }
    // Puts the note in memory only. A plan for it that succeeds therefore took its text from the
    // vault's list, not from disk.
    void note(std::string_view path, std::string_view text) {
        vault.notes.push_back(
            ostrel_core::note::Note::with_eol(Path(path), std::string(text), ostrel_core::md::Eol::Lf));
    }
    // Does both halves: the bytes on disk and the entry in the vault's list. Tests that need only
    // one of them add it by hand.
    void file(std::string_view path, std::string_view bytes) {
        ostrel_test::put_file(dir.path(path), bytes);
        vault.files.emplace_back(path);
    }
    // Gives either the planned edit or the refusal the model will read. Planning writes nothing to
    // the sample, so the cases can share one and each starts from the same texts.
    std::expected<Edit, std::string> plan(const json& args) {
        return ostrel_agent::tools::plan_edit(vault, docs, args);
    }
};

TEST(EditPlan, EveryRefusalAndEveryPlan) {
    Sample s;
    s.note("Plan.md", "one\ntwo\none\n");
    s.note("AGENTS.md", "Be brief.\n");
    s.note("Skills/x/skill.md", "---\nname: x\n---\n");
    s.note("work/AGENTS.md", "nested\n");
    s.file("crlf.txt", "a\r\nb\r\nc\r\n");
    s.file("mixed.txt", "x\r\ny\nz\r\n");
    // An open script holds "\n" line ends; the file it was read from has "\r\n".
    s.file("win.py", "a\r\nb\r\n");
    s.docs.put_script(Path("win.py"), "a\nb\n");
    // The text as it was on disk, beside the open script's "\n" version. The plan for this file
    // shows the script's text as `before` but writes "\r\n" in its result.
    s.vault.doc_texts[Path("win.py")] = "a\r\nb\r\n";
    s.file("bad.txt", "\xFF\xFE");
    s.vault.files.emplace_back("gone.txt");  // listed, but not on disk: never read when refused first
    // The disk text differs from the open script on purpose: the expected plan starts from the
    // script, so unsaved work is what gets edited.
    s.file("run.py", "on disk\n");
    s.docs.put_script(Path("run.py"), "print(1)\nprint(2)\n");
    ASSERT_EQ(::mkdir(s.dir.path("work").bytes().c_str(), 0755), 0);
    s.vault.folders.emplace_back("work");

    struct Case {
        const char* args;
        std::string error;  // empty: planned
        std::string text = {};
        // Places replaced; 0 for a file that is created.
        std::uint64_t count = 0;
        // Stays empty for a new file, which is not the same as an existing file with empty text.
        std::optional<std::string> before = std::nullopt;
        bool asks = false;
    };
    // The refusals also fix the order of the checks. Equal `old` and `new` are refused for
    // gone.txt before it is read, though it is missing from disk. A null `old` or `all` counts as
    // not given. In mixed.txt two of three lines end in "\r\n", so the break inside "w\nv" goes in
    // as "\r\n", while the lone "\n" after y stays. In crlf.txt, "b\nc" still matches "b\r\nc".
    const Case cases[] = {
        {R"j({})j", "The argument “path” is missing."},
        {R"j({"path": 7, "new": ""})j", "The argument “path” must be a text."},
        {R"j({"path": "../x.md", "new": ""})j",
         "“../x.md” is no path of the vault: paths are relative to the vault, and folders that start with a "
         "dot "
         "are not read."},
        {R"j({"path": "Book.xlsx", "new": "x"})j",
         "“Book.xlsx” is no text file: `read` gives it as Markdown, and it cannot be edited or made here. "
         "Write "
         "what you change to a note or a csv file instead."},
        {R"j({"path": "Plan.md", "old": 3, "new": "x"})j", "The argument “old” must be a text."},
        {R"j({"path": "Plan.md", "old": "two"})j", "The argument “new” is missing."},
        {R"j({"path": "Plan.md", "old": "two", "new": "2", "all": "yes"})j",
         "The argument “all” must be true or false."},
        {R"j({"path": "/Plan.md", "new": "x"})j",
         "“/Plan.md” is there already, and `old` is empty: give the text to replace."},
        {R"j({"path": "gone.txt", "old": "same", "new": "same"})j",
         "`old` and `new` are the same: nothing would change."},
        {R"j({"path": "gone.txt", "old": "a", "new": "b"})j", "“gone.txt” is no text file."},
        {R"j({"path": "bad.txt", "old": "a", "new": "b"})j", "“bad.txt” is no text file."},
        {R"j({"path": "Plan.md", "old": "three", "new": "3"})j",
         "`old` is not in “Plan.md” as given. It must match exactly, blanks and line breaks included, and "
         "without the line numbers `read` shows. Read the file again."},
        {R"j({"path": "Plan.md", "old": "one", "new": "1"})j",
         "`old` is in “Plan.md” 2 times. Give more of the text around the place you mean, or set `all` to "
         "replace every one."},
        {R"j({"path": "Plan.md", "old": "one", "new": "1", "all": false})j",
         "`old` is in “Plan.md” 2 times. Give more of the text around the place you mean, or set `all` to "
         "replace every one."},
        {R"j({"path": "work\\", "old": "", "new": "x"})j", "“work\\” is a folder."},
        {R"j({"path": "new.md", "old": "x", "new": "y"})j",
         "There is no “new.md” in the vault. Use glob to find it; to make it, give an empty `old`."},
        // Plans.
        {R"j({"path": "Plan.md", "old": "one\r\n", "new": "1\r\n", "all": true})j", "", "1\ntwo\n1\n", 2,
         "one\ntwo\none\n"},
        // A file keeps its line ends: every byte outside the places stays, and what is put in takes the
        // kind most of its lines end in.
        {R"j({"path": "crlf.txt", "old": "b\nc", "new": "B", "all": null})j", "", "a\r\nB\r\n", 1,
         "a\r\nb\r\nc\r\n"},
        {R"j({"path": "crlf.txt", "old": "\nb\n", "new": " "})j", "", "a c\r\n", 1, "a\r\nb\r\nc\r\n"},
        {R"j({"path": "mixed.txt", "old": "z", "new": "w\nv"})j", "", "x\r\ny\nw\r\nv\r\n", 1,
         "x\r\ny\nz\r\n"},
        {R"j({"path": "mixed.txt", "old": "\n", "new": ";", "all": true})j", "", "x;y;z;", 3,
         "x\r\ny\nz\r\n"},
        {R"j({"path": "win.py", "old": "b", "new": "B\nC"})j", "", "a\r\nB\r\nC\r\n", 1, "a\nb\n"},
        {R"j({"path": "run.py", "old": "print(2)", "new": "print(3)"})j", "", "print(1)\nprint(3)\n", 1,
         "print(1)\nprint(2)\n"},
        {R"j({"path": "ideas/new.md", "new": "first\r\nsecond"})j", "", "first\nsecond"},
        {R"j({"path": "empty.md", "old": null, "new": ""})j", ""},
        {R"j({"path": "AGENTS.md", "old": "brief", "new": "kind"})j", "", "Be kind.\n", 1, "Be brief.\n",
         true},
        {R"j({"path": "Skills/x/skill.md", "old": "name: x", "new": "name: y"})j", "", "---\nname: y\n---\n",
         1, "---\nname: x\n---\n", true},
        {R"j({"path": "Skills/y/skill.md", "new": "---\n"})j", "", "---\n", 0, std::nullopt, true},
        {R"j({"path": "work/AGENTS.md", "old": "nested", "new": "x"})j", "", "x\n", 1, "nested\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto got = s.plan(json::parse(c.args));
        if (!c.error.empty()) {
            // An assertion that fails here ends the whole test, so the cases after it are not run;
            // the trace names the one that stopped it.
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
            continue;
        }
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->text, c.text);
        EXPECT_EQ(got->count, c.count);
        // `before` keeps the line ends of its source: "\r\n" for crlf.txt, "\n" for the open
        // win.py.
        EXPECT_EQ(got->before, c.before);
        // AGENTS.md at the top of the vault and the skill.md files under Skills must ask each
        // time, also when the file is only being created. work/AGENTS.md is an ordinary note and
        // does not.
        EXPECT_EQ(got->always_asks, c.asks);
        // The arguments are kept with "\n" alone, also when the call gave "\r\n" or the file uses
        // it; only the resulting text carries the file's own line ends.
        EXPECT_EQ(got->old.find('\r'), std::string::npos);
        EXPECT_EQ(got->new_text.find('\r'), std::string::npos);
    }
}

TEST(EditPlan, TheQuestionAndTheAnswer) {
    // Fills in the fields directly, without a vault, so the texts are tested apart from the
    // planning.
    auto edit = [](std::string_view path, std::string_view old, std::string_view by,
                   std::optional<std::string> before, std::uint64_t count) {
        Edit e;
        e.path = Path(path);
        e.old = old;
        e.new_text = by;
        e.before = std::move(before);
        e.count = count;
        return e;
    };
    // With no `before`, the texts speak of creating. The new text has no closing line break, yet
    // its last line gets a full "+" line.
    const Edit created = edit("ideas/new.md", "", "a\nb", std::nullopt, 0);
    EXPECT_EQ(created.what(), "Create “ideas/new.md”");
    EXPECT_EQ(created.change(), "+ a\n+ b\n");
    EXPECT_EQ(created.done(), "Created “ideas/new.md”.\n");

    // The break that ends "y\nz\n" closes the line z and must not add an empty "+" line after it.
    const Edit one = edit("Plan.md", "x", "y\nz\n", "x", 1);
    EXPECT_EQ(one.what(), "Edit “Plan.md”");
    EXPECT_EQ(one.change(), "- x\n+ y\n+ z\n");
    EXPECT_EQ(one.done(), "Edited “Plan.md”.\n");

    Edit two = one;
    two.count = 2;
    // An empty replacement is a deletion: no "+" line at all, not an empty one.
    two.new_text.clear();
    EXPECT_EQ(two.change(), "- x\n(2 places)\n");
    EXPECT_EQ(two.done(), "Edited “Plan.md” in 2 places.\n");

    // A title shows no terminal control; the model reads the path as it is.
    Edit odd = created;
    // The byte 0x1b followed by "[2J" is the terminal sequence that clears the screen, so a raw
    // title could wipe the question it belongs to. The hex escape ends by itself at the bracket,
    // which is no hex digit.
    odd.path = Path("a\x1b[2Jb.md");
    EXPECT_EQ(odd.what(), "Create “a\\u{1b}[2Jb.md”");
    EXPECT_EQ(odd.done(), "Created “a\x1b[2Jb.md”.\n");
}

TEST(EditPlan, LinksOutOfTheVaultAreRefused) {
    Sample s;
    ostrel_test::TempFolder elsewhere;
    ostrel_test::put_file(elsewhere.path("secret.md"), "secret\n");
    ostrel_test::put_file(s.dir.path("real.md"), "real\n");
    // A relative target is resolved from the folder that holds the link, not from the vault's root
    // or the working folder. The assertion returns from this lambda only, so the test goes on
    // after a link that could not be made.
    auto link = [&](const Path& to, std::string_view at) {
        ASSERT_EQ(::symlink(to.bytes().c_str(), s.dir.path(at).bytes().c_str()), 0);
    };
    link(elsewhere.path("secret.md"), "out.md");
    // A link that stays inside the vault, outside dot folders; the edit through it must pass.
    link(Path("real.md"), "in.md");
    link(elsewhere.path(), "ext");
    // The target does not exist, so looking only at files that can be opened would miss that this
    // link leads out.
    link(elsewhere.path("nothing.md"), "dangling.md");
    // A link whose real place is inside the vault but under .git, whose config can hold a token in a remote
    // address; and a linked folder that is a dot folder of the vault.
    std::filesystem::create_directories(s.dir.path(".git").bytes());
    std::filesystem::create_directories(s.dir.path("notes").bytes());
    ostrel_test::put_file(s.dir.path(".git/config"), "url = https://token@host/repo\n");
    // Goes up from notes/ to reach .git, so the path the model gives shows no dot folder.
    link(Path("../.git/config"), "notes/x.txt");
    link(Path(".git"), "hid");
    // Listed by hand, like the notes below, so that a refusal comes from where the link leads and
    // not from a path the vault does not know.
    s.vault.files.emplace_back("notes/x.txt");
    s.vault.files.emplace_back("hid/config");
    s.vault.folders.emplace_back("hid");
    s.note("out.md", "secret\n");
    s.note("in.md", "real\n");
    s.note("real.md", "real\n");
    s.note("ext/secret.md", "secret\n");
    s.vault.folders.emplace_back("ext");
    s.vault.files.emplace_back("dangling.md");

    // Two different refusals: one for a real place outside the vault, the other the same words as
    // for a plain path with a dot folder in it.
    const std::string out = " lies outside the vault (a link points out of it): the tools do not change it.";
    const std::string dotted =
        " is no path of the vault: paths are relative to the vault, and folders that start with a dot are "
        "not "
        "read.";
    struct Case {
        const char* args;
        std::string error;  // empty: planned
    };
    // Folders that do not exist yet are no reason to refuse: sub/deeper/new.md is planned. Below a
    // link they give no way out either: ext/a/b/new.md is refused because ext leads outside,
    // although a and b are not there. The same holds for a new file under hid, which leads to
    // .git.
    const Case cases[] = {
        {R"j({"path": "in.md", "old": "real", "new": "mine"})j", ""},
        {R"j({"path": "sub/deeper/new.md", "new": "x"})j", ""},
        {R"j({"path": "out.md", "old": "secret", "new": "mine"})j", "“out.md”" + out},
        {R"j({"path": "ext/secret.md", "old": "secret", "new": "mine"})j", "“ext/secret.md”" + out},
        {R"j({"path": "ext/new.md", "new": "x"})j", "“ext/new.md”" + out},
        {R"j({"path": "ext/a/b/new.md", "new": "x"})j", "“ext/a/b/new.md”" + out},
        {R"j({"path": "dangling.md", "old": "a", "new": "b"})j", "“dangling.md”" + out},
        {R"j({"path": "notes/x.txt", "old": "token", "new": "x"})j", "“notes/x.txt”" + dotted},
        {R"j({"path": "hid/config", "old": "token", "new": "x"})j", "“hid/config”" + dotted},
        {R"j({"path": "hid/new.md", "new": "x"})j", "“hid/new.md”" + dotted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto got = s.plan(json::parse(c.args));
        if (c.error.empty()) {
            // Only that a plan exists matters here; its contents are the matter of the first test.
            EXPECT_TRUE(got) << got.error();
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

}  // namespace edit_plan_test
