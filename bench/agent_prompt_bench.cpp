// The agent's system prompt on a vault of 10,000 notes with 20 skill notes: the skills are found by their
// paths and only their front matter is read. Targets: `turn::preamble` at most 1 ms and `skills::all` at
// most 200 us; beside python3 doing the same list (paths split and matched, the 20 front matters read line
// by line, sorted, the index joined) over the same paths, timed inside python3.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel_agent/skills/skills.hpp"
#include "ostrel_agent/turn/preamble.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "support/synth_vault.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the fastest of `runs` timings in microseconds, so a run slowed by other work on the
// machine doesn't count. With `runs` at 0 nothing is measured and the 1e300 start value comes
// back.
template <class F>
double best_us(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    ostrel_core::app::Core core;
    std::string listing;
    // Puts a note in the vault and its path in `listing`, so both sides search the same paths. The
    // python program splits that text at whitespace, so a path must contain none.
    auto add = [&](const std::string& path, const std::string& text) {
        auto n =
            ostrel_core::note::Note::with_eol(ostrel_core::paths::Path(path), text, ostrel_core::md::Eol::Lf);
        n.name = std::string(ostrel_core::paths::Path(path).stem());
        core.vault.notes.push_back(std::move(n));
        listing += path + "\n";
    };
    for (const auto& note : support::make_notes(10000, 42)) add(note.path, note.text);
    for (int i = 0; i < 20; ++i) {
        // Names run from skill-19 down to skill-0, so the skills don't enter the vault already
        // sorted.
        const std::string name = "skill-" + std::to_string(19 - i);
        add("skills/" + name + "/SKILL.md", "---\nname: " + name + "\ndescription: What skill " + name +
                                                " is for, in one line.\n---\n\n# " + name +
                                                "\n\nThe text.\n");
    }
    add("AGENTS.md", "Write short notes.\n");

    // Adding up the result sizes keeps the measured calls from being optimised away, and the sum
    // decides the exit status.
    std::size_t bytes = 0;
    const double prompt = best_us(50, [&] { bytes += ostrel_agent::turn::preamble(core).size(); });
    const double list = best_us(50, [&] { bytes += ostrel_agent::skills::all(core.vault).size(); });
    std::printf("10,021 notes, 20 skill notes\n");
    std::printf("  turn::preamble   %9.1f us  (target 1000 us)\n", prompt);
    std::printf("  skills::all      %9.1f us  (target 200 us)\n", list);

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("quondel-prompt-bench-" + std::to_string(::getpid()));
    // The stream is a temporary, closed at the end of this statement, so the whole list is on disk
    // before python3 opens it.
    std::ofstream(file, std::ios::binary) << listing;
    if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
        // The program sits in single quotes for the shell, so it can't contain one itself and
        // writes it as \x27. Paths are read once before the timing; front matters are built in
        // memory. For "skills/skill-7/SKILL.md" the split gives three parts, and skill-7 becomes
        // the name.
        const std::string cmd =
            "python3 -c 'import sys,time\n"
            "paths=open(sys.argv[1]).read().split()\n"
            "fm=lambda n: \"---\\nname: \"+n+\"\\ndescription: What skill \"+n+\" is "
            "for.\\n---\\n\\nText.\\n\"\n"
            "b=1e9\n"
            "for _ in range(50):\n"
            "  a=time.perf_counter(); out=[]\n"
            "  for p in paths:\n"
            "    q=p.split(\"/\")\n"
            "    if len(q)==3 and q[0].lower()==\"skills\" and q[2].lower()==\"skill.md\":\n"
            "      t=fm(q[1]); m=t[4:t.index(\"\\n---\",3)]; d={}\n"
            "      for l in m.split(\"\\n\"):\n"
            "        k,s,v=l.partition(\":\")\n"
            "        if s and k not in d: d[k]=v.strip().strip(\"\\\"\\x27\")\n"
            "      out.append((d.get(\"name\",q[1]),d.get(\"description\",\"\")))\n"
            "  out.sort(); \"\".join(\"- `skill:%s`: %s\\n\"%x for x in out)\n"
            "  b=min(b,time.perf_counter()-a)\n"
            "print(b*1e6)' '" +
            file.string() + "'";
        FILE* p = ::popen(cmd.c_str(), "r");
        double py = 0;
        // A python3 that fails prints no number, so fscanf doesn't return 1; py > 0 also guards
        // the division.
        if (p != nullptr && std::fscanf(p, "%lf", &py) == 1 && py > 0) {
            std::printf("  python3, same list %7.1f us  ratio skills::all / python3 %.2f\n", py, list / py);
        } else {
            std::printf("  python3 gave no figure\n");
        }
        // pclose waits for python3 to exit, so the list is removed only afterwards.
        if (p != nullptr) ::pclose(p);
    } else {
        std::printf("  python3 not installed: no comparison\n");
    }
    std::filesystem::remove(file);
    // Exit status 0 means some output was produced; a missed target is only visible in the printed
    // figures.
    return bytes == 0;
}
