// The messages an ending that cannot ask takes unsent, kept in the vault's sessions folder for the next
// start: kept after what is there already, read back in order, owner-only, never taken for a session, and
// nothing typed lost to a damaged file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_agent/store/store.hpp"
#include "ostrel_agent/store/unsent.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/temp_folder.hpp"

namespace session_unsent_test {

using namespace ostrel_agent::store;
using ostrel_test::exists_entry;
using ostrel_test::file_bytes;
using ostrel_test::mode_of;
using ostrel_test::put_file;
using Texts = std::vector<std::string>;

const Path kVault("/Users/a/Journal");

// A data folder of its own and a store writing there.
struct Folder {
    ostrel_test::TempFolder temp;
    Store store{temp.path("data"), 111};
    Path file = *unsent_file(store, kVault);
};

TEST(SessionUnsent, KeptTextsComeBackInOrderUntilDropped) {
    Folder f;
    EXPECT_EQ(read_unsent(f.store, kVault), Texts{});
    // Nothing to keep makes nothing.
    ASSERT_TRUE(keep_unsent(f.store, kVault, {}));
    EXPECT_FALSE(exists_entry(f.file.parent()));

    ASSERT_TRUE(keep_unsent(f.store, kVault, {"first \"quoted\"\\", "zweite\tZeile\nmit Ümlaut"}));
    EXPECT_EQ(mode_of(f.file) & 0777, 0600u);
    EXPECT_EQ(mode_of(f.file.parent()) & 0777, 0700u);
    // A second keep (another program's, or a text not taken back yet) goes after the first.
    ASSERT_TRUE(keep_unsent(f.store, kVault, {"third"}));
    EXPECT_EQ(mode_of(f.file) & 0777, 0600u);
    const Texts all{"first \"quoted\"\\", "zweite\tZeile\nmit Ümlaut", "third"};
    EXPECT_EQ(read_unsent(f.store, kVault), all);
    // Reading leaves them; the file is no session; another vault has none.
    EXPECT_EQ(read_unsent(f.store, kVault), all);
    EXPECT_TRUE(f.store.list(kVault).empty());
    EXPECT_EQ(read_unsent(f.store, Path("/Users/a/Journal/")), Texts{});

    ASSERT_TRUE(drop_unsent(f.store, kVault));
    EXPECT_FALSE(exists_entry(f.file));
    EXPECT_EQ(read_unsent(f.store, kVault), Texts{});
    EXPECT_TRUE(drop_unsent(f.store, kVault));
}

// A file that is no list of texts still gives what it holds, and a keep adds after it; one that is no text
// at all is an error and is not written over.
TEST(SessionUnsent, ADamagedFileLosesNothing) {
    struct Case {
        const char* name;
        std::string bytes;
        Texts read;
    };
    const Case cases[] = {
        {"cut short", "[\"half a thou", {"[\"half a thou"}},
        {"no list", "{\"a\":1}", {"{\"a\":1}"}},
        {"a number in the list", "[\"one\",2]", {"[\"one\",2]"}},
        {"only blanks", " \n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        ASSERT_TRUE(ostrel_core::fs::make_folders(f.file.parent(), 0700));
        put_file(f.file, c.bytes, 0600);
        EXPECT_EQ(read_unsent(f.store, kVault), c.read);
        ASSERT_TRUE(keep_unsent(f.store, kVault, {"new"}));
        Texts after = c.read;
        after.push_back("new");
        EXPECT_EQ(read_unsent(f.store, kVault), after);
    }
    Folder f;
    ASSERT_TRUE(ostrel_core::fs::make_folders(f.file.parent(), 0700));
    put_file(f.file, "[\"\xff\"]", 0600);
    EXPECT_FALSE(read_unsent(f.store, kVault));
    EXPECT_FALSE(keep_unsent(f.store, kVault, {"new"}));
    EXPECT_EQ(file_bytes(f.file), std::optional<std::string>("[\"\xff\"]"));
}

}  // namespace session_unsent_test
