// The changed files as every reading makes them: sorted component-wise, each path once, the kind of a path
// and whether a folder holds a change found by halving; and what makes two repository states differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ostrel_core/git/state.hpp"

namespace changes_test {

using ostrel_core::git::Changes;
using ostrel_core::git::Problem;
using ostrel_core::git::Repo;
using ostrel_core::git::State;
using ostrel_core::git::Upstream;
using ostrel_core::paths::Path;
using Entry = Changes::Entry;

// Gives each entry as its path, a colon and its letter, so Path("A.md") with kind 0 reads "A.md:A"
// and a failed comparison prints in plain text. The path goes in by its own bytes: "n//x.md" and
// "n/x.md" count as equal paths, and this is how a test sees which of the two was kept.
std::vector<std::string> listed(const Changes& c) {
    std::vector<std::string> out;
    for (const Entry& e : c.entries)
        out.push_back(e.path.bytes() + ":" + std::string(Changes::letter(e.kind)));
    return out;
}

TEST(ChangesOf, SortsByComponentsAndKeepsTheFirstOfEqualPaths) {
    struct Case {
        const char* name;
        std::vector<Entry> given;
        std::vector<std::string> want;
    };
    // The fourth case tells the order by components from the order by bytes. By bytes the space
    // (0x20) and the hyphen (0x2D) come before the slash (0x2F), which would give "a b", "a-b",
    // "a/b". By components "a/b" starts with "a", which is shorter than "a b" and so smaller, and
    // "a/b" follows "a" directly. In the second case "A.md" is given with kind 0 and then 2; the 0
    // stays, hence ":A".
    const Case cases[] = {
        {"none", {}, {}},
        {"the first given of two equal paths stays",
         {{Path("B.md"), 1}, {Path("A.md"), 0}, {Path("c/x.md"), 4}, {Path("A.md"), 2}},
         {"A.md:A", "B.md:M", "c/x.md:!"}},
        {"components compare as bytes", {{Path("a.md"), 1}, {Path("Z.md"), 1}}, {"Z.md:M", "a.md:M"}},
        {"a path right before the paths below it",
         {{Path("a b"), 0}, {Path("a/b"), 1}, {Path("a"), 2}, {Path("a-b"), 3}},
         {"a:D", "a/b:M", "a b:A", "a-b:R"}},
        {"equal by components, not by bytes", {{Path("n//x.md"), 0}, {Path("n/x.md"), 2}}, {"n//x.md:A"}},
        {"bytes beyond ASCII sort after it", {{Path("é.md"), 1}, {Path("z.md"), 1}}, {"z.md:M", "é.md:M"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed(Changes::of(c.given)), c.want);
    }
}

TEST(ChangesOf, KindAndWithinFindByHalving) {
    const Changes none = Changes::of({});
    EXPECT_EQ(none.kind(Path("a.md")), Changes::unchanged);
    // The empty path stands for the root. Without changes it holds nothing, while in the table
    // below it holds "a.md".
    EXPECT_FALSE(none.within(Path("")));
    EXPECT_FALSE(none.within(Path("notes")));

    struct Case {
        const char* name;
        std::vector<const char*> changed;
        const char* folder;
        bool within;
    };
    // The cases sit at the edges of a search by halving. "notes2/a.md" and "notes b/a.md" begin
    // with the bytes of "notes" but have another first component, so they are not below it. An
    // entry equal to the folder does not count either, and when "notes" and "notes/a.md" are both
    // there the search has to look past the equal one.
    const Case cases[] = {
        {"a file below", {"notes/a.md"}, "notes", true},
        {"deeper below", {"a.md", "notes/x/y/z.md", "notes2/a.md"}, "notes", true},
        {"only the folder itself", {"notes"}, "notes", false},
        {"a sibling with a longer name", {"notes2/a.md", "notes b/a.md", "notes.md"}, "notes", false},
        {"the folder and a file below", {"notes", "notes/a.md"}, "notes", true},
        {"anything is below the root", {"a.md"}, "", true},
        {"a file in a folder beside it", {"a/b.md"}, "a/b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entry> entries;
        // The kind is 1 throughout, as these cases vary the paths and not the kinds.
        for (const char* p : c.changed) entries.push_back({Path(p), 1});
        EXPECT_EQ(Changes::of(entries).within(Path(c.folder)), c.within);
    }
}

TEST(ChangesOf, RandomListsComeOutSortedWithoutDuplicatesAndEveryKindFound) {
    // The fixed seed gives the same lists in each run, so a failure can be repeated.
    std::mt19937 rng(81);
    // "a", "a b" and "a-b" are parts whose order differs between whole bytes and components once
    // something follows them. A path has one to three of these eight parts, so the longer lists
    // repeat paths often.
    const char* parts[] = {"a", "b", "a b", "Z", "é", "a-b", "x.md", "a.md"};
    for (int round = 0; round < 200; ++round) {
        std::vector<Entry> given;
        // From 0 to 39 entries: the empty list is drawn too.
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            std::string p;
            for (int depth = 1 + static_cast<int>(rng() % 3); depth > 0; --depth)
                p += (p.empty() ? "" : "/") + std::string(parts[rng() % std::size(parts)]);
            given.push_back({Path(p), static_cast<std::uint8_t>(rng() % 5)});
        }
        const Changes c = Changes::of(given);
        ASSERT_TRUE(std::ranges::is_sorted(c.entries, std::less<>(), &Entry::path));
        // This check needs the one above: in a sorted list equal paths stand side by side, so no
        // equal neighbours means no path twice.
        ASSERT_TRUE(std::ranges::adjacent_find(c.entries, std::ranges::equal_to(), &Entry::path) ==
                    c.entries.end());
        for (const Entry& e : given) {
            // The kind found is that of the first entry given with the path.
            const auto first = std::ranges::find(given, e.path, &Entry::path);
            // The search from the front is the slow but plain way to the answer that kind() has to
            // match.
            ASSERT_EQ(c.kind(e.path), first->kind) << e.path.bytes();
        }
        // Counts an entry when the search through those before it runs to its own position, that
        // is, when its path is new. For paths a, b, a the third is found at 0 and not counted,
        // which gives 2. With each given path found above, an equal size means that nothing was
        // added.
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < given.size(); ++i)
            distinct += std::ranges::find(given.begin(), given.begin() + static_cast<long>(i), given[i].path,
                                          &Entry::path) == given.begin() + static_cast<long>(i);
        ASSERT_EQ(c.entries.size(), distinct);
    }
}

TEST(ChangesOf, LettersOfTheKinds) {
    // The kind 7 has no letter of its own and gets the same "!" as 4; the value for an unchanged
    // path gives an empty text.
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "A"}, {1, "M"}, {2, "D"}, {3, "R"}, {4, "!"}, {7, "!"}, {Changes::unchanged, ""}};
    // The kind is turned into an int for the message, as a std::uint8_t would print as a
    // character.
    for (const auto& [kind, letter] : cases) EXPECT_EQ(Changes::letter(kind), letter) << int(kind);
}

// A repository with each field that the table below changes set to something that the change
// alters. The upstream must be there and the changes must have an entry, because some of those
// changes reach into them. A field added to Repo needs a line here and one in that table, or the
// test does not cover it.
Repo full_repo() {
    Repo r;
    r.work = Path("/w");
    r.inside = Path("vault");
    r.outside = {"x.md"};
    r.changes = Changes::of({{Path("a.md"), 1}});
    r.upstream = Upstream{"origin/main", 1, 2};
    r.remote = "https://example.org/r.git";
    r.host = "example.org";
    r.merging = true;
    r.merge_head = "abc";
    r.merged_in = "origin/main";
    r.branch = "main";
    r.head = "def";
    r.agent_hidden = {Path("b.md")};
    r.lfs = true;
    r.stale = true;
    return r;
}

TEST(RepoEquality, EqualInEveryFieldIsEqualAndOneFieldChangedIsNot) {
    // Two separate objects, so strings, lists and optional values have to be equal by content.
    EXPECT_EQ(full_repo(), full_repo());
    EXPECT_EQ(State{full_repo()}, State{full_repo()});
    // One change for each case, named for the trace. The counts, the name and the absence of the
    // upstream are separate cases, so a comparison that looked just at whether there is an
    // upstream would fail here.
    const std::pair<const char*, std::function<void(Repo&)>> changes[] = {
        {"work", [](Repo& r) { r.work = Path("/v"); }},
        {"inside", [](Repo& r) { r.inside = Path(""); }},
        {"outside", [](Repo& r) { r.outside.push_back("y.md"); }},
        {"a change's kind", [](Repo& r) { r.changes.entries[0].kind = 0; }},
        {"ahead", [](Repo& r) { r.upstream->ahead = 0; }},
        {"behind", [](Repo& r) { r.upstream->behind = 0; }},
        {"the upstream's name", [](Repo& r) { r.upstream->name = "up/main"; }},
        {"no upstream", [](Repo& r) { r.upstream.reset(); }},
        {"remote", [](Repo& r) { r.remote.reset(); }},
        {"host", [](Repo& r) { r.host = "example.com"; }},
        {"merging", [](Repo& r) { r.merging = false; }},
        {"merge head", [](Repo& r) { r.merge_head = "abd"; }},
        {"merged in", [](Repo& r) { r.merged_in = "abc"; }},
        {"branch", [](Repo& r) { r.branch.reset(); }},
        {"head", [](Repo& r) { r.head.reset(); }},
        {"agent hidden", [](Repo& r) { r.agent_hidden.clear(); }},
        {"lfs", [](Repo& r) { r.lfs = false; }},
        {"stale", [](Repo& r) { r.stale = false; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // A new copy for each case: with changes piling up, an earlier one would hide a field that
        // the comparison leaves out.
        Repo other = full_repo();
        change(other);
        EXPECT_NE(other, full_repo());
        EXPECT_NE(State{other}, State{full_repo()});
    }
    EXPECT_EQ(State{State::Reading{}}, State{State::Reading{}});
    EXPECT_NE(State{State::Reading{}}, State{State::NoRepo{}});
    const State no_identity{State::Failed{Problem{Problem::NoIdentity{}}}};
    EXPECT_NE(no_identity, (State{State::Failed{Problem{Problem::Message{""}}}}));
    const State asked{State::Failed{Problem{Problem::SignIn{"h", false}}}};
    // The two differ in nothing but the flag. The parentheses around the State keep the comma in
    // its braces from splitting the macro's argument.
    EXPECT_NE(asked, (State{State::Failed{Problem{Problem::SignIn{"h", true}}}}));
}

}  // namespace changes_test
