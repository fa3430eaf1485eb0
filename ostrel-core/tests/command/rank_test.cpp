#include "ostrel_core/command/rank.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ostrel_core/i18n/tr.hpp"
#include "support/core_setup.hpp"

namespace rank_test {

using ostrel_core::command::Candidate;
using ostrel_core::command::CandidateKind;
using ostrel_core::command::PaletteRow;
using ostrel_core::command::StaticRow;
using ostrel_core::paths::Path;
using ostrel_test::put_file;

// Sets the UI language for one scope.
struct Lang {
    explicit Lang(std::uint8_t l) { ostrel_core::i18n::set_lang(l); }
    ~Lang() { ostrel_core::i18n::set_lang(0); }
};

std::vector<std::string> titles(const std::vector<PaletteRow<int>>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.title + "=" + std::to_string(r.action));
    return out;
}

TEST(CommandRank, StaticRowsRankByTheShownTitleAndStillMatchTheEnglishOne) {
    const std::vector<StaticRow<int>> fixed = {{"Create new note", "⌘N", 1},
                                               {"New tab", "⌘T", 2},
                                               {"Navigate back", "", 3},
                                               {"Open graph view", "", 4}};
    const std::vector<PaletteRow<int>> dynamic = {{"Scripts: Run “tab”", "", 5}, {"New tab", "", 6}};
    struct Case {
        std::uint8_t lang;
        std::string query;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        // Empty: all, by lower-cased title; an equal title keeps the static row first.
        {0,
         "",
         {"Create new note=1", "Navigate back=3", "New tab=2", "New tab=6", "Open graph view=4",
          "Scripts: Run “tab”=5"}},
        // A substring at 0 beats one further in, and any substring beats a subsequence ("n t" skips).
        {0, "new", {"New tab=2", "New tab=6", "Create new note=1", "Open graph view=4"}},
        {0, "tab", {"New tab=2", "New tab=6", "Scripts: Run “tab”=5"}},
        {0, "nvb", {"Navigate back=3"}},
        // White space around a title typed whole: still listed.
        {0, " new TAB ", {"New tab=2", "New tab=6"}},
        {0, "zzz", {}},
        // German: found by the German title and shown with it, and still by the English title.
        {1, "notiz", {"Neue Notiz erstellen=1"}},
        {1, "create", {"Neue Notiz erstellen=1"}},
        {1,
         "",
         {"Graphansicht öffnen=4", "Neue Notiz erstellen=1", "Neuer Tab=2", "New tab=6",
          "Scripts: Run “tab”=5", "Zurück=3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lang) + " " + c.query);
        Lang lang(c.lang);
        EXPECT_EQ(titles(ostrel_core::command::rank(fixed, dynamic, c.query)), c.want);
    }
}

std::vector<std::string> labels(const std::vector<Candidate>& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(c.label + "@" + c.path.bytes());
    return out;
}

class CommandPickers : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        dir = folder("v", {"notes/Beta.md", "Templates/Daily.md", "Templates/sub/Meeting.md", "pic.png",
                           "a/x/y/deep.md", "ab/f.txt", "1st/f.txt", "Zeta/f.txt", "bad\x1b[31mname/f.txt",
                           "$(rm -rf)/f.txt", "a b/f.txt"});
        put_file(dirs.path("v/Alpha.md"), "---\naliases: [Start, Beta one]\n---\nbody\n");
        core.start_on(dir, docs);
        ASSERT_TRUE(core.vault.root);
    }
    Path dir;
};

TEST_F(CommandPickers, CandidatesListNotesWithTheirAliasesThenFilesBestFirst) {
    using K = CandidateKind;
    struct Case {
        K kind;
        std::string query;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        // Source order: the notes in the vault's order, each followed by its aliases, then the other files.
        {K::Files,
         "",
         {"deep@a/x/y/deep.md", "Alpha@Alpha.md", "Start → Alpha@Alpha.md", "Beta one → Alpha@Alpha.md",
          "Beta@notes/Beta.md", "Daily@Templates/Daily.md", "Meeting@Templates/sub/Meeting.md",
          "f.txt@$(rm -rf)/f.txt", "f.txt@1st/f.txt", "f.txt@Zeta/f.txt", "f.txt@a b/f.txt", "f.txt@ab/f.txt",
          "f.txt@bad\x1b[31mname/f.txt", "pic.png@pic.png"}},
        {K::Notes,
         "",
         {"deep@a/x/y/deep.md", "Alpha@Alpha.md", "Beta@notes/Beta.md", "Daily@Templates/Daily.md",
          "Meeting@Templates/sub/Meeting.md"}},
        {K::Templates, "", {"Daily@Templates/Daily.md", "Meeting@Templates/sub/Meeting.md"}},
        // Aliases only for the quick switcher; "beta" is a substring at 0 of the alias and of the note, and
        // the note named so comes first.
        {K::Files, "beta", {"Beta@notes/Beta.md", "Beta one → Alpha@Alpha.md"}},
        {K::Notes, "beta", {"Beta@notes/Beta.md"}},
        // Only the folder part matches: found, 50 behind a label hit of the same quality.
        {K::Files, "notes", {"Beta@notes/Beta.md"}},
        {K::Files, "zeta", {"f.txt@Zeta/f.txt"}},
        // Substring hits first (by position), then path hits, then subsequences.
        {K::Files, "pic", {"pic.png@pic.png"}},
        {K::Files, "mtg", {"Meeting@Templates/sub/Meeting.md"}},
        {K::Files, "qqq", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(labels(ostrel_core::command::candidates(core.vault, c.kind, c.query)), c.want);
    }
}

TEST_F(CommandPickers, CandidatesStopAtSixtyInSourceOrder) {
    for (int i = 0; i < 70; ++i) put_file(dirs.path("v/n" + std::to_string(100 + i) + ".md"), "x");
    core.rescan(docs);
    const auto got = ostrel_core::command::candidates(core.vault, CandidateKind::Files, "");
    ASSERT_EQ(got.size(), 60u);
    EXPECT_EQ(labels({got.begin(), got.begin() + 5}),
              (std::vector<std::string>{"deep@a/x/y/deep.md", "Alpha@Alpha.md", "Start → Alpha@Alpha.md",
                                        "Beta one → Alpha@Alpha.md", "n100@n100.md"}));
    EXPECT_EQ(got.back().label, "n155");
}

// The rows named as typed (trimmed) lead, with letter case before without, and are never cut off by the
// cap: "b" among "b 00" … "b 69", which all score 0 and come first in the vault's order.
TEST_F(CommandPickers, CandidatesNamedAsTypedLeadWhateverTheCap) {
    for (int i = 0; i < 70; ++i) file("v", (i < 10 ? "b 0" : "b ") + std::to_string(i) + ".md");
    for (const char* rel : {"b.md", "Plan.md", "plan-old.md", "Sub/Plan.md", "x/plan.md"}) file("v", rel);
    core.rescan(docs);
    struct Case {
        CandidateKind kind;
        std::string query;
        std::vector<std::string> head;
    };
    const Case cases[] = {
        {CandidateKind::Notes, "b", {"b@b.md", "b 00@b 00.md", "b 01@b 01.md"}},
        {CandidateKind::Files, "b", {"b@b.md"}},
        // Listed though the query as typed, with its white space, matches it not.
        {CandidateKind::Notes, " b ", {"b@b.md"}},
        {CandidateKind::Notes, "B", {"b@b.md", "b 00@b 00.md"}},
        // With letter case first, then the others equal without it, in the vault's order.
        {CandidateKind::Notes,
         "plan",
         {"plan@x/plan.md", "Plan@Plan.md", "Plan@Sub/Plan.md", "plan-old@plan-old.md"}},
        {CandidateKind::Notes,
         "Plan",
         {"Plan@Plan.md", "Plan@Sub/Plan.md", "plan@x/plan.md", "plan-old@plan-old.md"}},
        {CandidateKind::Notes,
         "PLAN",
         {"Plan@Plan.md", "Plan@Sub/Plan.md", "plan@x/plan.md", "plan-old@plan-old.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto got = ostrel_core::command::candidates(core.vault, c.kind, c.query);
        EXPECT_LE(got.size(), 60u);
        ASSERT_GE(got.size(), c.head.size());
        EXPECT_EQ(labels({got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.head.size())}), c.head);
    }
}

TEST_F(CommandPickers, CandidatesScoreTextsBeyondAsciiAsTheFuzzyScoreDoes) {
    file("v", "Über/Straße.md");
    core.rescan(docs);
    struct Case {
        std::string query;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"ÜBER", {"Straße@Über/Straße.md"}},  // the path only, lower-cased beyond ASCII
        {"ße", {"Straße@Über/Straße.md"}},
        {"sße", {"Straße@Über/Straße.md"}},  // a subsequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(labels(ostrel_core::command::candidates(core.vault, CandidateKind::Notes, c.query)),
                  c.want);
    }
}

TEST_F(CommandPickers, CandidatesForAnAsciiQueryCountCharactersBeyondAsciiLikeTheFuzzyScore) {
    // "K" (the Kelvin sign) lower-cases to an ASCII "k"; "é" is two bytes but one character passed over.
    for (const char* rel : {"\u212Aelvin.md", "a\u00E9\u00E9x.md", "abbbx.md"}) file("v", rel);
    put_file(dirs.path("v/Gamma.md"), "---\naliases: [Caf\u00E9 one]\n---\n");
    core.rescan(docs);
    struct Case {
        CandidateKind kind;
        std::string query;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {CandidateKind::Notes, "kel", {"\u212Aelvin@\u212Aelvin.md"}},
        // 102 (two characters passed over) before 103, then a path hit.
        {CandidateKind::Notes,
         "ax",
         {"a\u00E9\u00E9x@a\u00E9\u00E9x.md", "abbbx@abbbx.md", "deep@a/x/y/deep.md"}},
        // Across the arrow of an alias row.
        {CandidateKind::Files, "onegam", {"Caf\u00E9 one \u2192 Gamma@Gamma.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(labels(ostrel_core::command::candidates(core.vault, c.kind, c.query)), c.want);
    }
}

TEST_F(CommandPickers, CandidatesFollowEveryChangeOfTheVault) {
    // The labels are kept between calls: each step runs after a call that used them, and the next call must
    // see the change.
    using ostrel_core::vault::Vault;
    auto& v = core.vault;
    struct Case {
        std::string step;
        std::function<void()> change;
        std::string query;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"an alias added by an edit",
         [&] { v.set_text(Path("Alpha.md"), "---\naliases: [Start, Yonder]\n---\nbody\n"); },
         "yond",
         {"Yonder → Alpha@Alpha.md"}},
        {"an alias taken away by the same edit", [] {}, "beta one", {}},
        {"a note added on disk",
         [&] {
             put_file(dirs.path("v/Yankee.md"), "x");
             core.rescan(docs);
         },
         "yank",
         {"Yankee@Yankee.md"}},
        {"a note renamed",
         [&] { (void)v.rename(Path("Yankee.md"), "Xray", docs); },
         "xray",
         {"Xray@Xray.md"}},
        {"the old name gone", [] {}, "yank", {}},
        {"a note removed on disk",
         [&] {
             std::filesystem::remove(dirs.root() / "v" / "Xray.md");
             core.rescan(docs);
         },
         "xray",
         {}},
        {"an alias changed by another program",
         [&] {
             put_file(dirs.path("v/notes/Beta.md"), "---\naliases: [Quebec]\n---\n");
             (void)v.outside_change(Path("notes/Beta.md"), docs);
         },
         "queb",
         {"Quebec → Beta@notes/Beta.md"}},
        {"another file added and a folder renamed",
         [&] {
             put_file(dirs.path("v/ab/Whiskey.txt"), "x");
             (void)v.rename(Path("ab"), "Tango", docs);
         },
         "tango",
         {"Whiskey.txt@Tango/Whiskey.txt", "f.txt@Tango/f.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        (void)ostrel_core::command::candidates(v, CandidateKind::Files, c.query);
        c.change();
        EXPECT_EQ(labels(ostrel_core::command::candidates(v, CandidateKind::Files, c.query)), c.want);
    }
}

TEST_F(CommandPickers, MoveTargetsNeverOfferTheOwnFolderTheItemOrItsInside) {
    struct Case {
        std::string path;
        std::string query;
        std::vector<std::string> want;
    };
    const std::string hostile = "bad\x1b[31mname";
    const Case cases[] = {
        // Labels compare lower-cased bytewise: the root "/" before digits and letters, after "$"; the item's
        // own folder is left out.
        {"notes/Beta.md",
         "",
         {"$(rm -rf)@$(rm -rf)", "/@", "1st@1st", "a@a", "a b@a b", "a/x@a/x", "a/x/y@a/x/y", "ab@ab",
          hostile + "@" + hostile, "Templates@Templates", "Templates/sub@Templates/sub", "Zeta@Zeta"}},
        // A file in the root is not offered the root.
        {"pic.png", "/", {"a/x@a/x", "a/x/y@a/x/y", "Templates/sub@Templates/sub"}},
        // A folder is offered neither itself nor its inside, but "ab" and "a b" are other folders.
        {"a",
         "a",
         {"a b@a b", "ab@ab", hostile + "@" + hostile, "Zeta@Zeta", "Templates@Templates",
          "Templates/sub@Templates/sub"}},
        {"a/x/y/deep.md", "x", {"a/x@a/x"}},
        {"a/x", "x", {}},
        {"a", "zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.query);
        EXPECT_EQ(labels(ostrel_core::command::move_targets(core.vault, Path(c.path), c.query)), c.want);
    }
}

}  // namespace rank_test
