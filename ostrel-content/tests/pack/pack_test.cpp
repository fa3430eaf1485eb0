/*
 * Checks reading parts from ZIP archives held in memory, through Pack and, for the size limits,
 * through the Zip class as well. The tests build archives with the support helpers, sometimes
 * change bytes by hand, and then ask for parts by name under a byte cap. A part that is missing,
 * damaged, locked or over its cap gives an empty result, while the other parts of the archive stay
 * readable.
 */
#include "ostrel_content/pack/pack.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel_content/pack/zip.hpp"
#include "support/package.hpp"

namespace pack_test {

using ostrel_content::pack::Pack;
using ostrel_content::pack::Zip;

// The view carries its own length, so zero bytes in the input are copied too.
std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Pack, OpensOnlyArchives) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        bool opens;
    };
    auto damaged = support::make_zip({{"word/document.xml", "<w:document/>"}});
    // The central directory's first signature byte: the archive no longer reads.
    const std::size_t cd = damaged.size() - 22 - (46 + 17);
    // The offset counts back over the 22-byte end record and one central header of 46 bytes plus
    // the 17-byte name. The check stops the test if the archive is laid out differently, since the
    // wrong byte would then be changed.
    ASSERT_EQ(damaged[cd], 0x50);
    damaged[cd] = 0x51;
    auto truncated = support::make_zip({{"word/document.xml", std::string(5000, 'x')}});
    // A ZIP ends with the record that locates its directory, so cutting off the second half
    // removes it.
    truncated.resize(truncated.size() / 2);
    const Case cases[] = {
        {"zip", support::make_zip({{"a.xml", "<a/>"}}), true},
        {"old binary Word", bytes_of("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(600, '\0')), false},
        {"text", bytes_of("just some text that is not an archive"), false},
        {"damaged central directory", damaged, false},
        {"truncated", truncated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Pack::open(c.bytes).has_value(), c.opens);
    }
}

TEST(Pack, PartsUnderTheirCap) {
    const std::string bom = "\xEF\xBB\xBF";
    auto pack = Pack::open(support::make_zip({
        {"word/document.xml", "0123456789"},
        {"stored.xml", "0123456789", true},
        {"bom.xml", bom + "abc"},
        {"latin1.xml", "caf\xE9"},
        {"surrogate.xml", "\xED\xA0\x80"},
        {"overlong.xml", "\xC0\xAF"},
        {"cut.xml", "ab\xE2\x82"},
        {"empty.xml", ""},
        {"utf8.xml", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
    }));
    ASSERT_TRUE(pack.has_value());
    struct Case {
        std::string name;
        std::size_t max;
        std::optional<std::string> bytes;
        std::optional<std::string> text;
    };
    // The cap is inclusive and counts the stored text's raw bytes: bom.xml has 3 + 3 = 6 bytes, so
    // cap 5 fails although its text is 3 long. text() also needs valid UTF-8, while bytes()
    // returns such parts as they are. Names must match exactly. The name with a zero byte is 17 +
    // 1 + 1 = 19 long and would find the real part if the lookup stopped at the zero.
    const Case cases[] = {
        {"word/document.xml", 10, "0123456789", "0123456789"},
        {"word/document.xml", 9, std::nullopt, std::nullopt},
        {"stored.xml", 10, "0123456789", "0123456789"},
        {"stored.xml", 9, std::nullopt, std::nullopt},
        {"word/document.xml", 0, std::nullopt, std::nullopt},
        {"empty.xml", 0, "", ""},
        {"bom.xml", 6, bom + "abc", "abc"},
        {"bom.xml", 5, std::nullopt, std::nullopt},
        {"latin1.xml", 100, "caf\xE9", std::nullopt},
        {"surrogate.xml", 100, "\xED\xA0\x80", std::nullopt},
        {"overlong.xml", 100, "\xC0\xAF", std::nullopt},
        {"cut.xml", 100, "ab\xE2\x82", std::nullopt},
        {"utf8.xml", 100, "\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Word/document.xml", 100, std::nullopt, std::nullopt},
        {"/word/document.xml", 100, std::nullopt, std::nullopt},
        {"word/../word/document.xml", 100, std::nullopt, std::nullopt},
        {std::string("word/document.xml\0x", 19), 100, std::nullopt, std::nullopt},
        {"missing.xml", 100, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " cap " + std::to_string(c.max));
        const auto b = pack->bytes(c.name, c.max);
        // The byte vector is turned into a string so that it can be compared with the expected
        // value.
        EXPECT_EQ(b ? std::optional<std::string>(std::string(b->begin(), b->end())) : std::nullopt, c.bytes);
        EXPECT_EQ(pack->text(c.name, c.max), c.text);
    }
    EXPECT_TRUE(pack->has("word/document.xml"));
    EXPECT_FALSE(pack->has("word/Document.xml"));
}

TEST(Pack, DamagedOrLockedEntriesAreMissing) {
    // The part is stored without compression, so its run of q can be found in the archive bytes
    // and changed in place.
    std::string payload(2000, 'q');
    auto bytes = support::make_zip({{"keep.xml", "<k/>"}, {"flip.xml", payload, true}});
    // Change one byte of the stored data: its checksum no longer matches.
    const auto at = std::string(bytes.begin(), bytes.end()).find(std::string(100, 'q'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 10] = 'Q';
    auto pack = Pack::open(bytes);
    ASSERT_TRUE(pack.has_value());
    // The cap is far above the 2000 bytes, so only the checksum can make this read fail.
    EXPECT_FALSE(pack->bytes("flip.xml", 1 << 20).has_value());
    EXPECT_EQ(pack->text("keep.xml", 100), "<k/>");

    // The damage checks above have already run when this skips the part on encryption.
    if (!support::can_encrypt()) GTEST_SKIP() << "libzip here cannot write encrypted entries";
    auto locked = Pack::open(support::make_zip({{"open.xml", "<o/>"}, {"locked.xml", "<l/>", false, true}}));
    ASSERT_TRUE(locked.has_value());
    // has() reports that the entry exists, not that it can be read.
    EXPECT_TRUE(locked->has("locked.xml"));
    EXPECT_FALSE(locked->bytes("locked.xml", 100).has_value());
    EXPECT_EQ(locked->text("open.xml", 100), "<o/>");
}

TEST(Pack, InflationStopsOneBytePastTheCap) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    // The cap is 3 MiB against 1 GiB of data, so a read that ignores it would show clearly in the
    // size of the output.
    const std::size_t cap = 3 << 20;
    struct Case {
        const char* label;
        std::uint32_t stated;
    };
    // The stated size is what the archive claims for the data. A claim of 10 bytes must not get
    // past the cap, and a claim of 1 GiB must not lead to a buffer of that size.
    const Case cases[] = {{"honest size", static_cast<std::uint32_t>(kGiB)}, {"lying size", 10}};
    const auto bomb_bytes = [](std::uint32_t stated) {
        return support::make_bomb({"word/document.xml", "word/styles.xml"}, kGiB, stated);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto bytes = bomb_bytes(c.stated);
        EXPECT_LT(bytes.size(), std::size_t{2} << 20);
        auto zip = Zip::open(bytes);
        ASSERT_TRUE(zip.has_value());
        // Both names share one stream: each read costs cap + 1 bytes, no more.
        for (const char* name : {"word/document.xml", "word/styles.xml"}) {
            const auto index = zip->find(name);
            ASSERT_TRUE(index.has_value());
            std::string out;
            // One byte past the cap is needed to tell a part that just fits from one that is too
            // large. The read therefore stops at 3,145,729 bytes, and the capacity check bounds
            // the buffer at twice that.
            EXPECT_EQ(zip->read(*index, cap, out), Zip::Read::OverCap);
            EXPECT_EQ(out.size(), cap + 1);
            EXPECT_LE(out.capacity(), 2 * (cap + 1));
        }
        auto pack = Pack::open(bytes);
        ASSERT_TRUE(pack.has_value());
        EXPECT_FALSE(pack->text("word/document.xml", cap).has_value());
    }
    // A small honest bomb reads whole at exactly its size.
    auto small = Pack::open(support::make_bomb({"a.xml"}, 1 << 20, 1 << 20));
    ASSERT_TRUE(small.has_value());
    const auto whole = small->bytes("a.xml", 1 << 20);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), std::size_t{1} << 20);
    // The same part fails with a cap one byte below its size.
    EXPECT_FALSE(small->bytes("a.xml", (1 << 20) - 1).has_value());
}

}  // namespace pack_test
