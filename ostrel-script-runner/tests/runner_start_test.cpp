// The program's first line: a run starts only from a `start` line; anything else is refused before any
// sandbox or interpreter exists.
#include <gtest/gtest.h>

#include <string>

#include "support/runner_process.hpp"

namespace runner_start_test {

using runner_support::Launch;
using runner_support::Ran;
using runner_support::run_program;
using runner_support::User;

class RunnerStart : public testing::TestWithParam<User> {};

TEST_P(RunnerStart, OnlyAStartLineStartsARun) {
    const std::string refusal =
        "quondel-script runs a script for Quondel, which starts it; it is not run by hand.\n";
    runner_support::TempFolder folder;
    struct Case {
        std::string input;
        int exit_code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"", 1, "", ""},
        {"{\"return\":1}\n", 1, "", refusal},
        {"not json\n", 1, "", refusal},
        {"{\"start\":{\"path\":\"a.py\"}}\n", 1, "", refusal},
        {runner_support::start_line("pass", folder.vault), 0, "{\"done\":{\"error\":null}}\n", ""},
        // The last line counts without its line end, and a "\r" before "\n" is dropped.
        {runner_support::start_line("pass", folder.vault)
             .substr(0, runner_support::start_line("pass", folder.vault).size() - 1),
         0, "{\"done\":{\"error\":null}}\n", ""},
        {runner_support::start_line("x = 1 +", folder.vault), 0,
         "{\"done\":{\"error\":\"  File \\\"tool.py\\\", line 1\\n    x = 1 +\\n           ^\\nSyntaxError: "
         "invalid "
         "syntax\"}}\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Ran ran = run_program(Launch{GetParam(), "", -1, ""}, c.input);
        EXPECT_EQ(ran.exit_code, c.exit_code);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, c.err);
    }
}

INSTANTIATE_TEST_SUITE_P(Users, RunnerStart, testing::Values(User::own, User::nobody),
                         [](const testing::TestParamInfo<User>& info) {
                             return runner_support::user_name(info.param);
                         });

}  // namespace runner_start_test
