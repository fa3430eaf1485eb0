// quondel-script started over pipes as the app starts it, as this test's own user or as nobody, and what it
// wrote; temporary vaults that both users can read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace runner_support {

// Who runs the program: the test's own user (root here and in CI) or nobody (65534), dropped to in the
// child before the program starts. A test run that is not root runs both as itself.
enum class User { own, nobody };
std::string user_name(User user);

// A started program: its pid and the app's ends of its three pipes.
struct Started {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
};

struct Launch {
    User user = User::own;
    std::string faults;       // QUONDEL_SCRIPT_FAULTS, when not empty
    int inherited_fd = -1;    // a descriptor left open across the start (as an app's lock file could be)
    std::string environment;  // one more NAME=value of the environment (as the app's own could hold)
    // On one CPU under round-robin real-time scheduling: a thread the program starts waits for its turn
    // until the thread before it waits or has used its time slice, as on a machine too busy to start it
    // soon. A test run that may not schedule so ends at once with exit code 125.
    bool threads_start_late = false;
};

Started start_program(const Launch& launch);

// What the program wrote and how it ended.
struct Ran {
    int exit_code = -1;  // -1 when a signal ended it
    int signal = 0;      // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// Writes `input`, closes the input and reads everything until the program ends (killed after 60 s).
Ran finish(Started started, std::string_view input);
Ran run_program(const Launch& launch, std::string_view input);

// The limits of a run: 50 MB and 10 s unless a test says otherwise.
struct Limits {
    std::uint64_t memory = 50'000'000;
    std::uint64_t seconds = 10;
};

// A `start` line (with its line end) for the script `source` on `vault`.
std::string start_line(std::string_view source, const std::string& vault, std::string_view path = "tool.py",
                       Limits limits = {});

// Whether this kernel runs 32-bit calls made with int 0x80 (else they fault): a child that tries shows.
bool kernel_runs_i386();

// The error text of the one `done` line the program wrote: the text, "null", or a description of what
// came instead.
std::string done_text(const Ran& ran);

// The last line of a display text: the exception's type and message.
std::string closing_line(const std::string& text);

// A temporary folder /tmp/quondel-runner-XXXXXX (0755, so nobody reaches it) with a vault folder in it,
// removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes a file of the vault (0644), making its folders (0755).
    void write(const std::filesystem::path& rel, std::string_view bytes) const;
    std::string read(const std::filesystem::path& rel) const;

    std::filesystem::path dir;
    std::filesystem::path vault;
};

}  // namespace runner_support
