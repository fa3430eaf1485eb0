// The two layouts of a file's diff, written as short strings: "H0" a hunk header, "L3" line 3, "M3" the
// end-of-file mark after line 3; pairs "3|-" (line 3 left, nothing right), "M:l", "M:r", "M:lr".
#include "ostrel_core/git/file_diff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace file_diff_test {

using ostrel_core::git::DiffLine;
using ostrel_core::git::DiffPair;
using ostrel_core::git::DiffRow;
using ostrel_core::git::FileDiff;
using ostrel_core::git::Hunk;

// A line from a sign: ' ' context, '+' added, '-' removed; '$' after the sign: no line end.
DiffLine line(std::string spec, std::uint32_t old_no, std::uint32_t new_no) {
    DiffLine l;
    l.origin = spec[0] == '+' ? DiffLine::Added : spec[0] == '-' ? DiffLine::Removed : DiffLine::Context;
    // The '$' counts directly after the sign and nowhere else: " $c" is the text "c" without a
    // line end, while " c$" would keep its '$' as text.
    l.eof = spec.size() > 1 && spec[1] == '$';
    // The spec needs at least its sign: for an empty one substr(1) would throw.
    l.text = spec.substr(l.eof ? 2 : 1);
    // A number is set just for the sides the line is on, so the one passed for the other side has
    // no effect, as the 0 in line("-ab", 13, 0).
    if (l.origin != DiffLine::Added) l.old_no = old_no;
    if (l.origin != DiffLine::Removed) l.new_no = new_no;
    return l;
}

// Hunks from sign strings, numbering the lines on both sides from 1.
std::vector<Hunk> hunks(const std::vector<std::vector<std::string>>& specs) {
    std::vector<Hunk> out;
    std::uint32_t o = 1, n = 1;
    for (const auto& spec : specs) {
        Hunk h{"@@ " + std::to_string(out.size()) + " @@", {}};
        for (const std::string& s : spec) {
            h.lines.push_back(line(s, o, n));
            // A context line passes both tests and moves both counters; an added or removed one
            // moves just that of its own side.
            if (s[0] != '+') ++o;
            if (s[0] != '-') ++n;
        }
        out.push_back(std::move(h));
    }
    return out;
}

// The number after "H" counts hunks, the one after "L" or "M" counts lines through the whole file:
// two hunks of one line each give "H0 L0 H1 L1 ". A space follows each row, the last one too, so
// the expected texts end in one.
std::string rows_of(const FileDiff& d) {
    std::string s;
    for (const DiffRow& r : d.rows) {
        s += (r.kind == DiffRow::Header ? "H"
              : r.kind == DiffRow::Line ? "L"
                                        : "M") +
             std::to_string(r.index) + " ";
    }
    return s;
}

// The numbers in a pair are positions in the diff's lines, as in rows_of, and not line numbers of
// the file. A context line therefore shows the same number twice, such as "0|0".
std::string pairs_of(const FileDiff& d) {
    std::string s;
    for (const DiffPair& p : d.pairs) {
        if (p.kind == DiffPair::Header) {
            s += "H" + std::to_string(p.header);
        } else if (p.kind == DiffPair::Marker) {
            s += std::string("M:") + (p.left_mark ? "l" : "") + (p.right_mark ? "r" : "");
        } else {
            s += (p.left ? std::to_string(*p.left) : "-") + "|" + (p.right ? std::to_string(*p.right) : "-");
        }
        s += ' ';
    }
    return s;
}

TEST(FileDiff, BothLayouts) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> specs;
        std::string rows;
        std::string pairs;
    };
    const Case cases[] = {
        {"no hunks", {}, "", ""},
        {"three removed, one added",
         {{" a", "-b", "-c", "-d", "+e", " f"}},
         "H0 L0 L1 L2 L3 L4 L5 ",
         "H0 0|0 1|4 2|- 3|- 5|5 "},
        {"added before removed starts a new run", {{"+a", "-b"}}, "H0 L0 L1 ", "H0 -|0 1|- "},
        {"a context line ends the file", {{"-a", "+b", " $c"}}, "H0 L0 L1 L2 M2 ", "H0 0|1 2|2 M:lr "},
        {"only the new side ends without a line end",
         {{" a", "-b", "+$c"}},
         "H0 L0 L1 L2 M2 ",
         "H0 0|0 1|2 M:r "},
        {"only the old side ends without a line end",
         {{" a", "-$b", "+c"}},
         "H0 L0 L1 M1 L2 ",
         "H0 0|0 1|2 M:l "},
        {"runs do not cross hunks", {{"-a"}, {"+b"}}, "H0 L0 H1 L1 ", "H0 0|- H1 -|1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileDiff d = FileDiff::make(hunks(c.specs));
        EXPECT_EQ(rows_of(d), c.rows);
        EXPECT_EQ(pairs_of(d), c.pairs);
        // One header for each hunk; for no hunks the list is empty.
        EXPECT_EQ(d.headers.size(), c.specs.size());
        EXPECT_FALSE(d.status);
        EXPECT_FALSE(d.binary || d.large || d.mode);
    }
}

TEST(FileDiff, WidestCountsCharactersAndNumberTakesEitherSide) {
    // "äöü" is three characters but six bytes in UTF-8, so a count of bytes would give 6 here. The
    // 40 is on the new side, above the 13 on the old side.
    FileDiff d = FileDiff::make({Hunk{"@@", {line(" äöü", 12, 3), line("-ab", 13, 0), line("+x", 0, 40)}}});
    EXPECT_EQ(d.widest, 3u);
    EXPECT_EQ(d.number, 40u);
    EXPECT_EQ(FileDiff::make({}).number, 0u);
    EXPECT_EQ(FileDiff::make({}).widest, 0u);
}

TEST(FileDiff, RandomHunksPlaceEveryLineAndMarkOnlyEndsOfFiles) {
    std::mt19937 rng(102);
    // The signs with '$' may fall on any line, so a hunk can have several ends of file, even in
    // its middle. The layouts have to mark each of them.
    const char* signs[] = {" ", "+", "-", " $", "+$", "-$"};
    for (int round = 0; round < 300; ++round) {
        // Zero to three hunks, each with zero to eleven lines, so empty diffs and empty hunks come
        // up as well.
        std::vector<std::vector<std::string>> specs(rng() % 4);
        for (auto& spec : specs) {
            for (int n = static_cast<int>(rng() % 12); n > 0; --n)
                spec.push_back(signs[rng() % 6] + std::string("x"));
        }
        const FileDiff d = FileDiff::make(hunks(specs));
        // How often each line is placed in either layout. The counting below uses at(), which
        // throws for an index outside the lines, so a wrong index ends the test instead of writing
        // elsewhere.
        std::vector<int> in_rows(d.lines.size()), in_pairs(d.lines.size());
        for (std::size_t r = 0; r < d.rows.size(); ++r) {
            if (d.rows[r].kind == DiffRow::Line) ++in_rows.at(d.rows[r].index);
            if (d.rows[r].kind == DiffRow::Marker) {
                // Right after the line it marks, which ends its file.
                ASSERT_GT(r, 0u);
                ASSERT_EQ(d.rows[r - 1].kind, DiffRow::Line);
                ASSERT_EQ(d.rows[r - 1].index, d.rows[r].index);
                ASSERT_TRUE(d.lines[d.rows[r].index].eof);
            }
        }
        for (std::size_t p = 0; p < d.pairs.size(); ++p) {
            const DiffPair& pair = d.pairs[p];
            if (pair.kind == DiffPair::Pair) {
                if (pair.left) ++in_pairs.at(*pair.left);
                if (pair.right) ++in_pairs.at(*pair.right);
                // The same line on both sides is right for context alone; an added or removed line
                // is on one side.
                if (pair.left && pair.right && *pair.left == *pair.right) {
                    ASSERT_EQ(d.lines[*pair.left].origin, DiffLine::Context);
                }
            } else if (pair.kind == DiffPair::Marker) {
                ASSERT_GT(p, 0u);
                // The mark belongs to the pair directly above, and its two flags must say exactly
                // which sides of that pair hold a line without a line end. An empty side is never
                // marked.
                const DiffPair& above = d.pairs[p - 1];
                ASSERT_EQ(above.kind, DiffPair::Pair);
                ASSERT_EQ(pair.left_mark, above.left && d.lines[*above.left].eof);
                ASSERT_EQ(pair.right_mark, above.right && d.lines[*above.right].eof);
                ASSERT_TRUE(pair.left_mark || pair.right_mark);
            }
        }
        for (std::size_t i = 0; i < d.lines.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(in_rows[i], 1);
            // A context line is counted once on the left and once on the right.
            ASSERT_EQ(in_pairs[i], d.lines[i].origin == DiffLine::Context ? 2 : 1);
        }
        // Every line ending its file is marked once in each layout.
        const auto eofs = std::ranges::count_if(d.lines, &DiffLine::eof);
        ASSERT_EQ(std::ranges::count(d.rows, DiffRow::Marker, &DiffRow::kind), eofs);
        // A context line that ends the file has one mark in the rows but sets both flags of its
        // mark in the pairs. With one " $x" and one "+$x" there are 2 marks in the rows and 3
        // flags, which is 2 + 1.
        std::ptrdiff_t marks = 0;
        for (const DiffPair& pair : d.pairs) marks += pair.left_mark + pair.right_mark;
        const auto context_eofs = std::ranges::count_if(
            d.lines, [](const DiffLine& l) { return l.eof && l.origin == DiffLine::Context; });
        ASSERT_EQ(marks, eofs + context_eofs);
    }
}

}  // namespace file_diff_test
