// The script host with the real runner, quondel-script, when the build made it: Python scripts whose output,
// calls, questions and consent go through the host as the fake runner's do, and whose own writes to the
// vault's folder fail inside the sandbox and change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/hosted.hpp"

namespace real_runner_test {

#ifdef QUONDEL_SCRIPT_RUNNER

using ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_script::run::State;

struct RealHosted : ostrel_script::testing::Hosted {
    explicit RealHosted(Files files = {{"a.md", "a"}, {"data.csv", "1,2\n"}}) : Hosted(files) {
        host().runner = [] { return std::optional(Path(QUONDEL_SCRIPT_RUNNER)); };
    }
    // Skips the test where this system cannot make the runner's sandbox (the runner fails closed).
    bool sandboxed(std::string_view path) {
        return of(path).text().find("no sandbox could be made on this system") == std::string_view::npos;
    }
};

TEST(ScriptHostReal, ScriptsRunAndCallTheVault) {
    struct Case {
        const char* name;
        const char* source;
        std::string output;  // what the tab shows once the run has ended
        bool finished;
    };
    const Case cases[] = {
        {"print", "print('hi')\n", "hi\n", true},
        {"a call", "import vault\nprint(vault.exists('a.md'), vault.exists('z.md'))\n", "True False\n", true},
        {"an unknown call",
         "import vault\ntry:\n    vault.nothing()\nexcept AttributeError as e:\n    print(e)\n",
         "module 'vault' has no attribute 'nothing'\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealHosted h;
        h.start("s.py", c.source);
        ASSERT_TRUE(h.settles("s.py"));
        if (!h.sandboxed("s.py")) GTEST_SKIP() << "no sandbox on this system: " << h.of("s.py").text();
        EXPECT_EQ(h.of("s.py").state().is<State::Finished>(), c.finished) << h.of("s.py").status();
        EXPECT_EQ(h.of("s.py").text(), c.output);
    }
}

TEST(ScriptHostReal, WritesToTheVaultFolderFailAndChangeNothing) {
    RealHosted h;
    h.start("s.py", "open('/vault/a.md', 'w').write('gone')\n");
    ASSERT_TRUE(h.settles("s.py"));
    if (!h.sandboxed("s.py")) GTEST_SKIP() << "no sandbox on this system";
    const std::string text(h.of("s.py").text());
    EXPECT_TRUE(h.of("s.py").state().is<State::Failed>()) << h.of("s.py").status();
    EXPECT_TRUE(text.find("PermissionError") != std::string::npos ||
                text.find("OSError") != std::string::npos)
        << text;
    EXPECT_EQ(h.disk("a.md"), "a");
}

TEST(ScriptHostReal, QuestionsAndConsentWaitForTheUser) {
    RealHosted h;
    h.start("s.py",
            "import vault\nprint('hello', vault.ask('Name?', default='n'))\nvault.write('data.csv', 'x')\n");
    ASSERT_TRUE(h.settles("s.py"));
    if (!h.sandboxed("s.py")) GTEST_SKIP() << "no sandbox on this system";
    ASSERT_TRUE(h.of("s.py").state().is<State::Asking>()) << h.of("s.py").status();
    h.command(Command::AnswerScript{Path("s.py"), "Ann"});
    ASSERT_TRUE(h.settles("s.py"));
    ASSERT_TRUE(h.of("s.py").state().is<State::Consent>()) << h.of("s.py").status();
    EXPECT_EQ(h.of("s.py").text(), "hello Ann\n");
    h.command(Command::AllowScript{Path("s.py"), false});
    EXPECT_TRUE(h.of("s.py").state().is<State::Stopped>());
    EXPECT_EQ(h.disk("data.csv"), "1,2\n");
}

#if defined(__x86_64__)
// A call through another ABI, as native code inside the runner could make it (the runner's test build makes
// it for the fault "abi:x32"): the whole runner ends at once, and the run tells that the runner ended, not
// that the script ran out of time.
TEST(ScriptHostReal, CallThroughAnotherAbiEndsTheRunAtOnce) {
    RealHosted h;
    ::setenv("QUONDEL_SCRIPT_FAULTS", "abi:x32", 1);
    const auto began = std::chrono::steady_clock::now();
    h.start("s.py", "print('never')\n");
    const bool settled = h.settles("s.py");
    ::unsetenv("QUONDEL_SCRIPT_FAULTS");
    ASSERT_TRUE(settled);
    if (!h.sandboxed("s.py")) GTEST_SKIP() << "no sandbox on this system";
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    EXPECT_EQ(h.of("s.py").status(), "The script runner ended unexpectedly.");
    EXPECT_EQ(h.of("s.py").text(), "");
}
#endif

// A memory fault of the runner (the interpreter's collector crashed by a script) is told as the runner's
// crash every time, also while other threads keep the cores busy: the runner's end status comes a moment
// after its output ends, and the run waits for it.
TEST(ScriptHostReal, AMemoryFaultIsToldAsTheRunnersCrashEveryTime) {
    const char* crasher =
        "import weakref\nclass A(object):\n    pass\ndef callback(x):\n    del lst[:]\nkeepalive = []\n"
        "for i in range(100):\n    lst = [str(i)]\n    a = A()\n    a.cycle = a\n"
        "    keepalive.append(weakref.ref(a, callback))\n    del a\n    while lst:\n"
        "        keepalive.append(lst[:])\n";
    std::atomic<bool> busy = true;
    std::vector<std::thread> burners;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        burners.emplace_back([&] {
            while (busy.load(std::memory_order_relaxed)) {
            }
        });
    std::string told;
    for (int run = 0; run < 20; ++run) {
        RealHosted h;
        h.start("s.py", crasher);
        // The burners and a loaded machine can hold a run up well past the usual wait.
        if (!h.tick_until([&] { return !h.of("s.py").state().is<State::Running>(); },
                          std::chrono::seconds(60))) {
            told += "run " + std::to_string(run) + ": did not end\n";
            continue;
        }
        if (!h.sandboxed("s.py")) break;
        const std::string status = h.of("s.py").status();
        if (status.find("The script runner crashed (memory fault, signal ") != 0)
            told += "run " + std::to_string(run) + ": " + status + "\n";
    }
    busy = false;
    for (std::thread& t : burners) t.join();
    EXPECT_EQ(told, "");
}

#ifdef QUONDEL_SKILL_TEXTS
// The Python examples of the agent's built-in skills run as written: the model copies them.
TEST(ScriptHostReal, TheBuiltInSkillsExamplesRunAsWritten) {
    std::vector<std::pair<std::string, std::string>> examples;  // file, code
    for (const auto& entry : std::filesystem::directory_iterator(QUONDEL_SKILL_TEXTS)) {
        if (entry.path().extension() != ".md") continue;
        std::ifstream in(entry.path());
        std::string line, code;
        bool inside = false;
        while (std::getline(in, line)) {
            if (!inside && line == "```python") {
                inside = true;
                code.clear();
            } else if (inside && line == "```") {
                inside = false;
                examples.emplace_back(entry.path().filename().string(), code);
            } else if (inside) {
                code += line + "\n";
            }
        }
    }
    ASSERT_GE(examples.size(), 2u);
    for (const auto& [file, code] : examples) {
        SCOPED_TRACE(file);
        RealHosted h({{"Projects/Book.md", "# Book\n\n- [ ] write it\n"}});
        h.start("s.py", code);
        ASSERT_TRUE(h.settles("s.py"));
        if (!h.sandboxed("s.py")) GTEST_SKIP() << "no sandbox on this system";
        for (int asked = 0; asked < 10 && h.of("s.py").state().is<State::Consent>(); ++asked) {
            h.command(Command::AllowScript{Path("s.py"), true});
            ASSERT_TRUE(h.settles("s.py"));
        }
        EXPECT_TRUE(h.of("s.py").state().is<State::Finished>()) << h.of("s.py").status() << "\n"
                                                                << h.of("s.py").text();
    }
}
#endif

#endif

}  // namespace real_runner_test
