#include <gtest/gtest.h>

#include "ostrel_core/snapshots/names.hpp"

namespace snapshot_names_test {

using ostrel_core::paths::Path;
namespace snapshots = ostrel_core::snapshots;

TEST(SnapName, EncodesSeparatorsEscapesAndBadBytes) {
    struct Case {
        std::string path;
        std::string name;
    };
    const Case cases[] = {
        {"Daily/2024-01-01.md", "Daily%002024-01-01.md"},
        {"50%\\x.md", "50%25%5Cx.md"},
        {"a\xff.md", "a%FF.md"},
        {"a\xef\xbf\xbd.md", "a%EF%BF%BD.md"},
        {"a\xe2\x82.md", "a%E2%82.md"},  // a cut-off character, byte by byte
        {"sp ace:\x01ö.md", "sp ace:\x01ö.md"},
        {"/", "%00"},
        {"%", "%25"},
        {"\\", "%5C"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(snapshots::snap_name(c.path), c.name);
        // Every name decodes to the one path it was made from.
        EXPECT_EQ(snapshots::snap_rel(c.name), c.path);
    }
}

TEST(SnapRel, RefusesNamesThatEncodingWouldNotProduce) {
    for (const char* name : {"a%2fb.md", "a%2Fb.md", "a%41.md", "a%", "a%4", "a%zz.md", "a%5c.md", "a/b",
                             "a\\b", "a\xff", "%ef%bf%bd", "\xef\xbf\xbd"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(snapshots::snap_rel(name), std::nullopt);
    }
}

TEST(ShortKey, LongNamesAreCutAtACharacterBoundaryAndHashed) {
    auto at_limit = snapshots::snap_key(std::string(252, 'a') + ".md");
    EXPECT_EQ(at_limit, (snapshots::FolderName{std::string(252, 'a') + ".md", false}));

    std::string long_name = std::string(253, 'a') + ".md";
    auto cut = snapshots::snap_key(long_name);
    ASSERT_TRUE(cut.shortened);
    ASSERT_EQ(cut.name.size(), 230u + 1 + 16);
    EXPECT_EQ(cut.name.substr(0, 231), std::string(230, 'a') + "~");
    EXPECT_EQ(cut.name.substr(231).find_first_not_of("0123456789abcdef"), std::string::npos);

    // "ö" is two bytes: 229 bytes of "a" then "ö" would end at byte 231, so the cut falls before it.
    auto boundary = snapshots::short_key(std::string(229, 'a') + "ö" + std::string(40, 'b'));
    EXPECT_EQ(boundary.name.substr(0, 230), std::string(229, 'a') + "~");

    // The hash covers the whole name: names that differ only beyond the cut differ.
    EXPECT_NE(snapshots::short_key(std::string(300, 'a') + "1").name,
              snapshots::short_key(std::string(300, 'a') + "2").name);
    // The separators count towards the length after encoding: 85 "/" make 255 bytes.
    EXPECT_FALSE(snapshots::snap_key(std::string(85, '/')).shortened);
    EXPECT_TRUE(snapshots::snap_key(std::string(86, '/')).shortened);
}

TEST(ShortKey, KnownHashOfALongName) {
    // FNV-1a 64 of 256 "a": the name written by both editions.
    auto key = snapshots::short_key(std::string(256, 'a'));
    EXPECT_EQ(key.name, std::string(230, 'a') + "~" + "fd2916200943d825");
}

TEST(LegacyName, EarlierNamingAndItsUnclearTexts) {
    EXPECT_EQ(snapshots::legacy_name(Path("a/50%.md")), "a%2F50%25.md");
    EXPECT_EQ(snapshots::legacy_name(Path("a\\b.md")), "a%2Fb.md");
    EXPECT_EQ(snapshots::legacy_name(Path("plain.md")), snapshots::snap_name("plain.md"));
    EXPECT_TRUE(snapshots::legacy_unclear("a/b.md"));
    EXPECT_TRUE(snapshots::legacy_unclear("a\xef\xbf\xbd.md"));
    EXPECT_FALSE(snapshots::legacy_unclear("a\\b.md"));
}

}  // namespace snapshot_names_test
