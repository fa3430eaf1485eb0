// Histories for the git service's tests written with `git fast-import`, so that every commit has the time,
// parents and files a case needs; many commits cost one git process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/git_fixture.hpp"

namespace ostrel_git_test {

// One commit to write: its message, its committer time (author time `author` when set), its parents by
// mark (none: the commit before it on the branch), and the files it sets ("" as content deletes).
struct Made {
    std::string message;
    long time = 0;
    std::vector<int> parents;
    std::map<std::string, std::string> files;
    long author = 0;
};

// Writes the commits into a new repository "w" as marks 1, 2, … and points main at the last one; the
// vault is the folder "w/v", whose files are not checked out.
inline void import(const GitFixture& f, const std::vector<Made>& commits) {
    std::ostringstream s;
    for (std::size_t i = 0; i < commits.size(); ++i) {
        const Made& c = commits[i];
        s << "commit refs/heads/main\nmark :" << i + 1 << "\n";
        s << "author Ann <ann@example.org> " << (c.author != 0 ? c.author : c.time) << " +0000\n";
        s << "committer Ann <ann@example.org> " << c.time << " +0000\n";
        s << "data " << c.message.size() << "\n" << c.message << "\n";
        if (!c.parents.empty()) {
            s << "from :" << c.parents[0] << "\n";
            for (std::size_t p = 1; p < c.parents.size(); ++p) s << "merge :" << c.parents[p] << "\n";
        } else if (i > 0) {
            s << "from :" << i << "\n";
        }
        for (const auto& [path, content] : c.files) {
            if (content.empty()) {
                s << "D " << path << "\n";
            } else {
                s << "M 100644 inline " << path << "\ndata " << content.size() << "\n" << content << "\n";
            }
        }
        s << "\n";
    }
    f.repo("w", false);
    std::ofstream(f.root() / "stream", std::ios::binary) << s.str();
    // glibc gives freed memory back to the system at once by default: fast-import then spends nearly all
    // of a long history's time growing and shrinking its heap, minutes for 10,000 commits on some machines.
    ASSERT_NE(f.git("w", "fast-import --quiet < ../stream", "GLIBC_TUNABLES=glibc.malloc.top_pad=268435456"),
              "<failed>");
    std::filesystem::create_directories(f.root() / "w/v");
}

// Removes the tree of the commit `rev` from the repository "w" (its objects unpacked first, so that one
// can go); the tree's id.
inline std::string drop_tree(const GitFixture& f, const std::string& rev) {
    namespace fsys = std::filesystem;
    const fsys::path pack_dir = f.root() / "w/.git/objects/pack";
    for (const auto& e : fsys::directory_iterator(pack_dir)) {
        if (e.path().extension() == ".pack") fsys::rename(e.path(), f.root() / "all.pack");
    }
    for (const auto& e : fsys::directory_iterator(pack_dir)) fsys::remove(e.path());
    EXPECT_NE(f.git("w", "unpack-objects -q < ../all.pack"), "<failed>");
    const std::string tree = f.git("w", "rev-parse " + rev + "^{tree}");
    fsys::remove(f.root() / "w/.git/objects" / tree.substr(0, 2) / tree.substr(2));
    return tree;
}

}  // namespace ostrel_git_test
