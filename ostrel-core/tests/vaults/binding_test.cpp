#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "support/data_home.hpp"

namespace binding_test {

// A call table whose reads of a folder listing fail `failures` times before they go on as the kernel's.
struct FlakyListing {
    static int& failures() {
        static int n = 0;
        return n;
    }
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls c = ostrel_core::fs::real_calls();
        c.getdents = [](int fd, void* buf, size_t n) -> ssize_t {
            if (failures() > 0) {
                --failures();
                errno = EIO;
                return -1;
            }
            return ostrel_core::fs::real_calls().getdents(fd, buf, n);
        };
        return c;
    }
};

}  // namespace binding_test

namespace binding_test {

using ostrel_core::paths::Path;
namespace vaults = ostrel_core::vaults;
using namespace ostrel_test;

std::string record(std::string_view real, std::string_view vault) {
    std::string bytes(real);
    bytes.push_back('\0');
    bytes.append(vault);
    return bytes;
}

class Binding : public ::testing::Test {
  protected:
    Path record_path(const Path& vault) const {
        return home_.recovery() / (vaults::kept_name(vault) + ".vault");
    }
    void put_record(const Path& file, std::string_view bytes) const {
        std::filesystem::create_directories(home_.recovery().fs());
        put_file(file, bytes);
    }

    DataHome home_;
};

TEST_F(Binding, BindWritesTheRecordBytesUnderTheVaultPathsKey) {
    const Path vault("/Users/a/Notes");
    EXPECT_EQ(vaults::bound(vault), std::nullopt);
    EXPECT_EQ(vaults::bind(vault, Path("/Volumes/real/Notes")), Path("/Volumes/real/Notes"));
    EXPECT_EQ(file_bytes(home_.recovery() / "97d1ede92d0e688e.vault"),
              record("/Volumes/real/Notes", "/Users/a/Notes"));
    EXPECT_EQ(vaults::bound(vault), Path("/Volumes/real/Notes"));
    // The vault path compares by components.
    EXPECT_EQ(vaults::bound(Path("/Users/a//Notes/")), Path("/Volumes/real/Notes"));
}

TEST_F(Binding, BindNeverReplacesARecord) {
    const Path vault("/v");
    ASSERT_EQ(vaults::bind(vault, Path("/first")), Path("/first"));
    // A second binding of the same path reads back the first one.
    EXPECT_EQ(vaults::bind(vault, Path("/second")), Path("/first"));
    EXPECT_EQ(file_bytes(record_path(vault)), record("/first", "/v"));
}

TEST_F(Binding, BindWritesNothingForARelativeRealPath) {
    EXPECT_EQ(vaults::bind(Path("/v"), Path("rel/folder")), std::nullopt);
    EXPECT_FALSE(exists_entry(record_path(Path("/v"))));
}

TEST_F(Binding, DamagedOrForeignRecordsTakeTheSlotAndStayUntouched) {
    const Path vault("/v");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"relative real path", record("rel/real", "/v")},
        {"no NUL", "/real/v"},
        {"empty vault path", record("/real", "")},
        {"another vault path with the same slot", record("/real", "/w")},
        {"empty file", ""},
        {"one byte too long",
         record("/real", "/v") + std::string(0x20001 - record("/real", "/v").size(), 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_record(record_path(vault), c.bytes);
        EXPECT_EQ(vaults::bound(vault), Path());
        EXPECT_EQ(vaults::bind(vault, Path("/elsewhere")), Path());
        EXPECT_EQ(file_bytes(record_path(vault)), c.bytes);
    }
}

TEST_F(Binding, RecordSizeLimitIsInclusive) {
    Path file = home_.temp().path("r.vault");
    std::string at_limit = record("/real", "/v");
    at_limit.append(0x20000 - at_limit.size(), 'x');
    put_file(file, at_limit);
    auto read = vaults::read_bound(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->real, Path("/real"));
    EXPECT_EQ(read->vault.bytes(), "/v" + std::string(0x20000 - 8, 'x'));
    put_file(file, at_limit + "x");
    EXPECT_EQ(vaults::read_bound(file), std::nullopt);
}

TEST_F(Binding, VaultPathMayHoldFurtherNuls) {
    Path file = home_.temp().path("r.vault");
    put_file(file, record("/real", std::string("/v\0w", 4)));
    auto read = vaults::read_bound(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->vault.bytes(), std::string("/v\0w", 4));
}

TEST_F(Binding, LinksAndFoldersAreNotRecords) {
    const Path vault("/v");
    Path target = home_.temp().path("target");
    put_file(target, record("/real", "/v"));
    std::filesystem::create_directories(home_.recovery().fs());
    ASSERT_EQ(::symlink(target.bytes().c_str(), record_path(vault).bytes().c_str()), 0);
    EXPECT_EQ(vaults::read_bound(record_path(vault)), std::nullopt);
    EXPECT_EQ(vaults::bound(vault), Path());
    EXPECT_EQ(vaults::bind(vault, Path("/real")), Path());
    ::unlink(record_path(vault).bytes().c_str());
    std::filesystem::create_directory(record_path(vault).fs());
    EXPECT_EQ(vaults::bound(vault), Path());
}

TEST_F(Binding, BoundToFindsRecordsUnderTheirOwnNamesOnly) {
    ASSERT_TRUE(vaults::bind(Path("/b/Notes"), Path("/real/Notes")));
    ASSERT_TRUE(vaults::bind(Path("/a/Notes"), Path("/real/Notes")));
    ASSERT_TRUE(vaults::bind(Path("/c/Other"), Path("/real/Other")));
    // A copy under another name and a record of a wrong extension do not count.
    put_record(home_.recovery() / "0000000000000000.vault", record("/real/Notes", "/d/Notes"));
    put_record(home_.recovery() / (vaults::kept_name(Path("/e/Notes")) + ".VAULT"),
               record("/real/Notes", "/e/Notes"));
    put_record(home_.recovery() / "junk.vault", "garbage");
    std::filesystem::create_directories((home_.recovery() / "folder.vault").fs());
    EXPECT_EQ(vaults::bound_to(Path("/real/Notes")), (std::vector<Path>{Path("/a/Notes"), Path("/b/Notes")}));
    EXPECT_EQ(vaults::bound_to(Path("/nowhere")), std::vector<Path>{});
}

// A read of the recovery area's listing that fails is passed over: the records after it still count.
TEST_F(Binding, BoundToPassesOverAListingReadThatFails) {
    ASSERT_EQ(vaults::bind(Path("/a"), Path("/real")), Path("/real"));
    ASSERT_EQ(vaults::bind(Path("/b"), Path("/real")), Path("/real"));
    ASSERT_EQ(vaults::bind(Path("/c"), Path("/elsewhere")), Path("/elsewhere"));
    for (int failures : {0, 1, 3}) {
        SCOPED_TRACE(failures);
        binding_test::FlakyListing::failures() = failures;
        ostrel_core::fs::CallsScope flaky(binding_test::FlakyListing::table());
        EXPECT_EQ(vaults::bound_to(Path("/real")), (std::vector<Path>{Path("/a"), Path("/b")}));
    }
}

}  // namespace binding_test
