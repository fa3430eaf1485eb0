// The error text of a failed run is what /usr/bin/python3.11 (the same libpython) shows for the same script
// run as a file: traceback, chained exceptions, source lines and carets, a syntax error's caret.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/runner_process.hpp"

namespace runner_display_test {

using runner_support::Launch;
using runner_support::User;

// What python3.11 writes to standard error for `source` saved as tool.py and run from its folder, with the
// folder taken out of the file's name (the runner names the script by its vault path) and without the last
// line end.
std::string python_display(const runner_support::TempFolder& folder, const std::string& source) {
    folder.write("python/tool.py", source);
    const std::string dir = (folder.vault / "python").string();
    const std::string command = "cd '" + dir + "' && /usr/bin/python3.11 -I tool.py 2>&1 >/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, got);
        ::pclose(pipe);
    }
    for (std::size_t at; (at = text.find(dir + "/tool.py")) != std::string::npos;) {
        text.replace(at, dir.size() + 1, "");
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class RunnerDisplay : public testing::TestWithParam<User> {};

TEST_P(RunnerDisplay, DisplayTextsAreThoseOfPython) {
    runner_support::TempFolder folder;
    // The vault's own tool.py holds other text: the lines shown are those of the source that ran.
    folder.write("tool.py", "# not the script\n\n\n\n\n\n\n\n");
    const char* const scripts[] = {
        "def f(x):\n    return x[1] + 2\n\nf([1])\n",
        "try:\n    1 / 0\nexcept ZeroDivisionError as e:\n    raise ValueError('v') from e\n",
        "try:\n    {}['k']\nexcept KeyError:\n    raise RuntimeError('during')\n",
        "import sys\nsys.tracebacklimit = 100\ndef f(n):\n    return f(n + 1)\nf(0)\n",
        "def g(n):\n    return h(n)\ndef h(n):\n    return g(n)\nimport sys\nsys.tracebacklimit = "
        "100\ng(0)\n",
        "def (\n",
        "x = 1\n  y = 2\n",
        "s = 'unterminated\n",
        "raise KeyError('k')\n",
        "raise Exception('\xC3\xA9 \xC3\xBC\\nsecond line')\n",
        "import json\njson.loads('{')\n",
        "class Broken(Exception):\n    def __str__(self):\n        raise ValueError\nraise Broken()\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const std::string expected = python_display(folder, script);
        ASSERT_FALSE(expected.empty());
        const std::string done = runner_support::done_text(runner_support::run_program(
            Launch{GetParam(), "", -1, ""}, runner_support::start_line(script, folder.vault)));
        EXPECT_EQ(done, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Users, RunnerDisplay, testing::Values(User::own, User::nobody),
                         [](const testing::TestParamInfo<User>& info) {
                             return runner_support::user_name(info.param);
                         });

}  // namespace runner_display_test
