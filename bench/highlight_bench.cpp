// Python highlighting of a 5,000-line script: the marks of the 50 lines an editor shows, read anew (target
// <= 2 ms) and from the cache of the script's revision (target <= 0.1 ms), and the whole text's spans
// beside python3's own tokenizer (tokenize.generate_tokens) over the same text, timed inside Python so that
// its start is not counted (target: at least 10x faster).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel_script/highlight/highlight.hpp"
#include "support/timing.hpp"

namespace {

namespace hl = ostrel_script::highlight;

// A script as scripts are written: a module docstring, imports, classes with decorated methods, loops,
// f-strings, comments, numbers of several forms.
std::string make_script(int lines) {
    std::string out =
        "\"\"\"Tidy the vault's daily notes.\n\nRun from the script tab.\n\"\"\"\nimport re\nimport "
        "vault\n\n";
    int n = 0;
    // The header brings 7 newlines and each round adds 17, so for 5,000 the loop makes 294
    // classes, Entry0 to Entry293, and stops at 7 + 294 * 17 = 5,005. Only whole classes are
    // added, so the text can run past `lines` but does not end in the middle of a method. The
    // count starts from the top each round, which costs no measured time because the script is
    // built before the first timing.
    while (std::count(out.begin(), out.end(), '\n') < lines) {
        const std::string i = std::to_string(n++);
        out += "\n@dataclass(frozen=True)\nclass Entry" + i + "(Base):\n";
        out +=
            "    \"\"\"One entry of the list.\"\"\"\n    limit: int = 0x1F + 1_000 * 2.5e-3  # upper "
            "bound\n\n";
        out += "    @property\n    def title(self) -> str:\n";
        out += "        for line in vault.read(self.path).splitlines():\n";
        out += "            if line.startswith('# ') and not line.endswith(\"\\\\\"):\n";
        out += "                return f\"{line[2:]!r:>{self.limit}} ({len(line)} chars)\"\n";
        out += "        match self.kind:\n            case [first, *rest] if rest:\n                pass\n";
        out += "            case _:\n                return None  # nothing\n";
        out += "        return r'^\\d+' + b'bytes'.decode() + str(3j)\n";
    }
    return out;
}

}  // namespace

int main() {
    using bench_timing::best_ms;
    using bench_timing::last_cpu;
    const std::string text = make_script(5000);
    // The 1 counts the empty line after the last newline: 5,005 newlines print as 5,006 lines.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::printf("script: %zu lines, %.1f KB\n", lines, static_cast<double>(text.size()) / 1e3);

    // Each call adds its result's size here, so the work has a visible use and the check after the
    // timings can tell whether anything was highlighted at all.
    std::size_t got = 0;
    const double window = best_ms(20, [&] { got += hl::marks(text, 2500, 2550).size(); });
    std::printf("  marks of 50 lines, read anew      %8.3f ms  cpu %.3f ms (target 2 ms)\n", window,
                last_cpu);
    hl::Cache cache;
    got += cache.marks(1, text, 0, 50).size();
    const double cached = best_ms(200, [&] { got += cache.marks(1, text, 2500, 2550).size(); });
    std::printf("  marks of 50 lines, cached         %8.4f ms  cpu %.4f ms (target 0.1 ms)\n", cached,
                last_cpu);
    const double whole = best_ms(20, [&] { got += hl::spans(text).size(); });
    std::printf("  spans of the whole text           %8.3f ms  cpu %.3f ms\n", whole, last_cpu);
    // A total of zero means that no call returned a mark or a span, so the times above describe no
    // work. This is the one failing exit: a missed target or a missing python3 still ends with 0.
    if (got == 0) return 1;

    if (!bench_timing::have("python3")) {
        std::printf("  python3 not installed: no comparison\n");
        return 0;
    }
    // The process id keeps two runs at the same time out of each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-highlight-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The unnamed stream closes at the end of the statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(dir / "script.py", std::ios::binary) << text;
    // The peer reads the script before its clock starts, makes a new StringIO for each of five
    // runs because tokenizing uses it up, and drains the lazy generator with list(). It writes the
    // best run in milliseconds, the unit of `whole`.
    std::ofstream(dir / "peer.py") << "import io, sys, time, tokenize\n"
                                      "t = open(sys.argv[1], encoding='utf-8').read()\n"
                                      "best = 1e9\n"
                                      "for _ in range(5):\n"
                                      "    s = time.perf_counter()\n"
                                      "    list(tokenize.generate_tokens(io.StringIO(t).readline))\n"
                                      "    best = min(best, time.perf_counter() - s)\n"
                                      "open(sys.argv[2], 'w').write('%f' % (best * 1e3))\n";
    const std::string cmd = "python3 '" + (dir / "peer.py").string() + "' '" + (dir / "script.py").string() +
                            "' '" + (dir / "peer.txt").string() + "' 2>/dev/null";
    // An uncaught Python error gives a nonzero status, and its message is discarded, so the peer
    // file is read only after a clean exit. With 30 ms for Python and 2 ms for ours, the ratio
    // prints as 15.0x.
    if (std::system(cmd.c_str()) == 0) {
        double peer = 0;
        std::ifstream(dir / "peer.txt") >> peer;
        std::printf(
            "  python3 tokenize of the whole text %7.3f ms  ratio python3 / ours %.1fx (target >= 10x)\n",
            peer, peer / whole);
    } else {
        std::printf("  python3 gave no figures\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
