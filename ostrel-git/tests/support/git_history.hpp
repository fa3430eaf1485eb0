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
    ASSERT_NE(f.git("w", "fast-import --quiet < ../stream"), "<failed>");
    std::filesystem::create_directories(f.root() / "w/v");
}

}  // namespace ostrel_git_test
