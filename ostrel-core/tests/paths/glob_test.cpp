// Glob matching of vault paths: the rules' cases, characters whose lower case differs in length, and the
// fast matcher against a plain backtracking one on random short patterns.
#include "ostrel_core/paths/glob.hpp"

#include <gtest/gtest.h>

#include <random>

namespace glob_test {

using ostrel_core::paths::glob_match;

TEST(GlobMatch, Cases) {
    struct Case {
        const char* pattern;
        const char* path;
        bool want;
    };
    const Case cases[] = {
        {"*.md", "Note.MD", true},
        {"*.md", "notes/note.md", false},
        {"**/*.md", "note.md", true},
        {"**/*.md", "a/b/note.md", true},
        {"**/*.md", "a/b/note.txt", false},
        {"a/**", "a", true},
        {"a/**", "a/b", true},
        {"a/**", "a/b/c", true},
        {"a/**", "b/a", false},
        {"a//b/", "a/b", true},
        {"/a/b", "a/b", true},
        {"a/b", "//a///b/", true},
        {"?", "x", true},
        {"?", "xy", false},
        {"?", "x/y", false},
        {"?", "é", true},
        {"", "", true},
        {"", "///", true},
        {"", "a", false},
        {"a**", "abc", true},
        {"a**", "a/c", false},
        {"**", "", true},
        {"**/**/x", "x", true},
        {"a/**/b/**/c", "a/b/x/c", true},
        {"a/**/b/**/c", "a/x/c", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"[ab]", "[ab]", true},  // no classes
        {"\\*", "\\x", true},    // no escapes
        // Lower case by the full mapping: the capital sharp s becomes ß, a dotted capital I two characters.
        {"STRA\xE1\xBA\x9E"
         "E.md",
         "stra\xC3\x9F"
         "e.md",
         true},
        {"strasse.md",
         "stra\xC3\x9F"
         "e.md",
         false},
        {"?", "\xC3\x9F", true},
        {"\xC4\xB0*", "i\xCC\x87x", true},
        {"?", "\xC4\xB0", false},
        {"??", "\xC4\xB0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        EXPECT_EQ(glob_match(c.pattern, c.path), c.want);
    }
}

// The rules written plainly: every possibility tried in turn, nothing remembered.
bool slow_name(std::u32string_view p, std::u32string_view s) {
    // A used-up pattern matches only a used-up name, which ends the recursion.
    if (p.empty()) return s.empty();
    if (p[0] == U'*') {
        // The star takes k characters, from none to all that are left, hence the inclusive bound.
        // For "*b" on "ab", k = 0 fails on 'a' and k = 1 leaves "b", which matches.
        for (std::size_t k = 0; k <= s.size(); ++k) {
            if (slow_name(p.substr(1), s.substr(k))) return true;
        }
        return false;
    }
    return !s.empty() && (p[0] == U'?' || p[0] == s[0]) && slow_name(p.substr(1), s.substr(1));
}

bool slow_parts(std::span<const std::u32string_view> p, std::span<const std::u32string_view> s) {
    if (p.empty()) return s.empty();
    // Only a part that is exactly "**" may take whole parts. Something like "a**" falls through to
    // slow_name, where its stars act as ordinary ones.
    if (p[0] == U"**") {
        for (std::size_t k = 0; k <= s.size(); ++k) {
            if (slow_parts(p.subspan(1), s.subspan(k))) return true;
        }
        return false;
    }
    return !s.empty() && slow_name(p[0], s[0]) && slow_parts(p.subspan(1), s.subspan(1));
}

TEST(GlobMatch, AgreesWithPlainBacktracking) {
    // The fixed seed and the plain remainder, used in place of a library distribution, give the
    // same patterns and paths on each run, so a failing round can be repeated.
    std::mt19937 rng(11);
    const std::string_view pattern_bits[] = {"a", "b", "*", "?", "/", "**", "A"};
    const std::string_view path_bits[] = {"a", "b", "/", "B"};
    std::string lowered;
    for (int round = 0; round < 20000; ++round) {
        std::string pattern, path;
        for (std::size_t i = rng() % 8; i > 0; --i) pattern += pattern_bits[rng() % std::size(pattern_bits)];
        for (std::size_t i = rng() % 9; i > 0; --i) path += path_bits[rng() % std::size(path_bits)];
        std::u32string pc, sc;
        std::vector<std::u32string_view> pp, sp;
        // The parts are views that own no characters, so pattern and path each get a buffer of
        // their own; lowered is only reused between the calls.
        ostrel_core::paths::glob::split_lowered(pattern, lowered, pc, pp);
        ostrel_core::paths::glob::split_lowered(path, lowered, sc, sp);
        // Both sides rest on the same splitting and lowering, so this compares the matching alone;
        // the table above covers the other two.
        ASSERT_EQ(glob_match(pattern, path), slow_parts(pp, sp)) << pattern << " ~ " << path;
    }
}

}  // namespace glob_test
