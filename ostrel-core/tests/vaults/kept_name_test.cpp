#include <gtest/gtest.h>

#include "ostrel_core/vaults/vaults.hpp"
#include "support/data_home.hpp"

namespace kept_name_test {

using ostrel_core::paths::Path;
namespace vaults = ostrel_core::vaults;

TEST(KeptName, KnownKeyOfAPath) {
    // The window edition computes this key for the same path: it must match bit for bit.
    EXPECT_EQ(vaults::kept_name(Path("/Users/a/Notes")), "97d1ede92d0e688e");
}

TEST(KeptName, SpellingsOfOnePathShareTheKeyCaseAndComponentsDoNot) {
    const std::string key = vaults::kept_name(Path("/Users/a/Notes"));
    for (const char* same : {"/Users/a/Notes/", "/Users/a//Notes", "/Users/./a/Notes", "Users/a/Notes",
                             "//Users/a/Notes/.", "/Users/a/Notes/./"}) {
        SCOPED_TRACE(same);
        EXPECT_EQ(vaults::kept_name(Path(same)), key);
    }
    for (const char* other : {"/Users/a/notes", "/Users/aNotes", "/UsersaNotes", "/Users/a/Notes/..",
                              "./Users/a/Notes", "/Users/a/Notes/.x"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(vaults::kept_name(Path(other)), key);
    }
}

TEST(KeptName, KeyIsSixteenLowerHexDigitsForAnyBytes) {
    for (std::string bytes : {std::string(), std::string("/"), std::string("/a\xff\x01"),
                              std::string(1, '\0'), std::string(1000, 'x')}) {
        std::string key = vaults::kept_name(Path(bytes));
        ASSERT_EQ(key.size(), 16u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    }
    // The NUL component of a linked vault makes a key of its own.
    EXPECT_NE(vaults::kept_name(Path("/v") / Path(std::string(1, '\0'))), vaults::kept_name(Path("/v")));
}

TEST(KeptName, RecoveryFolderLivesInTheSettingsFolder) {
    ostrel_test::DataHome home;
    auto folder = vaults::kept_of(Path("/Users/a/Notes"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, home.recovery() / "97d1ede92d0e688e");
    EXPECT_FALSE(ostrel_test::exists_entry(home.recovery()));  // nothing is created
}

}  // namespace kept_name_test
