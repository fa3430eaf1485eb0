#include "ostrel_core/vault/internal/merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/failures.hpp"
#include "support/fault_loop.hpp"
#include "support/hooked_calls.hpp"
#include "vault/write/saving_fixture.hpp"

namespace {

using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using namespace ostrel_test;
namespace merge = ostrel_core::vault::merge;
namespace fs = ostrel_core::fs;
namespace fsys = std::filesystem;

TEST(MergeText, BodyAfterFrontMatterJoinedAfterOneBlankLine) {
    struct Case {
        std::string_view source;
        std::string_view target;
        std::string_view merged;
    };
    const Case cases[] = {
        {"---\ntags: [x]\n---\n\nBody\n", "Top\n", "Top\n\nBody\n"},
        {"Body\n", "Top", "Top\n\nBody\n"},
        {"\n\nBody", "Top\n\n", "Top\n\n\nBody"},
        {"Body\n", "", "\nBody\n"},
        {"---\na: 1\n---\n", "Top\n", "Top\n\n"},
        {"---\na: 1\n---", "Top\n", "Top\n\n"},
        {"---\nnot closed\n", "Top\n", "Top\n\n---\nnot closed\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merge::joined(c.target, merge::body_of(c.source)), c.merged) << c.source;
    }
}

// The texts of the files in the vault's trash.
std::vector<std::string> in_trash(const TempFolder& dir) {
    std::vector<std::string> out;
    for (const std::string& name : entries(dir.root() / ".trash")) {
        out.push_back(file_bytes(dir.path(".trash/" + name)).value_or("<unreadable>"));
    }
    return out;
}

constexpr std::string_view kNotWritten = "“{}” could not be written, so nothing was changed. ({})";

std::string not_written(std::string_view target, std::string_view reason) {
    std::string s(kNotWritten);
    s.replace(s.find("{}"), 2, target);
    s.replace(s.find("{}"), 2, reason);
    return s;
}

// Whether a rename's target `to` is the name `name` in the vault's trash folder (the move names it through
// the trash folder it holds, so its real place is looked up).
bool into_trash(std::string_view to, std::string_view name) {
    const fsys::path target(to);
    std::error_code ec;
    const fsys::path folder = fsys::canonical(target.parent_path(), ec);
    return !ec && folder.filename() == ".trash" && target.filename() == name;
}

class MergeTest : public SavingTest {
  protected:
    Effects merge(std::string_view source, std::string_view target) {
        return v.merge_into(Path(source), Path(target), docs);
    }
    static bool has(const Effects& out, const Effect& e) {
        return std::find(out.begin(), out.end(), e) != out.end();
    }
    // Stage folders and what they hold.
    std::vector<std::string> staged() const {
        std::vector<std::string> out;
        for (const std::string& e : listing()) {
            if (e.find(".saving") != std::string::npos) out.push_back(e);
        }
        return out;
    }
};

TEST_F(MergeTest, NothingHappensForTheSameNoteOrSomethingThatIsNoReadableNote) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a.md", "a.md"},    {"a.md", "x.txt"}, {"x.txt", "a.md"},
        {"a.md", "none.md"}, {"a.md", "u.md"},  {"u.md", "a.md"},
    };
    open({{"a.md", "A\n"}, {"b.md", "B\n"}, {"u.md", "U\n"}, {"x.txt", "X\n"}});
    v.unreadable.push_back(Path("u.md"));
    const auto before = listing();
    for (const auto& [source, target] : cases) {
        EXPECT_TRUE(merge(source, target).empty()) << source << " into " << target;
    }
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(disk("a.md"), "A\n");
}

TEST_F(MergeTest, AChangeByAnotherProgramIsRefusedAndRead) {
    for (std::string_view changed : {"s.md", "t.md"}) {
        SCOPED_TRACE(changed);
        TempFolder fresh;
        ostrel_core::vault::Vault w;
        for (auto [rel, text] : {std::pair{"s.md", "S\n"}, {"t.md", "T\n"}}) put_file(fresh.path(rel), text);
        Path real = ostrel_core::note::canonical_or_self(fresh.path());
        ASSERT_TRUE(w.open_in(fresh.path(), real, {}, docs).value);
        put_file(fresh.path(changed), "theirs\n");

        Effects out = w.merge_into(Path("s.md"), Path("t.md"), docs);

        EXPECT_EQ(ostrel_test::text_of(out.back()),
                  not_written("t.md", "“" + std::string(changed) + "” was changed by another program"));
        EXPECT_TRUE(has(out, Effect::rescanned()));
        EXPECT_EQ(w.note(Path(changed))->text(), "theirs\n");
        EXPECT_EQ(entries(fresh.root()), (std::vector<std::string>{"s.md", "t.md"}));
    }
}

TEST_F(MergeTest, AnUnsavedEditThatCannotBeSavedIsRefused) {
    open({{"s.md", "S\n"}, {"t.md", "T\n"}});
    v.set_text(Path("s.md"), "mine\n");
    put("s.md", "theirs\n");  // the save clashes and waits for an answer

    Effects out = merge("s.md", "t.md");

    EXPECT_TRUE(has(out, Effect::conflict(Path("s.md"))));
    EXPECT_EQ(ostrel_test::text_of(out.back()),
              not_written("t.md", "“s.md” has changes that are not saved yet"));
    EXPECT_EQ(disk("s.md"), "theirs\n");
    EXPECT_EQ(disk("t.md"), "T\n");
}

TEST_F(MergeTest, NothingLeadsOutOfTheVault) {
    TempFolder outside;
    put_file(outside.path("t.md"), "T outside\n");
    Effects ignored;
    {
        open({{"s.md", "S\n"}});
        fsys::create_symlink(outside.root() / "t.md", dir.root() / "t.md");
        v.refresh_into(docs, ignored);
        ASSERT_NE(v.note(Path("t.md")), nullptr);
        Effects out = merge("s.md", "t.md");
        EXPECT_EQ(ostrel_test::text_of(out.back()),
                  not_written("t.md", "it is a link that leads out of the vault"));
        EXPECT_EQ(file_bytes(outside.path("t.md")), "T outside\n");
        EXPECT_EQ(disk("s.md"), "S\n");
    }
    {
        fsys::remove(dir.root() / "t.md");
        put("t.md", "T\n");
        fsys::create_symlink(outside.root(), dir.root() / ".trash");
        v.refresh_into(docs, ignored);
        Effects out = merge("s.md", "t.md");
        EXPECT_EQ(ostrel_test::text_of(out.back()),
                  not_written("t.md", "“.trash” leads out of the vault through a link"));
        EXPECT_EQ(disk("s.md"), "S\n");
        EXPECT_EQ(entries(outside.root()), std::vector<std::string>{"t.md"});
    }
}

TEST_F(MergeTest, ALinkedTargetMergesIntoItsRealFileAndTheJournalKnowsItsVaultPath) {
    open({{"s.md", "S\n"}, {"real/t.md", "T\n"}});
    fsys::create_symlink("real/t.md", dir.root() / "t.md");
    Effects ignored;
    v.refresh_into(docs, ignored);
    std::optional<std::string> logical;
    HookedCalls look([&](std::string_view, std::string_view to) {
        if (into_trash(to, "s.md")) logical = file_bytes(at("real/.t.md.saving/logical"));
    });

    Effects out = merge("s.md", "t.md");

    EXPECT_EQ(logical, "t.md");
    EXPECT_TRUE(fsys::is_symlink(dir.root() / "t.md"));
    EXPECT_EQ(disk("real/t.md"), "T\n\nS\n");
    EXPECT_TRUE(has(out, Effect::open_file(0, Path("t.md"))));
    EXPECT_TRUE(staged().empty());
}

TEST_F(MergeTest, MergedTextIsExactAndTheSourceGoesToTheTrash) {
    struct Case {
        std::string_view source;
        std::string_view target;
        std::string_view merged;  // on disk
    };
    const Case cases[] = {
        // The source's front matter stays behind; a link to the source in the target now names the target.
        {"---\ntags: [x]\n---\n\nBody\n", "Top [[s]]", "Top [[t]]\n\nBody\n"},
        {"Body\n", "", "\nBody\n"},
        {"Body\nmore\n", "L1\r\nL2\r\n", "L1\r\nL2\r\n\r\nBody\r\nmore\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merged);
        TempFolder fresh;
        ostrel_core::vault::Vault w;
        put_file(fresh.path("s.md"), c.source);
        put_file(fresh.path("t.md"), c.target);
        Path real = ostrel_core::note::canonical_or_self(fresh.path());
        ASSERT_TRUE(w.open_in(fresh.path(), real, {}, docs).value);

        Effects out = w.merge_into(Path("s.md"), Path("t.md"), docs);

        EXPECT_EQ(file_bytes(fresh.path("t.md")), c.merged);
        EXPECT_EQ(entries(fresh.root()), (std::vector<std::string>{".trash", ".trash/s.md", "t.md"}));
        EXPECT_EQ(file_bytes(fresh.path(".trash/s.md")), c.source);
        EXPECT_EQ(w.note(Path("s.md")), nullptr);
        EXPECT_TRUE(w.pending.empty());
        EXPECT_TRUE(has(out, Effect::trashed(Path("s.md"))));
        EXPECT_TRUE(has(out, Effect::reloaded(Path("t.md"))));
        EXPECT_TRUE(has(out, Effect::edited()));
        EXPECT_TRUE(has(out, Effect::open_file(0, Path("t.md"))));
    }
}

TEST_F(MergeTest, RelativeUrlsOfTheBodyAreRewrittenOnlyAcrossFolders) {
    open({{"sub/s.md", "[o](other.md) [up](../r.md)\n"},
          {"sub/other.md", ""},
          {"sub/t.md", "T\n"},
          {"r.md", ""},
          {"t.md", "T\n"},
          {"sub/s2.md", "[o](other.md)\n"}});

    merge("sub/s.md", "t.md");
    merge("sub/s2.md", "sub/t.md");

    EXPECT_EQ(disk("t.md"), "T\n\n[o](sub/other.md) [up](r.md)\n");
    EXPECT_EQ(disk("sub/t.md"), "T\n\n[o](other.md)\n");
}

TEST_F(MergeTest, LinksToTheSourceFollowTheMerge) {
    open({{"s.md", "S\n"},
          {"t.md", "T\n"},
          {"r.md", "see [[s]], [[s#H|shown]] and [x](s.md)\n"},
          {"sub/q.md", "![[s]]\n"}});

    Effects out = merge("s.md", "t.md");

    EXPECT_EQ(disk("r.md"), "see [[t]], [[t#H|shown]] and [x](t.md)\n");
    EXPECT_EQ(disk("sub/q.md"), "![[t]]\n");
    EXPECT_TRUE(has(out, Effect::saved(Path("r.md"))));
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(v.resolve("s"), std::nullopt);
}

TEST_F(MergeTest, ALinkThatCannotBeSavedYetKeepsTheJournal) {
    open({{"s.md", "S\n"}, {"t.md", "T\n"}, {"r.md", "[[s]]\n"}});
    put("r.md", "[[s]] theirs\n");  // another program's text the vault has not read yet

    Effects out = merge("s.md", "t.md");

    EXPECT_EQ(disk("t.md"), "T\n\nS\n");
    EXPECT_TRUE(v.pending.contains(Path("r.md")));
    EXPECT_EQ(disk("r.md"), "[[s]] theirs\n");
    const auto left = staged();
    EXPECT_NE(std::find(left.begin(), left.end(), ".t.md.saving/journal"), left.end());
    auto record = file_bytes(at(".t.md.saving/journal"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(ostrel_core::stage::decode_merge_record(*record, "t.md"));
    EXPECT_TRUE(has(out, Effect::open_file(0, Path("t.md"))));
}

TEST_F(MergeTest, ATargetChangedBeforeThePublishKeepsTheirTextAndPutsTheSourceBack) {
    open({{"s.md", "S\n"}, {"t.md", "T\n"}});
    const std::string t = at("t.md").bytes();
    HookedCalls other([&](std::string_view, std::string_view to) {
        if (into_trash(to, "s.md")) put_file(Path(t), "theirs\n");
    });

    Effects out = merge("s.md", "t.md");

    EXPECT_EQ(ostrel_test::text_of(out.back()), not_written("t.md", "“t.md” was changed by another program"));
    EXPECT_EQ(disk("t.md"), "theirs\n");
    EXPECT_EQ(disk("s.md"), "S\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{".trash", "s.md", "t.md"}));
    EXPECT_NE(v.note(Path("s.md")), nullptr);
}

// The trash folder exchanged with a link out right before a merge that could not be made puts its source
// back: the note comes back from the trash folder held, nothing comes in from outside, nothing goes out.
TEST_F(MergeTest, TheSourceComesBackFromTheTrashFolderHeldNeverThroughALinkSwappedIn) {
    open({{"s.md", "S\n"}, {"t.md", "T\n"}});
    TempFolder outside;
    put_file(outside.path("s.md"), "OUTSIDE\n");
    const std::string t = at("t.md").bytes();
    bool swapped = false;
    HookedCalls other([&](std::string_view from, std::string_view to) {
        if (into_trash(to, "s.md")) {
            put_file(Path(t), "theirs\n");
        } else if (!swapped && into_trash(from, "s.md")) {
            swapped = true;
            fsys::rename(dir.root() / ".trash", dir.root() / ".trash-real");
            fsys::create_directory_symlink(outside.root(), dir.root() / ".trash");
        }
    });

    Effects out = merge("s.md", "t.md");

    EXPECT_TRUE(swapped);
    EXPECT_EQ(disk("s.md"), "S\n");
    EXPECT_EQ(disk("t.md"), "theirs\n");
    EXPECT_EQ(file_bytes(outside.path("s.md")), "OUTSIDE\n");
}

TEST_F(MergeTest, ASourceChangedOnItsWayToTheTrashIsPutBackUnmerged) {
    open({{"s.md", "S\n"}, {"t.md", "T\n"}});
    const std::string s = at("s.md").bytes();
    HookedCalls other([&](std::string_view, std::string_view to) {
        if (into_trash(to, "s.md")) put_file(Path(s), "theirs\n");
    });

    Effects out = merge("s.md", "t.md");

    EXPECT_EQ(ostrel_test::text_of(out.back()), not_written("t.md", "“s.md” was changed by another program"));
    EXPECT_EQ(disk("t.md"), "T\n");
    EXPECT_EQ(disk("s.md"), "theirs\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{".trash", "s.md", "t.md"}));
}

// Every system call of a merge may fail: afterwards the vault is in its old state (source in place, target
// as it was) or in its merged state (source in the trash, target merged), and no text is lost.
TEST(MergeFaults, AFailingCallLeavesTheOldOrTheMergedState) {
    constexpr std::string_view kSource = "---\na: 1\n---\nS\n";
    constexpr std::string_view kTarget = "T\n";
    constexpr std::string_view kMerged = "T\n\nS\n";
    DataHome home;
    FakeDocs docs;
    std::unique_ptr<ostrel_core::vault::Vault> v;
    fs::set_durable(false);
    for_each_fault(
        fs::real_calls(),
        [&](TempFolder& dir) {
            put_file(dir.path("s.md"), kSource);
            put_file(dir.path("t.md"), kTarget);
            put_file(dir.path("r.md"), "[[s]]\n");
            v = std::make_unique<ostrel_core::vault::Vault>();
            Path real = ostrel_core::note::canonical_or_self(dir.path());
            ASSERT_TRUE(v->open_in(dir.path(), real, {}, docs).value);
        },
        [&](TempFolder&) { return v->merge_into(Path("s.md"), Path("t.md"), docs); },
        [&](TempFolder& dir, const Effects&, const FaultRun& run) {
            const auto target = file_bytes(dir.path("t.md"));
            const auto source = file_bytes(dir.path("s.md"));
            const auto trashed = in_trash(dir);
            if (!target && run.failed_call == "rename_noreplace" && run.code == EEXIST) {
                // Told that another program's file took the target's place, the merge lets it win.
                EXPECT_EQ(source, kSource);
                return;
            }
            if (target == kMerged) {
                EXPECT_FALSE(source);
                EXPECT_EQ(trashed, std::vector<std::string>{std::string(kSource)});
            } else {
                EXPECT_EQ(target, kTarget);
                EXPECT_EQ(source, kSource);
                EXPECT_TRUE(trashed.empty());
            }
        });
    fs::set_durable(true);
}

// Killed at any system call, a merge leaves what the next opening needs: the source in place, or a journal
// naming where in the trash it lies; the target's previous text at the target, in the stage or merged.
TEST(MergeCrash, EveryCrashLeavesTheSourceFindable) {
    constexpr std::string_view kSource = "S\n";
    constexpr std::string_view kTarget = "T\n";
    constexpr std::string_view kMerged = "T\n\nS\n";
    DataHome home;
    FakeDocs docs;
    std::unique_ptr<ostrel_core::vault::Vault> v;
    // Flushes play no part in what a killed process leaves behind; without them there are fewer steps.
    fs::set_durable(false);
    for_each_crash(
        fs::real_calls(),
        [&](TempFolder& dir) {
            put_file(dir.path("s.md"), kSource);
            put_file(dir.path("t.md"), kTarget);
            v = std::make_unique<ostrel_core::vault::Vault>();
            Path real = ostrel_core::note::canonical_or_self(dir.path());
            ASSERT_TRUE(v->open_in(dir.path(), real, {}, docs).value);
            v->watch.reset();  // no watcher thread of this process while it forks
        },
        [&](TempFolder&) { return v->merge_into(Path("s.md"), Path("t.md"), docs); },
        [&](TempFolder& dir, std::uint64_t) {
            const Path stage = dir.path(".t.md.saving");
            const auto target = file_bytes(dir.path("t.md"));
            EXPECT_TRUE(target == kTarget || target == kMerged ||
                        (!target && file_bytes(stage / "old") == kTarget));
            if (file_bytes(dir.path("s.md")) == kSource) return;
            EXPECT_EQ(file_bytes(dir.path(".trash/s.md")), kSource);
            if (target == kMerged) return;
            auto journal = file_bytes(stage / "journal");
            ASSERT_TRUE(journal);
            auto paths = ostrel_core::stage::decode_merge_record(*journal, "t.md");
            ASSERT_TRUE(paths);
            EXPECT_EQ(paths->trash, ".trash/s.md");
        });
    fs::set_durable(true);
}

}  // namespace
