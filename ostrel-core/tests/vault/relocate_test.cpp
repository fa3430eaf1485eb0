#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/internal/relink.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/as_user.hpp"
#include "support/data_home.hpp"
#include "support/failures.hpp"
#include "support/fake_docs.hpp"
#include "support/hooked_calls.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_files.hpp"

namespace ostrel_core::vault {
namespace {

using ostrel_test::FakeDocs;
namespace fsys = std::filesystem;

// Open documents that hold real boards as their text: the vault's rewrite runs on each, and a board the
// vault hands over is kept as it would be saved.
class BoardDocs : public FakeDocs {
  public:
    // Runs while the canvases are rewritten, after the files moved and before the notes are saved.
    std::function<void()> during_recard;

    void hold(const Path& p, const canvas::Doc& b) override {
        FakeDocs::hold(p, b);
        canvases[p].text = b.serialize();
    }
    std::vector<Path> recard(const write::RecardFn& rewrite) override {
        if (during_recard) during_recard();
        std::vector<Path> changed;
        for (auto& [p, c] : canvases) {
            std::optional<canvas::Doc> board = canvas::canvas_doc(c.text);
            if (!board || !rewrite(p, *board)) continue;
            c.text = board->serialize();
            c.unsaved = true;
            changed.push_back(p);
        }
        return changed;
    }
};

class RelocateTest : public ::testing::Test, protected ostrel_test::VaultFiles {
  protected:
    Vault v;
    BoardDocs docs;

    void open() {
        fsys::create_directories(base);
        Path real = note::canonical_or_self(Path(base));
        ASSERT_TRUE(v.open_in(Path(base), real, Wake{}, docs).value);
    }

    static bool has(const Effects& out, ostrel_core::effects::Effect::Kind kind, std::string_view text = {}) {
        return std::any_of(out.begin(), out.end(), [&](const ostrel_core::effects::Effect& e) {
            return e.kind() == kind && ostrel_test::text_of(e).find(text) != std::string::npos;
        });
    }
};

TEST_F(RelocateTest, RenamedNoteTakesItsReferrersAndCanvasesAlong) {
    write("a.md", "# A\n");
    write("n.md", "see [[a]], [[a#H|shown]] and [l](a.md)\r\n");
    write("sub/m.md", "![[a]]\n");
    write("quiet.md", "no links here\n");
    write("board.canvas",
          R"({"nodes":[{"id":"1","type":"file","file":"a.md","x":0,"y":0,"width":1.5,"height":1}]})");
    open();
    docs.put_canvas(Path("shown.canvas"), R"J({"nodes":[{"id":"1","type":"text","text":"[[a]] and [m](a.md)",
        "x":0,"y":0,"width":1,"height":1}]})J");
    docs.put_canvas(Path("quiet.canvas"), "");

    Effects out = v.rename(Path("a.md"), "b", docs);

    EXPECT_FALSE(exists("a.md"));
    EXPECT_EQ(read("b.md"), "# A\n");
    EXPECT_EQ(read("n.md"), "see [[b]], [[b#H|shown]] and [l](b.md)\r\n");
    EXPECT_EQ(read("sub/m.md"), "![[b]]\n");
    EXPECT_EQ(read("quiet.md"), "no links here\n");
    EXPECT_TRUE(has(out, ostrel_core::effects::Effect::Moved));
    EXPECT_EQ(
        std::count(out.begin(), out.end(), ostrel_core::effects::Effect::moved(Path("a.md"), Path("b.md"))),
        1);
    EXPECT_TRUE(v.pending.empty());
    ASSERT_NE(v.note(Path("n.md")), nullptr);
    EXPECT_EQ(v.resolve("b"), Path("b.md"));

    // The canvas on disk is rewritten and held by the UI for saving; the open one is rewritten in the UI.
    EXPECT_NE(std::find(docs.calls.begin(), docs.calls.end(), "hold board.canvas"), docs.calls.end());
    EXPECT_EQ(read("board.canvas"), R"({
  "nodes": [
    {
      "id": "1",
      "type": "file",
      "x": 0,
      "y": 0,
      "width": 1.5,
      "height": 1,
      "file": "b.md"
    }
  ],
  "edges": []
})");
    // The open one, rewritten in the UI, is saved with the notes.
    EXPECT_NE(read("shown.canvas").find(R"J("text": "[[b]] and [m](b.md)")J"), std::string::npos);
    EXPECT_EQ(docs.canvases[Path("quiet.canvas")].text, "");
    EXPECT_EQ(out.back(), ostrel_core::effects::Effect::released(Path("board.canvas")));
}

// The note typed in goes with its file, whoever moves it: nothing of it stays behind under the name it
// left (a note without a file there would bring the old tab back), and it is still the one typed in.
TEST_F(RelocateTest, TheNoteTypedInGoesWithItsFile) {
    struct Case {
        const char* name;
        std::function<Effects(Vault&, BoardDocs&)> move;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"renamed", [](Vault& v, BoardDocs& d) { return v.rename(Path("sub/a.md"), "b", d); }, "sub/a.md",
         "sub/b.md"},
        {"moved", [](Vault& v, BoardDocs& d) { return v.move_path(Path("sub/a.md"), Path("shelf"), d); },
         "sub/a.md", "shelf/a.md"},
        {"its folder renamed", [](Vault& v, BoardDocs& d) { return v.rename(Path("sub"), "pots", d); },
         "sub/a.md", "pots/a.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fsys::remove_all(base);
        write("sub/a.md", "# A\n");
        write("shelf/s.md", "# S\n");
        open();
        v.typing = Path(c.from);
        v.set_text(Path(c.from), "# A\ntyped\n");
        (void)c.move(v, docs);
        EXPECT_EQ(v.typing, Path(c.to));
        EXPECT_EQ(v.note(Path(c.from)), nullptr);
        ASSERT_NE(v.note(Path(c.to)), nullptr);
        EXPECT_EQ(read(c.to), "# A\ntyped\n");
        EXPECT_FALSE(exists(c.from));
        (void)v.rescan();
        EXPECT_EQ(v.note(Path(c.from)), nullptr);
        v.typing.reset();
    }
}

TEST_F(RelocateTest, FolderMoveRewritesLinksBelowAndRelativeUrls) {
    write("Projects/plan.md", "[o](../Notes/n.md) [[deep]]\n");
    write("Projects/sub/deep.md", "");
    write("Notes/n.md", "[[Projects/plan]] [[plan]] [[Projects/sub/deep]] [x](../Projects/plan.md)\n");
    fsys::create_directories(at("Archive"));
    open();

    Effects out = v.move_path(Path("Projects"), Path("Archive"), docs);

    EXPECT_TRUE(exists("Archive/Projects/sub/deep.md"));
    EXPECT_FALSE(exists("Projects"));
    EXPECT_EQ(read("Notes/n.md"),
              "[[Archive/Projects/plan]] [[plan]] [[Archive/Projects/sub/deep]] "
              "[x](../Archive/Projects/plan.md)\n");
    EXPECT_EQ(read("Archive/Projects/plan.md"), "[o](../../Notes/n.md) [[deep]]\n");
    EXPECT_EQ(out.back(), ostrel_core::effects::Effect::saved(Path("Notes/n.md")));
}

TEST_F(RelocateTest, TypedNames) {
    struct Case {
        const char* typed;
        const char* result;  // nullptr: nothing happens
    };
    const Case cases[] = {
        {"a/b:c", "a-b-c.md"},
        {"  spaced  ", "spaced.md"},
        {"x", nullptr},
        {"  ", nullptr},
        // The extension typed along names the note, in any case.
        {"y.md", "y.md"},
        {"Y.MD", "Y.md"},
        {"x.md", nullptr},
        {"y.md.md", "y.md.md"},
    };
    write("x.md", "x\n");
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Effects out = v.rename(Path("x.md"), c.typed, docs);
        if (!c.result) {
            EXPECT_TRUE(out.empty());
            EXPECT_TRUE(exists("x.md"));
            continue;
        }
        EXPECT_TRUE(exists(c.result));
        EXPECT_EQ(read(c.result), "x\n");
        // Back again for the next case.
        ASSERT_TRUE(v.relocate(Path(c.result), Path("x.md"), docs).size() > 0);
    }
}

TEST_F(RelocateTest, PathsLeavingTheVaultAreRefusedAndNothingMoves) {
    write("a.md", "a\n");
    write("n.md", "[[a]]\n");
    write("sub/s.md", "");
    fsys::create_directories(top.root() / "out");
    ostrel_test::put_file(Path(top.root().string() + "/outside.md"), "mine\n");
    open();

    struct Case {
        const char* name;
        std::function<Effects()> run;
    };
    const Case cases[] = {
        {"target folder above the root", [&] { return v.move_path(Path("a.md"), Path("../out"), docs); }},
        {"absolute target folder",
         [&] { return v.move_path(Path("a.md"), Path(top.root().string() + "/out"), docs); }},
        {"source above the root", [&] { return v.move_path(Path("../outside.md"), Path("sub"), docs); }},
        {"absolute source",
         [&] { return v.relocate(Path(top.root().string() + "/outside.md"), Path("o.md"), docs); }},
        {"result above the root", [&] { return v.relocate(Path("a.md"), Path("sub/../../a.md"), docs); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effects out = c.run();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind(), ostrel_core::effects::Effect::Failed);
        EXPECT_NE(ostrel_test::text_of(out[0]).find("could not be moved. (the path leaves the vault)"),
                  std::string::npos);
    }
    EXPECT_EQ(read("a.md"), "a\n");
    EXPECT_EQ(read("n.md"), "[[a]]\n");
    EXPECT_TRUE(exists("sub/s.md"));
    EXPECT_EQ(ostrel_test::file_bytes(Path(top.root().string() + "/outside.md")), "mine\n");
    EXPECT_TRUE(fsys::is_empty(top.root() / "out"));
    EXPECT_FALSE(exists("o.md"));
}

TEST_F(RelocateTest, NothingToDo) {
    write("p/q/r.md", "");
    open();
    EXPECT_TRUE(v.move_path(Path("p"), Path("p/q"), docs).empty());
    EXPECT_TRUE(v.relocate(Path("p"), Path("p"), docs).empty());
    EXPECT_TRUE(v.move_path(Path("p/.."), Path(""), docs).empty());
    EXPECT_TRUE(exists("p/q/r.md"));
}

TEST_F(RelocateTest, TakenTargetFailsAndLeavesLinksAlone) {
    write("a.md", "a\n");
    write("b.md", "b\n");
    write("n.md", "[[a]]\n");
    open();
    Effects out = v.rename(Path("a.md"), "b", docs);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().kind(), ostrel_core::effects::Effect::Failed);
    EXPECT_EQ(ostrel_test::text_of(out.back()).rfind("“a.md” could not be moved. (", 0), 0u);
    EXPECT_EQ(read("a.md"), "a\n");
    EXPECT_EQ(read("b.md"), "b\n");
    EXPECT_EQ(read("n.md"), "[[a]]\n");
    EXPECT_FALSE(has(out, ostrel_core::effects::Effect::Moved));
}

TEST_F(RelocateTest, UnsavedEditBelowTheSourceRefusesTheMove) {
    write("d/a.md", "a\n");
    open();
    v.set_text(Path("d/a.md"), "mine\n");
    Effects held;
    v.conflict(Path("d/a.md"), held);
    Effects out = v.rename(Path("d"), "e", docs);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(ostrel_test::text_of(out[0]),
              "“d” could not be moved. (“d/a.md” has changes that are not saved yet)");
    EXPECT_TRUE(exists("d/a.md"));
}

TEST_F(RelocateTest, ReferrerChangedByAnotherProgramIsNotOverwritten) {
    write("a.md", "a\n");
    write("n.md", "[[a]]\n");
    write("m.md", "[[a]]\n");
    write("board.canvas", R"({"nodes":[]})");
    open();
    docs.during_recard = [&] { write("n.md", "[[a]] and theirs\n"); };

    Effects out = v.rename(Path("a.md"), "b", docs);

    EXPECT_TRUE(exists("b.md"));
    EXPECT_EQ(read("n.md"), "[[a]] and theirs\n");
    EXPECT_EQ(read("m.md"), "[[b]]\n");
    EXPECT_NE(std::find(out.begin(), out.end(), ostrel_core::effects::Effect::conflict(Path("n.md"))),
              out.end());
    // The rewritten text waits as an unsaved edit for the user's answer.
    EXPECT_TRUE(v.pending.contains(Path("n.md")));
    EXPECT_EQ(v.note(Path("n.md"))->text(), "[[b]]\n");
}

// The links of every note are worked out before the move (to find notes that cannot be read) and used
// again after it; a note another program changed in between gets its links rewritten in its new text.
TEST_F(RelocateTest, ReferrerChangedJustBeforeTheMoveIsRewrittenFromItsNewText) {
    write("a.md", "a\n");
    write("n.md", "[[a]]\n");
    write("q.md", "no link yet\n");
    write("m.md", "[[a]]\n");
    open();
    bool changed = false;
    ostrel_test::HookedCalls hook([&](std::string_view, std::string_view) {
        if (std::exchange(changed, true)) return;
        write("n.md", "[[a]] and theirs\n");
        write("q.md", "now [[a]]\n");
    });

    Effects out = v.rename(Path("a.md"), "b", docs);

    ASSERT_TRUE(changed);
    EXPECT_TRUE(exists("b.md"));
    EXPECT_EQ(read("n.md"), "[[b]] and theirs\n");
    EXPECT_EQ(read("q.md"), "now [[b]]\n");
    EXPECT_EQ(read("m.md"), "[[b]]\n");
    EXPECT_TRUE(v.pending.empty());
}

// Fails every open of a file whose path ends in the blocked name, as an unreadable file would.
std::string& blocked() {
    static std::string name;
    return name;
}

fs::Calls blocking_calls() {
    fs::Calls t = fs::real_calls();
    t.open = [](const char* p, int f, mode_t m) {
        std::string_view s(p);
        if (!blocked().empty() && s.ends_with(blocked())) {
            errno = EACCES;
            return -1;
        }
        return fs::real_calls().open(p, f, m);
    };
    // Notes are also opened below the vault's folder, by their paths in it.
    t.openat2 = [](int d, const char* p, const void* how, size_t n) {
        if (!blocked().empty() && ("/" + std::string(p)).ends_with(blocked())) {
            errno = EACCES;
            return -1;
        }
        return fs::real_calls().openat2(d, p, how, n);
    };
    return t;
}

TEST_F(RelocateTest, UnreadableReferrerBlocksTheMoveBeforeAnythingChanges) {
    write("a.md", "a\n");
    write("n.md", "[[a]]\n");
    write("other.md", "[[elsewhere]]\n");
    open();
    {
        // A note whose links do not point at the moved file does not hold the move up; that it could not be
        // read after the move is reported once.
        blocked() = "/other.md";
        fs::CallsScope scope(blocking_calls());
        Effects out = v.rename(Path("a.md"), "b", docs);
        blocked().clear();
        EXPECT_TRUE(has(out, ostrel_core::effects::Effect::Moved));
        EXPECT_EQ(
            std::count_if(out.begin(), out.end(),
                          [](const auto& e) { return e.kind() == ostrel_core::effects::Effect::Failed; }),
            1);
        EXPECT_TRUE(has(out, ostrel_core::effects::Effect::Failed,
                        "“other.md” cannot be read now, so its links could not follow"));
    }
    ASSERT_TRUE(exists("b.md"));
    blocked() = "/n.md";
    fs::CallsScope scope(blocking_calls());
    Effects out = v.rename(Path("b.md"), "c", docs);
    blocked().clear();
    ASSERT_FALSE(out.empty());
    EXPECT_FALSE(has(out, ostrel_core::effects::Effect::Moved));
    EXPECT_EQ(ostrel_test::text_of(out.back()),
              "“b.md” could not be moved. (“n.md” cannot be read now, so its links could not follow)");
    EXPECT_TRUE(exists("b.md"));
    EXPECT_EQ(read("n.md"), "[[b]]\n");
}

// A note with no file behind it (a link to a missing file, a link to itself) holds no links: it holds up
// no rename, move or merge, and nothing is said about it.
TEST_F(RelocateTest, ANoteWithNoFileBehindItBlocksNothing) {
    for (const char* target : {"missing.md", "outlink.md"}) {
        SCOPED_TRACE(target);
        fsys::remove_all(base);
        write("a.md", "a\n");
        write("n.md", "[[a]]\n");
        write("f/keep.md", "k\n");
        fsys::create_symlink(target, at("outlink.md"));
        open();
        Effects out = v.rename(Path("a.md"), "b", docs);
        const auto moved = v.move_path(Path("b.md"), Path("f"), docs);
        out.insert(out.end(), moved.begin(), moved.end());
        const auto merged = v.merge_into(Path("f/b.md"), Path("f/keep.md"), docs);
        out.insert(out.end(), merged.begin(), merged.end());
        EXPECT_FALSE(has(out, ostrel_core::effects::Effect::Failed)) << ostrel_test::text_of(out.back());
        EXPECT_EQ(
            std::count_if(out.begin(), out.end(),
                          [](const auto& e) { return e.kind() == ostrel_core::effects::Effect::Moved; }),
            2);
        EXPECT_EQ(read("f/keep.md"), "k\n\na\n");
        EXPECT_FALSE(exists("f/b.md"));
        EXPECT_EQ(read("n.md"), "[[f/keep]]\n");
    }
}

class DotNames : public testing::TestWithParam<ostrel_test::User> {};

// A new name that begins with a dot would hide the file or folder (the vault leaves such names out): the
// rename is refused with the reason, and nothing moves. As the own user (root) and as nobody.
TEST_P(DotNames, ARenameToAHiddenNameIsRefused) {
    const std::string got = ostrel_test::as_user(GetParam(), [] {
        ostrel_test::DataHome home;
        ostrel_test::TempFolder dir;
        fsys::create_directories(dir.root() / "v" / "sub");
        std::ofstream(dir.root() / "v" / "a.md") << "a\n";
        std::ofstream(dir.root() / "v" / "sub" / "s.md") << "s\n";
        Vault v;
        FakeDocs docs;
        const Path base((dir.root() / "v").native());
        if (!v.open_in(base, note::canonical_or_self(base), Wake{}, docs).value)
            return std::string("not opened");
        std::string out;
        for (const auto& [path, typed] : std::vector<std::pair<std::string, std::string>>{
                 {"a.md", ".."}, {"a.md", " .hidden "}, {"a.md", "./x"}, {"sub", ".sub"}, {"sub", ".."}}) {
            for (const std::string& f : ostrel_test::failures(v.rename(Path(path), typed, docs)))
                out += f + "\n";
        }
        std::size_t entries = 0;
        for (const auto& e : fsys::recursive_directory_iterator(dir.root() / "v")) {
            (void)e;
            ++entries;
        }
        return out + std::to_string(entries);
    });
    const std::string why = "(its new name begins with a dot, and the vault does not show such names)";
    EXPECT_EQ(got, "“a.md” could not be moved. " + why + "\n“a.md” could not be moved. " + why +
                       "\n“a.md” could not be moved. " + why + "\n“sub” could not be moved. " + why +
                       "\n“sub” could not be moved. " + why + "\n3");
}

INSTANTIATE_TEST_SUITE_P(Users, DotNames, testing::Values(ostrel_test::User::own, ostrel_test::User::nobody),
                         ostrel_test::user_name);

}  // namespace
}  // namespace ostrel_core::vault
