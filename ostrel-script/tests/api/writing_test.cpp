// Writing through the vault for script calls and the agent, on a real temporary vault: new files, notes,
// other files, conflicts, changes by other programs, and links that lead out of the vault.
#include "ostrel_script/api/writing.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "api/vault_setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "support/temp_folder.hpp"

namespace writing_test {

namespace api = ostrel_script::api;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;

// Folds a result into one string that a table can hold: "ok" for success, else kind and message
// joined, as in "OSError: first". The value of a success is dropped, so tests that want it look at
// the result first and call this only for the failure.
template <class T>
std::string outcome(const api::Result<T>& r) {
    return r ? "ok" : r.error().kind + ": " + r.error().message;
}

struct Writing : ostrel_script::testing::VaultSetup {
    explicit Writing(Files files) : VaultSetup(files) {}
    // What a call adds to the effects of this Lent shows up in the setup's own `effects`, which is
    // where the tests look for it.
    api::Lent lent() { return api::Lent{core, docs, effects}; }
    // The tests never empty `effects` between cases, so one check after a loop speaks for all the
    // cases before it.
    bool shows_tab_effects() const {
        return std::any_of(effects.begin(), effects.end(), [](const Effect& e) {
            return e.kind() == Effect::Created || e.kind() == Effect::OpenFile;
        });
    }
};

TEST(ScriptWriting, SettleQuietDropsTabsAndTellsTheFirstPathlessFailure) {
    Writing w({{"a.md", "a"}});
    auto lent = w.lent();
    // The order matters: the two failures without a path are told apart only by which comes first,
    // and the failure with a path stands between them.
    Effects in = {Effect::created(Path("n.md")), Effect::failed(std::nullopt, "first"),
                  Effect::open_file(1, Path("a.md")), Effect::failed(Path("a.md"), "named"),
                  Effect::failed(std::nullopt, "second")};
    EXPECT_EQ(outcome(api::settle_quiet(lent, std::move(in))), "OSError: first");
    // One of five is left: "first" became the error, "second" is dropped, and so are the created
    // and open-file effects. An assert, as the next line indexes the list.
    ASSERT_EQ(w.effects.size(), 1u);
    EXPECT_EQ(w.effects[0], Effect::failed(Path("a.md"), "named"));
}

TEST(ScriptWriting, MakeNewFiles) {
    ostrel_test::TempFolder outside;
    Writing w({{"a.md", "a"}, {"sub/b.md", "b"}});
    // The target does not exist, so a check that follows the link would take the name for free.
    // The case below wants it reported as taken.
    std::filesystem::create_symlink("/nowhere/at/all", w.dir.bytes() + "/broken.md");
    std::filesystem::create_directory_symlink(outside.root(), w.dir.bytes() + "/out");
    struct Case {
        const char* path;
        std::string want;
    };
    // The first two rows expect the path that a success returns, the others the text of the error.
    // "sub" is a folder, which takes a name just as a file does, and "out/x.md" looks like a path
    // in the vault until the link at "out" is followed.
    const Case cases[] = {
        {"new.md", "new.md"},
        {"deep/er/c.txt", "deep/er/c.txt"},
        {"a.md", "FileExistsError: 'a.md' is there already"},
        {"sub", "FileExistsError: 'sub' is there already"},
        {"broken.md", "FileExistsError: 'broken.md' is there already"},
        {"out/x.md", "OSError: 'out/x.md' lies outside the vault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto lent = w.lent();
        auto made = api::make(lent, Path(c.path), "made");
        EXPECT_EQ(made ? *made : outcome(made), c.want);
    }
    EXPECT_EQ(w.disk("new.md"), "made");
    EXPECT_EQ(w.disk("deep/er/c.txt"), "made");
    EXPECT_EQ(w.disk("a.md"), "a");
    EXPECT_FALSE(std::filesystem::exists(outside.root() / "x.md"));
    // The vault knows the new note although no rescan ran and the watcher is off, so the call
    // itself has to enter it.
    EXPECT_NE(w.vault().note(Path("new.md")), nullptr);
    EXPECT_FALSE(w.shows_tab_effects());
}

TEST(ScriptWriting, WriteNotesAndOtherFiles) {
    ostrel_test::TempFolder outside;
    ostrel_test::put_file(Path((outside.root() / "secret.txt").native()), "secret");
    Writing w({{"a.md", "a"}, {"held.md", "h"}, {"data.csv", "1,2\n"}, {"board.canvas", "{}"}});
    std::filesystem::create_symlink(outside.root() / "secret.txt", w.dir.bytes() + "/link.txt");
    // The link was made after the vault opened and there is no watcher, so the vault learns of it
    // only through this rescan.
    w.core.rescan(w.docs);
    // Entered by hand to stand for a note that waits for the user's answer; the write must then
    // leave "h" on disk.
    w.vault().held.push_back(Path("held.md"));
    // The board is open in the UI with a text other than the file's (another program changed the file):
    // that text is what the replace expects to find.
    w.docs.put_canvas(Path("board.canvas"), "{\"nodes\":[]}");
    struct Case {
        const char* path;
        std::string want, disk;
    };
    const Case cases[] = {
        {"a.md", "ok", "new text"},
        {"data.csv", "ok", "new text"},
        {"new/n.md", "ok", "new text"},
        {"held.md",
         "OSError: 'held.md' was changed by another program and in the app at once: it waits for the "
         "user's answer, and stays untouched",
         "h"},
        {"board.canvas", "OSError: 'board.canvas' could not be written", "{}"},
        {"link.txt", "OSError: 'link.txt' lies outside the vault", "secret"},
        {"sheet.xlsx",
         "ValueError: 'sheet.xlsx' is no text file: read() gives it as Markdown, and it cannot be written",
         "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto lent = w.lent();
        EXPECT_EQ(outcome(api::write(lent, Path(c.path), "new text", std::nullopt)), c.want);
        EXPECT_EQ(w.disk(c.path), c.disk);
    }
    // The write has to reach the note held in memory as well as the file, and leave nothing of it
    // in `pending`.
    EXPECT_EQ(w.vault().note(Path("a.md"))->text(), "new text");
    EXPECT_FALSE(w.vault().pending.contains(Path("a.md")));
    EXPECT_FALSE(w.shows_tab_effects());
    // Reading through the link is refused as well.
    auto lent = w.lent();
    EXPECT_EQ(outcome(api::doc_text(lent, Path("link.txt"))), "OSError: 'link.txt' lies outside the vault");
    // The file is there, with the text written above, but it is a note, and this call does not
    // answer for notes.
    EXPECT_EQ(outcome(api::doc_text(lent, Path("a.md"))),
              "FileNotFoundError: no such file in the vault: 'a.md'");
    // An open document answers with the text it has in the app, not with the "{}" that is on disk.
    auto open = api::doc_text(lent, Path("board.canvas"));
    EXPECT_EQ(open ? *open : outcome(open), "{\"nodes\":[]}");
}

TEST(ScriptWriting, UnsavedEditOfTheUserKeptAsSnapshot) {
    Writing w({{"a.md", "saved text"}});
    // Changes the note in the app only; the file still holds "saved text" when the script writes.
    // The write therefore replaces two different texts, and both must be recoverable.
    w.vault().set_text(Path("a.md"), "the user's unsaved text");
    auto lent = w.lent();
    EXPECT_EQ(outcome(api::write(lent, Path("a.md"), "the script's text", std::nullopt)), "ok");
    EXPECT_EQ(w.disk("a.md"), "the script's text");
    // Newest first: the user's edit, and the text on disk before it, which the script's write replaced.
    const auto snaps = w.vault().snapshots(Path("a.md"));
    // An assert, because front() and back() of an empty list are undefined; with two entries they
    // are also sure to be different ones.
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_TRUE(ostrel_core::snapshots::snap_holds(snaps.front().path, "the user's unsaved text"));
    EXPECT_TRUE(ostrel_core::snapshots::snap_holds(snaps.back().path, "saved text"));
}

TEST(ScriptWriting, AgentWriteFile) {
    Writing w({{"a.md", "a"}, {"notes.txt", "old"}});
    struct Case {
        const char* name;
        const char* path;
        // The text the edit was made for, compared with what the file holds now; none means that a
        // new file was proposed, so a file already there is a refusal.
        std::optional<std::string_view> expected;
        const char* other_program;  // written to the file before the call, none: untouched
        std::string want, disk;
    };
    // The rows build on each other. "notes.txt" goes from "old" to "theirs" by the other program,
    // then to "text" by the edit that expects "theirs". The refused row leaves "a.md" at "a",
    // which the later edit of it expects.
    const Case cases[] = {
        {"new file", "fresh.md", std::nullopt, nullptr, "", "text"},
        {"new file where a note is", "a.md", std::nullopt, nullptr,
         "“a.md” was made by someone else since this was proposed, so nothing was written. Read it, and "
         "propose an edit of it instead.",
         "a"},
        {"changed by another program", "notes.txt", "old", "theirs",
         "“notes.txt” was changed since this edit was proposed, so nothing was written: the edit was made "
         "for another text than the file holds now. Read it again, and propose the edit anew.",
         "theirs"},
        {"edit of what it read", "notes.txt", "theirs", nullptr, "", "text"},
        {"edit of a note", "a.md", "a", nullptr, "", "text"},
        {"converted kind", "s.docx", std::nullopt, nullptr,
         "'s.docx' is no text file: read() gives it as Markdown, and it cannot be written", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other_program) w.put(c.path, c.other_program);
        auto lent = w.lent();
        // Success is an empty optional, turned into "" here; a refusal is the bare message,
        // without the error kind in front that a script's call gets.
        EXPECT_EQ(api::write_file(lent, Path(c.path), "text", c.expected).value_or(""), c.want);
        EXPECT_EQ(w.disk(c.path), c.disk);
    }
    // The flag must be down again after the refused calls too, not only after those that wrote.
    EXPECT_FALSE(w.vault().script_writing);
}

TEST(ScriptWriting, SavedTellsAGoneFile) {
    Writing w({{"a.md", "a"}});
    // Removed behind the vault's back, so the vault still has the note while its file is gone.
    std::filesystem::remove(w.dir.bytes() + "/a.md");
    EXPECT_EQ(
        outcome(api::saved(w.vault(), Path("a.md"))),
        "OSError: 'a.md' was moved away or deleted by another program meanwhile, so nothing was written");
    // Puts the file back, so that the second answer can come only from the edit that was never
    // saved.
    w.put("a.md", "a");
    w.vault().set_text(Path("a.md"), "edit");
    EXPECT_EQ(
        outcome(api::saved(w.vault(), Path("a.md"))),
        "OSError: 'a.md' is changed in the app but not saved: the file could not be written, and saving is "
        "tried again");
}

// A note whose name differs from another note's only in letter case is refused to every actor: links name
// notes without regard to case, so one of the two would take the other's links. A script's create, write,
// rename and move, and the agent's write road, make nothing, and the links keep their note.
TEST(ScriptWriting, ANameDifferingOnlyInCaseIsRefusedToEveryCall) {
    // "note 37.md" and "sub/NOTE 37.md" already clash when the vault opens, which is allowed; the
    // move below would bring both into one folder.
    Writing w({{"note 37.md", "37"},
               {"Note 38.md", "38"},
               {"sub/NOTE 37.md", "sub"},
               {"Other.md", "o"},
               {"links.md", "[[Note 38]] [[note 37]]\n"}});
    const std::string twin =
        "another note has that name in another case, and a link could not tell the two apart";
    struct Case {
        const char* name;
        nlohmann::json args;
        std::string want;
    };
    // Two strings in braces become a JSON list, the form in which `call` takes its positional
    // arguments. The rename gives the new name without its extension, and the empty folder in the
    // move is the top of the vault.
    const Case cases[] = {
        {"create", {"NOTE 37.md", "x"}, "OSError: “NOTE 37.md” could not be created. (" + twin + ")"},
        {"write", {"note 38.md", "x"}, "OSError: “note 38.md” could not be created. (" + twin + ")"},
        {"rename", {"Other.md", "NOTE 37"}, "OSError: “Other.md” could not be moved. (" + twin + ")"},
        {"move", {"sub/NOTE 37.md", ""}, "OSError: “sub/NOTE 37.md” could not be moved. (" + twin + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
        EXPECT_EQ(w.call(c.name, c.args), c.want);
    }
    // The agent's edits write through the same road as a script's write.
    auto lent = w.lent();
    // The extension is in capitals here as well, and the name still counts as the same.
    EXPECT_EQ(api::write_file(lent, Path("NOTE 38.MD"), "x", std::nullopt).value_or(""),
              "“NOTE 38.MD” could not be created. (" + twin + ")");
    // Needs a file system that tells case apart; elsewhere "NOTE 37.md" would open "note 37.md"
    // and give "37".
    for (const char* made : {"NOTE 37.md", "note 38.md", "NOTE 38.MD"})
        EXPECT_EQ(w.disk(made), "<none>") << made;
    EXPECT_EQ(w.disk("Other.md"), "o");
    EXPECT_EQ(w.disk("sub/NOTE 37.md"), "sub");
    // The one link to each note comes from "links.md"; a count of 0 would mean that a twin had
    // taken it.
    EXPECT_EQ(w.vault().backlinks(Path("Note 38.md")).size(), 1u);
    EXPECT_EQ(w.vault().backlinks(Path("note 37.md")).size(), 1u);
}

}  // namespace writing_test
