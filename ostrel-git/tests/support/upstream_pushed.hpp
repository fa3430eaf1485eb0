// The repository of the cut-off update tests: the vault's repository "w" following a remote "r.git", and a
// clone "c" of it that pushed a change "w" fetched; made once per suite and copied by each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/git_fixture.hpp"

namespace ostrel_git_test {

// The vault's repository "w" (main with a.md and d.md, following origin/main) and a clone "c" of its remote
// that pushed a change of a.md, two new files in a new folder and the removal of d.md; "w" fetched it.
inline void upstream_pushed(const GitFixture& f) {
    f.repo("w");
    f.identity("w");
    f.write("w/d.md", "to go\n");
    f.commit("w", "d");
    f.bare_remote("w", "r.git");
    f.git("", "clone -q r.git c");
    f.git("c", "remote set-url origin ../r.git");
    f.write("c/a.md", "theirs\n");
    f.write("c/media/theirs1.bin", std::string(200'000, 'x'));
    f.write("c/media/theirs2.bin", std::string(300'000, 'y'));
    std::filesystem::remove(f.root() / "c/d.md");
    f.commit("c", "upstream");
    f.git("c", "push -q origin main");
    f.git("w", "fetch -q origin");
}

// The set-up of `upstream_pushed`, made once for the suite.
class CutOffUpdate : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        base_ = std::make_unique<GitFixture>();
        upstream_pushed(*base_);
    }
    static void TearDownTestSuite() { base_.reset(); }
    static const GitFixture& base() { return *base_; }

  private:
    static inline std::unique_ptr<GitFixture> base_;
};

}  // namespace ostrel_git_test
