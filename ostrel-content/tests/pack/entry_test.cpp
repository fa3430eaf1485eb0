#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel_content/pack/pack.hpp"
#include "support/package.hpp"

namespace entry_test {

using ostrel_content::pack::Pack;

// All of an entry read in pieces of `step` bytes; none when a read fails.
std::optional<std::string> drain(ostrel_content::pack::Entry& entry, std::size_t step) {
    std::string out;
    std::vector<char> buf(step);
    for (;;) {
        const auto n = entry.read(buf.data(), buf.size());
        if (!n) return std::nullopt;
        if (*n == 0) return out;
        out.append(buf.data(), *n);
    }
}

TEST(PackEntry, PiecesAddUpToThePart) {
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "<c r=\"A" + std::to_string(i) + "\"/>";
    auto pack = Pack::open(support::make_zip({{"a.xml", big}, {"b.xml", "small", true}}));
    ASSERT_TRUE(pack.has_value());
    for (const std::size_t step : {1000, 65536}) {
        auto a = pack->entry("a.xml");
        auto b = pack->entry("b.xml");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(drain(*a, step), big);
        EXPECT_EQ(drain(*b, step), "small");
    }
    EXPECT_FALSE(pack->entry("c.xml").has_value());
    EXPECT_FALSE(pack->entry("A.XML").has_value());
}

TEST(PackEntry, DamagedDataFailsARead) {
    const std::string text(5000, 'x');
    auto bytes = support::make_zip({{"a.xml", text, true}});
    // The stored data starts after the local header (30 bytes) and the name: one byte of it changed, the
    // checksum at the end no longer holds.
    bytes[30 + 5 + 100] = 'y';
    auto pack = Pack::open(bytes);
    ASSERT_TRUE(pack.has_value());
    auto entry = pack->entry("a.xml");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(drain(*entry, 1000), std::nullopt);
    if (support::can_encrypt()) {
        auto locked = Pack::open(support::make_zip({{"a.xml", text, false, true}}));
        ASSERT_TRUE(locked.has_value());
        EXPECT_FALSE(locked->entry("a.xml").has_value());
    }
}

}  // namespace entry_test
