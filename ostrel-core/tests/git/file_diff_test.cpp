// The two layouts of a file's diff, written as short strings: "H0" a hunk header, "L3" line 3, "M3" the
// end-of-file mark after line 3; pairs "3|-" (line 3 left, nothing right), "M:l", "M:r", "M:lr".
#include "ostrel_core/git/file_diff.hpp"

#include <gtest/gtest.h>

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
    l.eof = spec.size() > 1 && spec[1] == '$';
    l.text = spec.substr(l.eof ? 2 : 1);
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
            if (s[0] != '+') ++o;
            if (s[0] != '-') ++n;
        }
        out.push_back(std::move(h));
    }
    return out;
}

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
        EXPECT_EQ(d.headers.size(), c.specs.size());
        EXPECT_FALSE(d.status);
        EXPECT_FALSE(d.binary || d.large || d.mode);
    }
}

TEST(FileDiff, WidestCountsCharactersAndNumberTakesEitherSide) {
    FileDiff d = FileDiff::make({Hunk{"@@", {line(" äöü", 12, 3), line("-ab", 13, 0), line("+x", 0, 40)}}});
    EXPECT_EQ(d.widest, 3u);
    EXPECT_EQ(d.number, 40u);
    EXPECT_EQ(FileDiff::make({}).number, 0u);
    EXPECT_EQ(FileDiff::make({}).widest, 0u);
}

}  // namespace file_diff_test
