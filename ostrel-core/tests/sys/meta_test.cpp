#include "ostrel_core/sys/meta.hpp"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "support/temp_folder.hpp"

namespace {

using namespace ostrel_test;

TEST(KeepMeta, CarriesPermissionBitsAndExtendedAttributes) {
    TempFolder dir;
    put_file(dir.path("old.md"), "old", 0600);
    put_file(dir.path("new.md"), "new", 0644);
    const std::string value = "kept value";
    bool xattrs = ::setxattr(dir.path("old.md").bytes().c_str(), "user.quondel.test", value.data(),
                             value.size(), 0) == 0;

    ostrel_core::sys::keep_meta(dir.path("old.md"), dir.path("new.md"));

    EXPECT_EQ(mode_of(dir.path("new.md")), 0600u) << "a private note stays private";
    EXPECT_EQ(file_bytes(dir.path("new.md")), "new");
    if (!xattrs) GTEST_SKIP() << "no user extended attributes on this file system";
    char buf[64];
    ssize_t n = ::getxattr(dir.path("new.md").bytes().c_str(), "user.quondel.test", buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), value);
}

TEST(KeepMeta, PassesOverMissingFiles) {
    TempFolder dir;
    put_file(dir.path("new.md"), "new", 0644);
    ostrel_core::sys::keep_meta(dir.path("missing.md"), dir.path("new.md"));
    EXPECT_EQ(mode_of(dir.path("new.md")), 0644u);
    ostrel_core::sys::keep_meta(dir.path("new.md"), dir.path("missing.md"));
    EXPECT_FALSE(exists_entry(dir.path("missing.md")));
}

}  // namespace
