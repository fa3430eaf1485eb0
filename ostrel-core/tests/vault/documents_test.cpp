/*
 * Runs a Vault on a real temporary folder and checks what it leaves on disk when links are
 * followed, documents opened, tasks toggled, text inserted and properties edited. A test puts its
 * starting files on disk, calls open() to load the folder, then calls the vault, passing a
 * FakeDocs that holds the documents under edit. The outcome is checked from several sides: the
 * bytes read back, the returned Effects, and vault state such as unreadable, doc_texts and
 * pending. Tables run their rows in order against one vault, so an earlier row can change what a
 * later one meets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/canvas/file_reads.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/vault/internal/new_files.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_core::vault {
namespace {

using ostrel_core::effects::Effect;
namespace fsys = std::filesystem;

// GoogleTest builds a new fixture for each test, so no folder or vault is shared between them. The
// members are destroyed in reverse order, which keeps the temporary folder object alive until the
// vault and docs are gone.
class DocumentsTest : public ::testing::Test {
  protected:
    ostrel_test::TempFolder tmp;  // the vault is "outer/vault"; anything else under the temp root leaked
    Vault v;
    ostrel_test::FakeDocs docs;

    // The vault sits two levels below the temp root on purpose: "../x" would land in "outer" and
    // "../../escape" in the root itself, so both escapes stay where outside() can find them.
    std::string dir() const { return tmp.root().string() + "/outer/vault"; }
    // Goes straight to the disk without telling the vault, so a call after open() acts like a
    // change made by another program. Parent folders are made first, so a test can name a nested
    // path directly.
    void write(std::string_view rel, std::string_view bytes) const {
        fsys::create_directories(fsys::path(dir() + "/" + std::string(rel)).parent_path());
        ostrel_test::put_file(Path(dir() + "/" + std::string(rel)), bytes);
    }
    // Tests rely on the difference between an empty optional, for no such file, and an empty
    // string, for a note that was created but has no text yet.
    std::optional<std::string> read(std::string_view rel) const {
        return ostrel_test::file_bytes(Path(dir() + "/" + std::string(rel)));
    }
    // open_in takes the folder both as named and as resolved; the two differ when the temp folder
    // is reached through a symbolic link.
    void open() {
        fsys::create_directories(dir());
        // Reached with an empty folder only by tests that wrote nothing beforehand. The file lies
        // inside the vault, so outside() does not count it.
        if (fsys::is_empty(dir())) write(".keep", "");  // no welcome note
        Path real = note::canonical_or_self(Path(dir()));
        ASSERT_TRUE(v.open_in(Path(dir()), real, Wake{}, docs).value);
    }
    bool unreadable(std::string_view rel) const {
        return std::find(v.unreadable.begin(), v.unreadable.end(), Path(rel)) != v.unreadable.end();
    }
    // Every entry under the temp root that is neither the vault, in it, nor the folder holding it.
    std::vector<std::string> outside() const {
        std::vector<std::string> out;
        for (const auto& e : fsys::recursive_directory_iterator(tmp.root())) {
            std::string p = e.path().string();
            // The slash after dir() matters: without it a leaked sibling such as "outer/vault2"
            // would share the prefix and pass as part of the vault.
            if (p != tmp.root().string() + "/outer" && p != dir() && !p.starts_with(dir() + "/"))
                out.push_back(p);
        }
        return out;
    }
    // Looks at the kind alone, so a match says nothing about the path, the message or how many
    // such effects there are.
    static bool has(const Effects& out, Effect::Kind kind) {
        return std::any_of(out.begin(), out.end(), [&](const Effect& e) { return e.kind() == kind; });
    }
    // The notices and the files created or opened: what following a link reports.
    static Effects own(const Effects& effects) {
        Effects out;
        for (const Effect& e : effects) {
            // Order is kept and other kinds are dropped, so a table row can compare the whole
            // result with a short, exact list.
            if (e.kind() == Effect::Failed || e.kind() == Effect::Created || e.kind() == Effect::OpenFile)
                out.push_back(e);
        }
        return out;
    }
};

// Builds the full expected notice. Effects are compared as a whole, so the vault's wording, quotes
// and brackets must match this text exactly, and `path` has to be the file name after cleaning,
// with ".md" added.
Effect refused(std::string_view path, std::string_view why) {
    return Effect::failed(std::nullopt, "“" + paths::rel_str(Path(path)) + "” could not be created. (" +
                                            std::string(why) + ")");
}

// The rows pin the order of the cleaning steps. White space at the ends goes first, then leading
// slashes, then ":" and "\" become "-", and ".md" is added unless the name has it in some letter
// case. So " / lead" becomes "/ lead", then " lead", and the inner blank survives as " lead.md". A
// match with a note already there ignores case, as "existing" opens "Existing.md".
TEST_F(DocumentsTest, LinkToAMissingNoteCreatesItByTheLinkText) {
    write("Existing.md", "here\n");
    open();
    struct Case {
        std::string_view target;
        Effects want;
    };
    // The created notes stay in the vault from row to row, so each target here must name a
    // different note; a repeated one would give OpenFile in place of Created.
    const Case cases[] = {
        {"existing", {Effect::open_file(0, Path("Existing.md"))}},
        {"New Note", {Effect::created(Path("New Note.md"))}},
        {"  spaced \t", {Effect::created(Path("spaced.md"))}},
        {"/Inbox/tasks", {Effect::created(Path("Inbox/tasks.md"))}},
        {"//Deep/down/note", {Effect::created(Path("Deep/down/note.md"))}},
        {" / lead", {Effect::created(Path(" lead.md"))}},
        {"folder:name", {Effect::created(Path("folder-name.md"))}},
        {"back\\slash\\", {Effect::created(Path("back-slash-.md"))}},
        {"Readme.MD", {Effect::created(Path("Readme.MD"))}},
        {"plain.md", {Effect::created(Path("plain.md"))}},
        {"a/b", {Effect::created(Path("a/b.md"))}},
        {"a.mdx", {Effect::created(Path("a.mdx.md"))}},
        // An exact link names its note percent-encoded.
        {"/C%23 notes.md", {Effect::created(Path("C# notes.md"))}},
        {"/Idea%23Nothing", {Effect::created(Path("Idea#Nothing.md"))}},
        // A note with no name, or under a hidden name, would never be listed: refused, nothing written.
        {"", {refused(".md", "a note there would not be shown in the vault")}},
        {"   ", {refused(".md", "a note there would not be shown in the vault")}},
        {"sub/", {refused("sub/.md", "a note there would not be shown in the vault")}},
        {".hidden", {refused(".hidden.md", "a note there would not be shown in the vault")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target));
        EXPECT_EQ(own(v.open_link(c.target, docs)), c.want);
        for (const Effect& e : c.want) {
            // This inner `c` hides the table row and is the Created payload. Rows that expect a
            // refusal or an opened file skip the block. A created note must be an empty file on
            // disk and also be known to the vault at once, without another scan.
            if (const auto* c = e.as<effects::Created>()) {
                EXPECT_EQ(read(c->path.bytes()), "");
                EXPECT_NE(v.note(c->path), nullptr);
            }
        }
    }
    // A refusal notice alone would not prove that nothing was written, so the refused names are
    // looked up on disk as well.
    EXPECT_FALSE(read(".md"));
    EXPECT_FALSE(read("sub/.md"));
    EXPECT_FALSE(read(".hidden.md"));
    EXPECT_EQ(read("Existing.md"), "here\n");
    // Following the same link again opens what it created.
    EXPECT_EQ(own(v.open_link("folder:name", docs)), (Effects{Effect::open_file(0, Path("folder-name.md"))}));
}

// The refusal goes by the ".." segments, not by where the path ends up: "ok/../x" would resolve to
// a place inside the vault and is refused all the same. Percent codes are decoded before that
// check, so "/%2E%2E/x" is caught too.
TEST_F(DocumentsTest, HostileLinkTextsCreateNothingOutsideTheVault) {
    open();
    const std::string leaves = "the path leaves the vault";
    struct Case {
        std::string_view target;
        Effects want;
    };
    // Two rows look like escapes but are not. ".." gains its ending and becomes the single name
    // "...md", refused as hidden and not as leaving. In "\..\..\x" the backslashes turn into "-",
    // which leaves one plain file name, "-..-..-x.md", with no parent step in it.
    const Case cases[] = {
        {"../x", {refused("../x.md", leaves)}},
        {"../../escape", {refused("../../escape.md", leaves)}},
        {"a/../../b", {refused("a/../../b.md", leaves)}},
        {"./../x", {refused("./../x.md", leaves)}},
        {"ok/../x", {refused("ok/../x.md", leaves)}},
        {"..", {refused("...md", "a note there would not be shown in the vault")}},
        // A leading "/" is dropped, so an absolute-looking text names a note inside the vault.
        {"/etc/passwd", {Effect::created(Path("etc/passwd.md"))}},
        {"/%2E%2E/x", {refused("../x.md", leaves)}},
        {"\\..\\..\\x", {Effect::created(Path("-..-..-x.md"))}},
        {"C:\\Windows\\win", {Effect::created(Path("C--Windows-win.md"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target));
        EXPECT_EQ(own(v.open_link(c.target, docs)), c.want);
    }
    // Checked once after all rows, since a file leaked by one of them would still be lying there.
    EXPECT_EQ(outside(), std::vector<std::string>{});
    // This path is outside the temp root, where outside() does not look, so it needs its own
    // check.
    EXPECT_FALSE(fsys::exists("/etc/passwd.md"));
    EXPECT_FALSE(read("a"));
    EXPECT_FALSE(read("ok"));
}

// Opening gives the caller something usable even when the file is broken or missing, while
// doc_texts keeps the exact bytes found and unreadable tells the failures apart. An empty canvas
// and a missing one both show a blank board and record "", so only the mark separates them.
TEST_F(DocumentsTest, OpenedDocumentsRecordTheirTextAndMarkWhatCannotBeRead) {
    const std::string empty_board(files::canvas_text);
    const std::string board =
        R"({"nodes":[{"id":"1","type":"text","x":0,"y":0,"width":1,"height":1,"text":"hi"}],"edges":[]})";
    write("empty.canvas", "");
    write("blank.canvas", " \n\t\n");
    write("good.canvas", board);
    // Cut off in the middle of the JSON, so it cannot be parsed; the unclosed bracket in
    // broken.base does the same for YAML.
    write("broken.canvas", R"({"nodes":[{"id":)");
    write("good.base", "views:\n  - type: table\n");
    write("broken.base", "views: [\n");
    write("s.py", "print(1)\n");
    open();

    enum class Kind { Canvas, Base, Script };
    struct Case {
        std::string_view path;
        Kind kind;
        std::string shown;  // the board's text, the base written back, or the script
        std::string recorded;
        bool unreadable;
    };
    const Case cases[] = {
        {"empty.canvas", Kind::Canvas, empty_board, "", false},
        {"blank.canvas", Kind::Canvas, empty_board, " \n\t\n", false},
        {"good.canvas", Kind::Canvas, board, board, false},
        {"broken.canvas", Kind::Canvas, empty_board, R"({"nodes":[{"id":)", true},
        {"missing.canvas", Kind::Canvas, empty_board, "", true},
        {"good.base", Kind::Base, "views:\n  - type: table\n", "views:\n  - type: table\n", false},
        {"broken.base", Kind::Base, "", "views: [\n", true},
        {"missing.base", Kind::Base, "", "", true},
        {"s.py", Kind::Script, "print(1)\n", "print(1)\n", false},
        {"missing.py", Kind::Script, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        Path p(c.path);
        switch (c.kind) {
            case Kind::Canvas: {
                std::shared_ptr<canvas::Doc> got = v.open_canvas(p, false);
                ASSERT_NE(got, nullptr);
                // Boards are compared after parsing, so spacing or key order in the text does not
                // matter.
                EXPECT_EQ(*got, canvas::canvas_doc(c.shown).value());
                break;
            }
            case Kind::Base: {
                std::shared_ptr<bases::Base> got = v.open_base(p);
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(got->to_text(), c.shown);
                // A parse error is set for the broken base only. The missing one is marked
                // unreadable too, but had no text to fail on.
                EXPECT_EQ(got->error.has_value(), c.path == "broken.base");
                break;
            }
            case Kind::Script:
                EXPECT_EQ(v.open_script(p), c.shown);
                break;
        }
        // at() throws when opening recorded nothing, which GoogleTest reports as a failure, so a
        // missing entry cannot pass for an empty text.
        EXPECT_EQ(v.doc_texts.at(p), c.recorded);
        EXPECT_EQ(unreadable(c.path), c.unreadable);
        // The list could hold a path twice, and a single removal would then leave the mark in
        // place.
        EXPECT_LE(std::count(v.unreadable.begin(), v.unreadable.end(), p), 1);
    }

    // Opened again once the file reads, the canvas is no longer marked.
    write("broken.canvas", board);
    v.open_canvas(Path("broken.canvas"), false);
    EXPECT_FALSE(unreadable("broken.canvas"));
}

// Follows the mark through to saving: a canvas that did not parse is shown as an empty board, and
// writing that board back would wipe out what the user still has on disk.
TEST_F(DocumentsTest, BrokenCanvasIsNeverSavedOver) {
    const std::string broken = R"({"nodes":[{"id":"1","type":"te)";
    write("b.canvas", broken);
    open();
    std::shared_ptr<canvas::Doc> got = v.open_canvas(Path("b.canvas"), false);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, canvas::Doc{});

    // The user edits the empty board; saving it must leave the file as it was.
    docs.put_canvas(Path("b.canvas"), R"({"nodes":[{"id":"2"}],"edges":[]})", true);
    // Only the path is given here; the edited board sits in docs, which is handed to flush_into.
    v.edit_doc(Path("b.canvas"));
    Effects out;
    v.flush_into(docs, out);
    EXPECT_EQ(read("b.canvas"), broken);
    // The blocked save has to be reported, or the user would believe the edit was stored.
    EXPECT_TRUE(has(out, Effect::Failed));
    EXPECT_FALSE(has(out, Effect::Succeeded));
}

// With the path in held_docs, opening returns null, records no text and uses up the hold.
TEST_F(DocumentsTest, CanvasHeldByTheUiIsNotRead) {
    write("c.canvas", "{}");
    open();
    v.held_docs.insert(Path("c.canvas"));
    EXPECT_EQ(v.open_canvas(Path("c.canvas"), true), nullptr);
    EXPECT_FALSE(v.held_docs.contains(Path("c.canvas")));
    EXPECT_FALSE(v.doc_texts.contains(Path("c.canvas")));
}

// A blank box becomes "x", and "x", "X" or "/" goes back to blank. The marker needs a space before
// the box, and the box must be followed by a space or the end of the line; numbered items are left
// alone.
TEST_F(DocumentsTest, ToggleTaskSwitchesEachTaskFormAndLeavesOtherLines) {
    struct Case {
        std::string_view line;
        std::optional<std::string_view> want;  // none: nothing changes
    };
    const Case cases[] = {
        {"- [ ] open", "- [x] open"},
        {"- [x] done", "- [ ] done"},
        {"* [X] star", "* [ ] star"},
        {"+ [ ] plus", "+ [x] plus"},
        {"- [/] doing", "- [ ] doing"},
        {"    - [ ] nested", "    - [x] nested"},
        {"\t* [ ] tabbed", "\t* [x] tabbed"},
        {"- [ ]", "- [x]"},
        {"- plain item", std::nullopt},
        {"-[ ] squeezed", std::nullopt},
        {"- [ ]no space", std::nullopt},
        {"1. [ ] numbered", std::nullopt},
        {"", std::nullopt},
    };
    auto name_of = [](std::size_t i) { return "t" + std::to_string(i) + ".md"; };
    auto text_of = [](std::string_view line) { return "head\n" + std::string(line) + "\ntail\n"; };
    for (std::size_t i = 0; i < std::size(cases); ++i) write(name_of(i), text_of(cases[i].line));
    write("crlf.md", "head\r\n- [ ] a\r\ntail\r\n");
    open();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.line));
        std::string name = name_of(i);
        std::string before = text_of(c.line);
        Effects out = v.toggle_task(Path(name), 1, docs);
        if (c.want) {
            EXPECT_EQ(read(name), "head\n" + std::string(*c.want) + "\ntail\n");
            EXPECT_TRUE(has(out, Effect::Saved));
            // Toggling reports Saved without Edited, unlike insert_text below, which reports both.
            EXPECT_FALSE(has(out, Effect::Edited));
        } else {
            EXPECT_EQ(out, Effects{});
            EXPECT_EQ(read(name), before);
        }
    }
    // Line ends are kept; a line past the end and a missing note change nothing.
    EXPECT_TRUE(has(v.toggle_task(Path("crlf.md"), 1, docs), Effect::Saved));
    EXPECT_EQ(read("crlf.md"), "head\r\n- [x] a\r\ntail\r\n");
    EXPECT_EQ(v.toggle_task(Path("crlf.md"), 4, docs), Effects{});
    EXPECT_EQ(v.toggle_task(Path("none.md"), 0, docs), Effects{});
    EXPECT_TRUE(v.pending.empty());
}

TEST_F(DocumentsTest, InsertTextSavesAtOnce) {
    write("n.md", "a\nb");
    open();
    Effects out = v.insert_text(Path("n.md"), 1, "x\ny", docs);
    EXPECT_EQ(read("n.md"), "a\nx\ny\nb");
    EXPECT_TRUE(has(out, Effect::Edited));
    EXPECT_TRUE(has(out, Effect::Saved));
    v.insert_text(Path("n.md"), std::nullopt, "z", docs);
    EXPECT_EQ(read("n.md"), "a\nx\ny\nb\nz");
    EXPECT_EQ(v.insert_text(Path("none.md"), std::nullopt, "z", docs), Effects{});
    EXPECT_TRUE(v.pending.empty());
}

TEST_F(DocumentsTest, EditPropWritesOnlyWhatCanBeTrusted) {
    write("bare.md", "body\n");
    write("front.md", "---\nstatus: open\ntags: [a]\n---\nbody\n");
    write("nested.md", "---\nmeta:\n  deep: 1\n---\n");
    write("locked.md", "---\nstatus: open\n---\n");
    open();
    // The file itself is fine, so the mark alone must be what stops the edit.
    v.mark_unreadable(Path("locked.md"));
    // Both callbacks ignore the current value they are passed, so whether anything changes is
    // settled by edit_prop.
    props::Decide set_done = [](const props::Val*) {
        return props::Decision::set(props::Scalar{"done", false});
    };
    props::Decide remove = [](const props::Val*) { return props::Decision::remove(); };

    struct Case {
        std::string_view note;
        std::string_view key;
        const props::Decide* decide;
        bool changed;
        std::string_view after;
    };
    // The order counts for front.md: the first row sets "done", the second finds it already set
    // and must not save, and the third removes a key that is not there. bare.md gains a whole
    // front matter block, while the nested map under "meta" is not replaced by a plain value.
    const Case cases[] = {
        {"bare.md", "status", &set_done, true, "---\nstatus: done\n---\nbody\n"},
        {"front.md", "status", &set_done, true, "---\nstatus: done\ntags: [a]\n---\nbody\n"},
        {"front.md", "status", &set_done, false, "---\nstatus: done\ntags: [a]\n---\nbody\n"},  // no change
        {"front.md", "gone", &remove, false, "---\nstatus: done\ntags: [a]\n---\nbody\n"},
        {"nested.md", "meta", &set_done, false, "---\nmeta:\n  deep: 1\n---\n"},
        {"locked.md", "status", &set_done, false, "---\nstatus: open\n---\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.note) + " " + std::string(c.key));
        auto [changed, out] = v.edit_prop(Path(c.note), c.key, *c.decide, docs);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(has(out, Effect::Saved), c.changed);
        // An edit that changes nothing must be silent too, with no notice of any kind.
        if (!c.changed) {
            EXPECT_EQ(out, Effects{});
        }
        EXPECT_EQ(read(c.note), c.after);
    }
    EXPECT_EQ(v.edit_prop(Path("none.md"), "status", set_done, docs),
              (ostrel_core::effects::Done<bool>{false, {}}));
    EXPECT_TRUE(v.pending.empty());
}

}  // namespace
}  // namespace ostrel_core::vault
