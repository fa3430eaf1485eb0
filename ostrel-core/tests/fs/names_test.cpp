/*
 * Checks two naming rules on plain strings, without touching a disk. `trash_name` puts a number
 * before a name and shortens the stem so that the result fits in 255 bytes, cutting between UTF-8
 * characters and keeping the extension. `stage_number` goes the other way and reads the number out
 * of a hidden name ending in ".saving" or ".saving-N", with `is_stage_name` as its yes-or-no form.
 */
#include <gtest/gtest.h>

#include "ostrel_core/fs/fs.hpp"

namespace names_test {

namespace fs = ostrel_core::fs;

TEST(TrashName, NumbersTheNameAndKeepsItWithin255Bytes) {
    struct Case {
        std::string name;
        std::uint64_t n;
        std::string expected;
    };
    const std::string long_stem(300, 's');
    const std::string umlauts = [] {
        std::string s;
        for (int i = 0; i < 150; ++i) s += "\xC3\xBC";  // ü, two bytes each
        return s;
    }();
    // Number 0 adds no prefix. For the long stem "12 " and ".md" take 3 bytes each, which leaves
    // 249. The last name has no extension: 255 - 2 = 253 is odd, so 126 whole ü, 252 bytes, stay.
    const Case cases[] = {
        {"notes.md", 0, "notes.md"},
        {"notes.md", 5, "5 notes.md"},
        {"archive.tar.gz", 2, "2 archive.tar.gz"},
        {".hidden", 3, "3 .hidden"},
        {".hidden.md", 3, "3 .hidden.md"},
        {"folder", 1, "1 folder"},
        {long_stem + ".md", 12, "12 " + std::string(255 - 3 - 3, 's') + ".md"},
        // 255 - "7 " - ".md" leaves 250 bytes: 125 whole ü.
        {umlauts + ".md", 7, [&] { return "7 " + umlauts.substr(0, 250) + ".md"; }()},
        // 251 bytes would cut an ü in half: back to 250.
        {umlauts, 7, "7 " + umlauts.substr(0, 252)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(c.n));
        std::string got = fs::trash_name(c.name, c.n);
        EXPECT_EQ(got, c.expected);
        // With number 0 the name comes back as it is, so its own length is the bound.
        EXPECT_LE(got.size(), c.n == 0 ? c.name.size() : 255u);
    }
}

TEST(TrashName, CutsAtACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 100; ++i) name += "\xE2\x82\xAC";  // €, three bytes each
    name += ".md";
    std::string got = fs::trash_name(name, 12);
    // 255 - "12 " - ".md" = 249 bytes = 83 whole €.
    EXPECT_EQ(got.size(), 3u + 249u + 3u);
    // A whole € right before the extension shows that the cut did not fall inside a character.
    EXPECT_TRUE(got.ends_with("\xE2\x82\xAC.md"));
}

TEST(StageNumber, ReadsStageFolderNames) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> number;
    };
    // No suffix means 0, but a written "-0" is refused, while leading zeros before another digit
    // are fine. 18446744073709551615 is the largest 64-bit value, and one more is refused, not
    // wrapped. Something must stand between the first dot and ".saving", and the last ".saving"
    // decides: ".x.saving-2.saving" gives 0.
    const Case cases[] = {
        {".a.md.saving", 0},
        {".a.md.saving-3", 3},
        {".a.md.saving-003", 3},
        {".a.md.saving-18446744073709551615", 18446744073709551615ull},
        {".a.md.saving-18446744073709551616", std::nullopt},
        {".a.md.saving-99999999999999999999", std::nullopt},
        {".a.md.saving-0", std::nullopt},
        {".a.md.saving-", std::nullopt},
        {".a.md.saving-x", std::nullopt},
        {".a.md.saving-3x", std::nullopt},
        {".a.md.saving-+3", std::nullopt},
        {".a.md.savingx", std::nullopt},
        {"a.md.saving", std::nullopt},
        {"..saving", std::nullopt},
        {".saving", std::nullopt},
        {".x.saving.saving-2", 2},
        {".x.saving-2.saving", 0},
        {"", std::nullopt},
        {".", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::stage_number(c.name), c.number);
        // Compares with `has_value()` and not with the number, since 0 is a valid stage number.
        EXPECT_EQ(fs::is_stage_name(c.name), c.number.has_value());
    }
}

}  // namespace names_test
