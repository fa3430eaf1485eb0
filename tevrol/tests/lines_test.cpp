#include "tevrol/lines.hpp"

#include <gtest/gtest.h>

#include <random>

#include "tevrol/helper/unicode.hpp"

namespace tevrol {
namespace {

std::string joined(const std::vector<Line>& rows) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "\n" : "") + helper::to_utf8(rows[i]);
    return out;
}

TEST(Lines, FromTextSplitsAtLineFeedsAndJoinsBack) {
    EXPECT_EQ(Lines::from_text("").size(), 1u);
    auto l = Lines::from_text("ab\n\ncä€😀\n");
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[2], U"cä€😀");
    EXPECT_EQ(l.len(2), 4u);
    EXPECT_EQ(l.text(), "ab\n\ncä€😀\n");
}

// Rows go back to UTF-8 with ASCII runs anywhere: first, last, between others, alone, at the one-byte edge.
TEST(Lines, RowsEncodeBackToUtf8) {
    const std::pair<std::u32string, std::string> cases[] = {
        {U"", ""},
        {U"plain words", "plain words"},
        {U"\u007f\u0080", "\x7f\xc2\x80"},
        {U"\u20acab",
         "\xe2\x82\xac"
         "ab"},
        {U"ab\u20ac", "ab\xe2\x82\xac"},
        {U"a\U0001F600b\u00e4c",
         "a\xf0\x9f\x98\x80"
         "b\xc3\xa4"
         "c"},
        {U"\u00e4\u00e4", "\xc3\xa4\xc3\xa4"},
    };
    for (const auto& [row, bytes] : cases) {
        EXPECT_EQ(helper::to_utf8(row), bytes);
        EXPECT_EQ(helper::to_u32(bytes), row);
    }
}

// A cut-off sequence is one U+FFFD (it was one per byte before every package read bytes by one rule,
// utf8kit's).
TEST(Lines, InvalidUtf8BecomesReplacementCharacters) {
    auto l = Lines::from_text(
        "a\xff"
        "b\xe2\x82");
    EXPECT_EQ(l[0], U"a\uFFFDb\uFFFD");
}

#include "../../tests/utf8_cases.inc"

TEST(Lines, IllFormedBytesAsEveryPackageReadsThem) {
    for (const Utf8Case& c : utf8_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(helper::to_u32(c.bytes), c.chars);
    }
}

TEST(Lines, ExtractAndCopyFollowTheWholeRowRule) {
    struct Case {
        const char* name;
        const char* text;
        Position start, end;
        const char* left;
        const char* removed;
    };
    const Case cases[] = {
        {"whole first row", "abc\ndef", {0, 0}, {0, 2}, "def", "abc"},
        {"whole middle rows", "a\nb\nc\nd", {1, 0}, {2, 0}, "a\nd", "b\nc"},
        {"empty row alone", "a\n\nb", {1, 0}, {1, 0}, "a\nb", ""},
        {"across a row break", "abc\ndef", {0, 1}, {1, 0}, "aef", "bc\nd"},
        {"inside a row", "abcdef", {0, 1}, {0, 3}, "aef", "bcd"},
        {"start past the row end takes the break", "ab\ncd", {0, 2}, {1, 0}, "abd", "\nc"},
        {"end before start", "abc", {0, 2}, {0, 1}, "abc", ""},
        {"three rows partly", "abc\ndef\nghi", {0, 2}, {2, 0}, "abhi", "c\ndef\ng"},
        {"end row past the text", "ab\ncd", {1, 0}, {9, 9}, "ab", "cd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = Lines::from_text(c.text);
        auto copied = l.copy(c.start, c.end);
        EXPECT_EQ(l.text(), c.text);
        auto removed = l.extract(c.start, c.end);
        EXPECT_EQ(l.text(), c.left);
        EXPECT_EQ(joined(removed), c.removed);
        EXPECT_EQ(joined(copied), c.removed);
    }
}

TEST(Lines, OffsetsCountLineFeedsAsOneCharacter) {
    auto l = Lines::from_text("ab\n\nä€x");
    struct Case {
        Position p;
        std::size_t offset;
    };
    const Case cases[] = {{{0, 0}, 0}, {{0, 2}, 2}, {{1, 0}, 3}, {{2, 0}, 4}, {{2, 3}, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(l.offset_of(c.p), c.offset);
        EXPECT_EQ(l.position_at(c.offset), c.p);
    }
    EXPECT_EQ(l.offset_of({0, 9}), 2u);
    EXPECT_EQ(l.offset_of({9, 0}), 7u);
    EXPECT_EQ(l.position_at(99), (Position{2, 3}));
    EXPECT_EQ(Lines{}.position_at(5), (Position{0, 0}));
}

TEST(Lines, WalkInReadingOrder) {
    auto l = Lines::from_text("ab\n\nc");
    std::vector<Position> forward{{0, 0}};
    while (auto p = l.next(forward.back())) forward.push_back(*p);
    EXPECT_EQ(forward, (std::vector<Position>{{0, 0}, {0, 1}, {1, 0}, {2, 0}}));
    std::vector<Position> backward{{2, 0}};
    while (auto p = l.prev(backward.back())) backward.push_back(*p);
    EXPECT_EQ(backward, (std::vector<Position>{{2, 0}, {1, 0}, {0, 1}, {0, 0}}));
    EXPECT_EQ(l.prev({0, 9}), (Position{0, 0}));
    EXPECT_EQ(l.next({5, 0}), std::nullopt);
}

TEST(Lines, SplitAndJoin) {
    auto l = Lines::from_text("abcd\nef");
    l.split({0, 2});
    EXPECT_EQ(l.text(), "ab\ncd\nef");
    l.split({2, 9});
    EXPECT_EQ(l.text(), "ab\ncd\nef\n");
    l.join(1);
    EXPECT_EQ(l.text(), "ab\ncdef\n");
    l.join(2);  // no row below: nothing
    EXPECT_EQ(l.text(), "ab\ncdef\n");
}

TEST(Lines, CopiesShareRowsAndStayUnchangedByLaterEdits) {
    std::vector<Line> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back(helper::to_u32("row " + std::to_string(i)));
    Lines a(rows);
    Lines snapshot = a;
    EXPECT_TRUE(a == snapshot);
    a.edit(500) += U'!';
    a.insert(10, Line(U"new"));
    a.remove(900, 50);
    EXPECT_FALSE(a == snapshot);
    EXPECT_EQ(snapshot.size(), 1000u);
    EXPECT_EQ(snapshot[500], U"row 500");
    EXPECT_EQ(snapshot[10], U"row 10");
    EXPECT_EQ(a[501], U"row 500!");
    EXPECT_EQ(a[10], U"new");
    EXPECT_EQ(a.size(), 951u);
    // A row replaced in one copy stays as it was in the other, and the rows around it stay shared.
    Lines b = snapshot;
    b.replace(500, Line(U"other"));
    EXPECT_EQ(b[500], U"other");
    EXPECT_EQ(snapshot[500], U"row 500");
    EXPECT_EQ(b.shared_head(snapshot), 500u);
    EXPECT_EQ(b.shared_tail(snapshot), 499u);
}

// The record of row changes: what a row kept since an earlier state, told only while that state is one of
// the text's own recent ones and no rows came or went since.
TEST(Lines, KeptSinceFollowsRowChangesAndForgetsOtherwise) {
    constexpr std::size_t all = static_cast<std::size_t>(-1);
    using Kept = std::pair<std::size_t, std::size_t>;
    auto kept = [](const Lines& l, std::uint64_t since, std::size_t row) -> std::optional<Kept> {
        const std::optional<Lines::Kept> k = l.kept_since(since, row);
        if (!k) return std::nullopt;
        return Kept{k->head, k->tail};
    };
    Lines a{U"first", U"abcdefgh", U"last"};
    const std::uint64_t v0 = a.version();
    EXPECT_EQ(kept(a, v0, 1), (Kept{all, all}));
    a.edit(1, 3, 5).insert(3, U"XY");  // "abcXYdefgh"
    const std::uint64_t v1 = a.version();
    EXPECT_NE(v1, v0);
    a.edit(1, 9, 1).erase(9, 0);  // a change that kept more does not widen what is kept
    a.edit(2, 0, 0) += U'!';
    EXPECT_EQ(kept(a, v0, 1), (Kept{3, 1}));
    EXPECT_EQ(kept(a, v1, 1), (Kept{9, 1}));
    EXPECT_EQ(kept(a, v0, 0), (Kept{all, all}));
    EXPECT_EQ(kept(a, v0, 2), (Kept{0, 0}));
    // A copy shares the state and its record until either changes.
    Lines copy = a;
    EXPECT_EQ(copy.version(), a.version());
    EXPECT_EQ(kept(copy, v1, 1), (Kept{9, 1}));
    copy.edit(1);
    EXPECT_NE(copy.version(), a.version());
    EXPECT_EQ(kept(copy, v0, 1), (Kept{0, 0}));
    // A state of another text, or of this one put back from an older copy (an undo), is not known.
    const Lines other{U"first", U"abcdefgh", U"last"};
    EXPECT_EQ(kept(a, other.version(), 1), std::nullopt);
    const Lines snapshot = a;
    a.edit(1, 2, 2) += U'?';
    const std::uint64_t newest = a.version();
    a = snapshot;
    EXPECT_EQ(kept(a, newest, 1), std::nullopt);
    a = other;
    EXPECT_EQ(kept(a, v1, 1), std::nullopt);
    // Rows that came or went forget every earlier state.
    Lines b{U"one", U"two"};
    const std::uint64_t before = b.version();
    b.split({0, 1});
    EXPECT_EQ(kept(b, before, 0), std::nullopt);
    const std::uint64_t split = b.version();
    b.join(0);
    EXPECT_EQ(kept(b, split, 0), std::nullopt);
    // Only the last changes are on record.
    Lines c{U"row"};
    const std::uint64_t old = c.version();
    for (int i = 0; i < 100; ++i) c.edit(0, 3, 0) += U'.';
    EXPECT_EQ(kept(c, old, 0), std::nullopt);
    EXPECT_EQ(kept(c, c.version(), 0), (Kept{all, all}));
}

// The first row changed since an earlier state, rows that came or went included, against a comparison of
// the rows themselves; unknown for a state that is not one of the text's own recent ones.
TEST(Lines, ChangedFromTellsTheFirstRowNotAsItWas) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Case {
        const char* name;
        void (*change)(Lines&);
        std::size_t first;
    };
    const Case cases[] = {
        {"nothing", [](Lines&) {}, none},
        {"typed", [](Lines& l) { l.edit(7, 2, 3) += U'x'; }, 7},
        {"two rows", [](Lines& l) { l.edit(9) += U'x', l.edit(4) += U'y'; }, 4},
        {"replaced", [](Lines& l) { l.replace(12, Line(U"new")); }, 12},
        {"inserted", [](Lines& l) { l.insert(5, Line(U"new")); }, 5},
        {"removed", [](Lines& l) { (void)l.remove(3, 2); }, 3},
        {"split",
         [](Lines& l) {
             l.split({6, 2});
         },
         6},
        {"joined", [](Lines& l) { l.join(8); }, 8},
        {"appended", [](Lines& l) { l.push_back(Line(U"end")); }, 20},
        {"cleared", [](Lines& l) { l.clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Line> rows;
        for (int i = 0; i < 20; ++i) rows.push_back(Line(U"row ") + static_cast<char32_t>(U'a' + i));
        Lines a(rows);
        const Lines before = a;
        c.change(a);
        EXPECT_EQ(a.changed_from(before.version()), std::optional(c.first));
        std::size_t same = 0;
        while (same < std::min(a.size(), before.size()) && a[same] == before[same]) ++same;
        if (c.first != none) {
            EXPECT_LE(c.first, same);
        }
    }
    // Not known: another text, an older copy put back (an undo), a state past the record.
    Lines a{U"one", U"two"};
    const Lines other{U"one", U"two"};
    EXPECT_EQ(a.changed_from(other.version()), std::nullopt);
    const Lines snapshot = a;
    a.edit(1) += U'!';
    const std::uint64_t newest = a.version();
    a = snapshot;
    EXPECT_EQ(a.changed_from(newest), std::nullopt);
    const std::uint64_t old = a.version();
    for (int i = 0; i < 100; ++i) a.edit(1) += U'.';
    EXPECT_EQ(a.changed_from(old), std::nullopt);
}

TEST(Lines, EqualityComparesContentsWhateverTheChunking) {
    std::vector<Line> rows(700, Line(U"x"));
    Lines a(rows);
    Lines b;
    for (int i = 0; i < 700; ++i) b.insert(0, Line(U"x"));
    EXPECT_TRUE(a == b);
    b.edit(699) = U"y";
    EXPECT_FALSE(a == b);
    b.edit(699) = U"x";
    EXPECT_TRUE(a == b);
    b.remove(0, 1);
    EXPECT_FALSE(a == b);
}

// After one change at row r of a copy, the two share exactly the rows before r and those after the change,
// wherever r falls among the chunks (their edges included); and assigning a copy over an older one gives
// the same rows, which later edits of either leave alone.
TEST(Lines, SharedRowsAndAssignmentAroundOneChange) {
    std::vector<Line> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back(helper::to_u32("row " + std::to_string(i)));
    const Lines base(rows);
    enum class Change { Edit, InsertOne, InsertMany, RemoveOne, RemoveMany };
    struct Case {
        Change change;
        std::size_t added, removed;
    };
    const Case cases[] = {{Change::Edit, 1, 1},
                          {Change::InsertOne, 1, 0},
                          {Change::InsertMany, 300, 0},
                          {Change::RemoveOne, 0, 1},
                          {Change::RemoveMany, 0, 200}};
    std::mt19937 rng(11);
    std::vector<std::size_t> at = {0, 1, 127, 128, 129, 255, 256, 500, 640, 799};
    for (int i = 0; i < 20; ++i) at.push_back(rng() % 800);
    for (const Case& c : cases) {
        for (const std::size_t r : at) {
            SCOPED_TRACE(::testing::Message() << "change " << static_cast<int>(c.change) << " at " << r);
            Lines a = base;
            Lines was = a;
            switch (c.change) {
                case Change::Edit:
                    a.edit(r) += U'!';
                    break;
                case Change::InsertOne:
                    a.insert(r, Line(U"new"));
                    break;
                case Change::InsertMany:
                    a.insert(r, std::vector<Line>(c.added, Line(U"new")));
                    break;
                case Change::RemoveOne:
                case Change::RemoveMany:
                    a.remove(r, c.removed);
                    break;
            }
            EXPECT_EQ(a.shared_head(was), r);
            EXPECT_EQ(was.shared_head(a), r);
            EXPECT_EQ(a.shared_tail(was), base.size() - r - c.removed);
            EXPECT_EQ(was.shared_tail(a), base.size() - r - c.removed);
            EXPECT_FALSE(a == was);

            was = a;
            EXPECT_TRUE(was == a);
            EXPECT_EQ(was.shared_head(a), a.size());
            EXPECT_EQ(was.to_vector(), a.to_vector());
            const Line first = was[0];
            a.edit(0) += U'?';
            EXPECT_EQ(was[0], first);
            was.remove(was.size() - 1, 1);
            EXPECT_EQ(a.size(), base.size() + c.added - c.removed);
            EXPECT_EQ(a[a.size() - 1], base[base.size() - 1]);
        }
    }
}

// Random row inserts, removals and edits agree with a plain vector of rows.
TEST(Lines, RandomEditsMatchAPlainList) {
    std::mt19937 rng(7);
    Lines l;
    std::vector<Line> ref;
    std::vector<std::pair<Lines, std::vector<Line>>> snapshots;
    for (int step = 0; step < 4000; ++step) {
        std::size_t n = ref.size();
        int op = static_cast<int>(rng() % 5);
        std::size_t at = n ? rng() % (n + 1) : 0;
        if (op <= 1) {
            std::size_t k = 1 + rng() % (op == 0 ? 1 : 300);
            std::vector<Line> add;
            for (std::size_t i = 0; i < k; ++i)
                add.push_back(helper::to_u32(std::to_string(step) + ":" + std::to_string(i)));
            ref.insert(ref.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
            l.insert(at, add);
        } else if (op == 2 && n) {
            std::size_t k = 1 + rng() % 200;
            auto got = l.remove(at, k);
            std::size_t real = at < n ? std::min(k, n - at) : 0;
            ASSERT_EQ(got.size(), real);
            ref.erase(ref.begin() + static_cast<std::ptrdiff_t>(std::min(at, n)),
                      ref.begin() + static_cast<std::ptrdiff_t>(std::min(at, n) + real));
        } else if (op == 3 && n) {
            std::size_t r = rng() % n;
            l.edit(r) += U'+';
            ref[r] += U'+';
        } else if (step % 97 == 0) {
            snapshots.emplace_back(l, ref);
        }
        ASSERT_EQ(l.size(), ref.size());
    }
    EXPECT_EQ(l.to_vector(), ref);
    for (std::size_t r = 0; r < ref.size(); r += 37) EXPECT_EQ(l[r], ref[r]);
    for (const auto& [snap, rows] : snapshots) EXPECT_EQ(snap.to_vector(), rows);
}

TEST(Lines, FindComparesFullLowerCaseFormsWithoutOverlap) {
    struct Case {
        const char* name;
        const char* text;
        const char* pattern;
        std::vector<Position> want;
    };
    const Case cases[] = {
        {"any case", "foo FOO\nfOo", "Foo", {{0, 0}, {0, 4}, {1, 0}}},
        {"no overlap", "aaaa", "aa", {{0, 0}, {0, 2}}},
        {"never across a line end", "ab\ncd", "bc", {}},
        {"empty pattern", "abc", "", {}},
        {"longer than any line", "ab\ncd", "abcd", {}},
        {"full lower-case form of dotted I", "\u0130x ix", "\u0130", {{0, 0}}},
        {"non-ASCII letters", "ÄRGER ärger", "äR", {{0, 0}, {0, 6}}},
        {"deep in a long line and at its very end",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxGardenxxxgarden",
         "garden",
         {{0, 33}, {0, 42}}},
        {"a non-ASCII character whose lower case is ASCII", "xxxxxxxxxxxxKey", "key", {{0, 12}}},
        {"the last possible start, four characters at a time", "yyyyyyyab", "ab", {{0, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines::from_text(c.text).find(helper::to_u32(c.pattern)), c.want);
    }
}

}  // namespace
}  // namespace tevrol
