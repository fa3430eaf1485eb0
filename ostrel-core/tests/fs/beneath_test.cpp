// Opening below a folder without leaving it: links that stay below it are followed (relative ones, absolute
// ones by the folder's real path or by another path to it), anything that leads out gives EXDEV; the same
// with the kernel's openat2 and with the walk by hand of a kernel without it.
#include "ostrel_core/fs/beneath.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "support/temp_folder.hpp"

namespace beneath_test {

namespace fs = ostrel_core::fs;
namespace stdfs = std::filesystem;
using ostrel_core::paths::Path;

// A kernel without openat2 (before Linux 5.6).
fs::Calls without_openat2() {
    fs::Calls c = fs::real_calls();
    // ENOSYS is what Linux answers for a system call it does not know. The other entries stay
    // real, so the walk by hand still works on real folders and links.
    c.openat2 = [](int, const char*, const void*, size_t) {
        errno = ENOSYS;
        return -1;
    };
    return c;
}

// The parameter picks the way of opening: false keeps the real table, true puts in the one whose
// openat2 fails. Both runs use the same tree and must give the same results.
class Beneath : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // `away` is a sibling of `v` and holds a real file. A path that leaves `v` therefore has
        // something to hit, and EXDEV cannot be mistaken for a plain ENOENT.
        const stdfs::path v = top.root() / "v";
        stdfs::create_directories(v / "sub/deep");
        stdfs::create_directories(top.root() / "away");
        ostrel_test::put_file(Path((v / "a.md").native()), "a");
        ostrel_test::put_file(Path((v / "sub/deep/d.md").native()), "d");
        ostrel_test::put_file(Path((top.root() / "away/x.md").native()), "OUT");
        stdfs::create_symlink("a.md", v / "rel.md");
        stdfs::create_symlink("../a.md", v / "sub/up.md");
        stdfs::create_symlink(v / "sub/deep/d.md", v / "abs.md");
        // A second path to `v`. The target of by-alias.md starts with top/alias, not with the real
        // path of `v`, so comparing path text alone would take it for outside although it ends at
        // v/a.md.
        stdfs::create_directory_symlink(v, top.root() / "alias");
        stdfs::create_symlink(top.root() / "alias/a.md", v / "by-alias.md");
        stdfs::create_directory_symlink("sub/deep", v / "inlink");
        stdfs::create_symlink("../away/x.md", v / "out.md");
        stdfs::create_symlink(top.root() / "away/x.md", v / "abs-out.md");
        stdfs::create_directory_symlink(top.root() / "away", v / "outdir");
        // Resolved from v/sub, the first ".." gives `v`, the second the folder above it, so this
        // link leaves. The link sub/up.md climbs just one step and stays inside.
        stdfs::create_symlink("../../away", v / "sub/climb");
        // The two links name each other, so following them finds no end and has to stop with
        // ELOOP.
        stdfs::create_symlink("loop2", v / "loop1");
        stdfs::create_symlink("loop1", v / "loop2");
    }
    // What opening `rel` below the vault gives: the file's bytes or the error's name.
    std::string opened(std::string_view rel, int flags = O_RDONLY) {
        // The folder is opened anew on each call, so the opening too runs with the call table in
        // force at that moment.
        auto below = fs::Beneath::open(Path((top.root() / "v").native()));
        if (!below) return "no folder";
        auto file = below->open_at(Path(rel), flags);
        if (!file) {
            switch (file.error().code()) {
                case EXDEV:
                    return "EXDEV";
                case ELOOP:
                    return "ELOOP";
                case ENOENT:
                    return "ENOENT";
                default:
                    return "errno " + std::to_string(file.error().code());
            }
        }
        auto text = fs::read_text(*file);
        return text ? *text : "unreadable";
    }

    ostrel_test::TempFolder top;
};

TEST_P(Beneath, FollowsLinksOnlyWhileTheyStayBelow) {
    // The optional lets the scope start inside the `if` and still last until the test ends.
    std::optional<fs::CallsScope> old_kernel;
    if (GetParam()) old_kernel.emplace(without_openat2());
    struct Case {
        const char* rel;
        int flags;
        const char* want;
    };
    // "sub/../a.md" climbs but stays below, while "../away/x.md" leaves without a link. With
    // O_NOFOLLOW, rel.md gives ELOOP although its target is inside: the last part of the path may
    // then not be a link.
    const Case cases[] = {
        {"a.md", O_RDONLY, "a"},
        {"sub/deep/d.md", O_RDONLY, "d"},
        {"rel.md", O_RDONLY, "a"},
        {"sub/up.md", O_RDONLY, "a"},
        {"abs.md", O_RDONLY, "d"},
        {"by-alias.md", O_RDONLY, "a"},
        {"inlink/d.md", O_RDONLY, "d"},
        {"sub/../a.md", O_RDONLY, "a"},
        {"out.md", O_RDONLY, "EXDEV"},
        {"abs-out.md", O_RDONLY, "EXDEV"},
        {"outdir/x.md", O_RDONLY, "EXDEV"},
        {"sub/climb/x.md", O_RDONLY, "EXDEV"},
        {"../away/x.md", O_RDONLY, "EXDEV"},
        {"loop1", O_RDONLY, "ELOOP"},
        {"rel.md", O_RDONLY | O_NOFOLLOW, "ELOOP"},
        {"gone.md", O_RDONLY, "ENOENT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(opened(c.rel, c.flags), c.want);
    }
}

TEST_P(Beneath, ReachesWhatTheUserReachesAndTellsWhenItCameFromOutside) {
    std::optional<fs::CallsScope> old_kernel;
    if (GetParam()) old_kernel.emplace(without_openat2());
    auto below = fs::Beneath::open(Path((top.root() / "v").native()));
    ASSERT_TRUE(below);
    // `reach` also follows the links that `open_at` refuses with EXDEV, and reports the crossing
    // in `outside` in place of an error.
    for (const auto& [rel, want] : {std::pair{"rel.md", "a inside"}, std::pair{"out.md", "OUT outside"},
                                    std::pair{"outdir/x.md", "OUT outside"}}) {
        SCOPED_TRACE(rel);
        auto reached = below->reach(Path(rel));
        ASSERT_TRUE(reached);
        // Content and flag are compared as one string. "OUT" is stored only in away/x.md, so "OUT
        // outside" shows that the right file was opened and marked.
        EXPECT_EQ(*fs::read_text(reached->file) + (reached->outside ? " outside" : " inside"), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Beneath, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WalkByHand" : "Openat2";
                         });

}  // namespace beneath_test
