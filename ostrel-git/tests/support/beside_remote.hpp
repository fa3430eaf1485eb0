// Runs this test program again beside the tests' https remote (`script`: with-remote.sh, lighttpd with
// git http-backend, basic auth and a certificate authority of its own), with only the tests `filter`
// names, and expects them to have run and passed there: none failed, none skipped.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostrel_git_test {

inline void run_beside_remote(const std::filesystem::path& script, const std::string& filter) {
    char out_tmpl[] = "/tmp/quondel-remote-out-XXXXXX";
    const int out_fd = ::mkstemp(out_tmpl);
    ASSERT_GE(out_fd, 0);
    ::close(out_fd);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd =
        "'" + script.string() + "' '" + exe + "' --gtest_filter='" + filter + "' >'" + out_tmpl + "' 2>&1";
    const int raw = std::system(cmd.c_str());
    std::stringstream text;
    text << std::ifstream(out_tmpl).rdbuf();
    std::filesystem::remove(out_tmpl);
    const std::string output = text.str();
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[  FAILED  ]"), std::string::npos) << output;
}

}  // namespace ostrel_git_test
