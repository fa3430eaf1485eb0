/*
 * Checks that keep_meta carries the mode, user attributes and access control list of its first
 * path over to its second, leaving the contents alone. The copying tests prepare two files in a
 * fresh folder, make the call and read the second file back. Checks that need an attribute the
 * file system refuses are skipped.
 */
#include "ostrel_core/sys/meta.hpp"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "support/temp_folder.hpp"

namespace meta_test {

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
    // Skipping ends the test, so the mode and content checks come first and count everywhere.
    if (!xattrs) GTEST_SKIP() << "no user extended attributes on this file system";
    char buf[64];
    ssize_t n = ::getxattr(dir.path("new.md").bytes().c_str(), "user.quondel.test", buf, sizeof buf);
    // A failed getxattr gives -1, which would become a huge length below.
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), value);
}

// The access control list travels as its extended attribute: owner rw, user 1234 r, group r, mask r.
TEST(KeepMeta, CarriesTheAccessControlList) {
    TempFolder dir;
    put_file(dir.path("old.md"), "old", 0640);
    put_file(dir.path("new.md"), "new", 0644);
    // Low byte first, as the attribute is little-endian: 1234 (0x04D2) ends up as D2 04 00 00.
    auto le16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    auto le32 = [&](std::string& s, unsigned v) {
        le16(s, v & 0xFFFF);
        le16(s, v >> 16);
    };
    std::string acl;
    le32(acl, 2);  // version
    // Tag, permission bits and id, with 0xFFFFFFFF where the tag takes no id.
    const unsigned entries[][3] = {{0x01, 6, 0xFFFFFFFF},
                                   {0x02, 4, 1234},
                                   {0x04, 4, 0xFFFFFFFF},
                                   {0x10, 4, 0xFFFFFFFF},
                                   {0x20, 0, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        le16(acl, e[0]);
        le16(acl, e[1]);
        le32(acl, e[2]);
    }
    const char* name = "system.posix_acl_access";
    if (::setxattr(dir.path("old.md").bytes().c_str(), name, acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no access control lists on this file system";
    }

    ostrel_core::sys::keep_meta(dir.path("old.md"), dir.path("new.md"));

    char buf[128];
    ssize_t n = ::getxattr(dir.path("new.md").bytes().c_str(), name, buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), acl);
    // With a list present, the group bits show its mask: owner 6, mask 4, others 0.
    EXPECT_EQ(mode_of(dir.path("new.md")), 0640u);
}

// Neither call may throw: a missing source leaves the mode alone, and a missing target is not
// created.
TEST(KeepMeta, PassesOverMissingFiles) {
    TempFolder dir;
    put_file(dir.path("new.md"), "new", 0644);
    ostrel_core::sys::keep_meta(dir.path("missing.md"), dir.path("new.md"));
    EXPECT_EQ(mode_of(dir.path("new.md")), 0644u);
    ostrel_core::sys::keep_meta(dir.path("new.md"), dir.path("missing.md"));
    EXPECT_FALSE(exists_entry(dir.path("missing.md")));
}

}  // namespace meta_test
