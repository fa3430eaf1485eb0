// Heavy single script calls, served on the main thread as a script makes them: notes() on a vault of
// 50,000 notes, glob('*a*a*a*a*a*b') over its 100,000 paths (notes and other files), and search() of a
// word over 10,000 notes of about 4 KB. Beside rg --files listing the same folder, python3's fnmatch over
// the same paths (timed inside Python), and rg -i -n of the same word in the same folder. Targets: notes()
// 50 ms, glob 100 ms, search no slower than rg. Then 1,000 append() calls to one note, each saved with an
// fsync, beside a python3 loop appending and fsyncing the same lines to a file (target: at most 1.5 times
// python3) and a loop of the least any save that survives a crash does (the whole text written to a new
// file and flushed, renamed over the note, the folder flushed), and 100 set_property() calls (target
// 300 ms) beside a python3 loop making the same 100 edits of a copy of the note, each saved as that least
// crash-safe save does, and that save's own loop of 100. The saves' flushes decide these figures: on a
// disk other programs keep busy, the loops beside them show what a flush costs at that moment. python3 is
// Debian's, not a wrapper that PATH may put first. `bench_script_calls edits` runs only the appends and
// set_property() calls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "ostrel_script/api/serve.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

namespace api = ostrel_script::api;
using nlohmann::json;
using ostrel_core::paths::Path;

bool open_vault(ostrel_core::app::Core& core, const std::filesystem::path& dir, support::NoDocs& docs) {
    const Path root(dir.string());
    if (!core.vault.open_in(root, ostrel_core::note::canonical_or_self(root), {}, docs).value) {
        std::fprintf(stderr, "opening %s failed\n", dir.c_str());
        return false;
    }
    core.vault.watch.reset();
    return true;
}

json served(api::Lent& lent, std::string name, json args) {
    ostrel_script::run::Call call{std::move(name), args.get<json::array_t>(), {}};
    auto got = api::serve(lent, call);
    if (!got) {
        std::fprintf(stderr, "%s: %s\n", got.error().kind.c_str(), got.error().message.c_str());
        std::exit(1);
    }
    return std::move(*got);
}

constexpr const char* kPython = "/usr/bin/python3";

// The milliseconds `count` saves of a growing text take when each is made as the least crash-safe save
// does it: the text into a new file, fsync, renamed over the target, fsync of the folder.
double replace_loop_ms(const std::filesystem::path& dir, int count) {
    const std::string target = (dir / "replaced.md").string();
    const std::string staged = (dir / ".replaced.md.new").string();
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string text = "# Log\n";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + "\n";
        const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(staged.c_str(), target.c_str()) != 0 ||
            ::fsync(folder) != 0) {
            std::perror("replace loop");
            std::exit(1);
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(folder);
    return ms;
}

// The figure in milliseconds a python3 script (given the folder as its argument) writes to peer.txt there;
// none when it fails.
std::optional<double> python_ms(const std::filesystem::path& dir, const std::string& script) {
    std::ofstream(dir / "peer.py") << script;
    const std::string cmd =
        std::string(kPython) + " '" + (dir / "peer.py").string() + "' '" + dir.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    double peer = 0;
    std::ifstream(dir / "peer.txt") >> peer;
    return peer;
}

double peer_ms(const std::string& cmd) {
    (void)!std::system(cmd.c_str());
    return bench_timing::best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
}

}  // namespace

int main(int argc, char** argv) {
    using bench_timing::best_ms;
    const bool edits_only = argc > 1 && std::string_view(argv[1]) == "edits";
    const auto tmp =
        std::filesystem::temp_directory_path() / ("quondel-calls-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(tmp);
    const bool have_rg = bench_timing::have("rg");
    const bool have_python = ::access(kPython, X_OK) == 0;

    support::NoDocs docs;
    ostrel_core::effects::Effects effects;
    if (!edits_only) {
        support::VaultOptions big;
        big.notes = 50000;
        big.note_bytes = 256;
        big.other_files = 50000;
        support::make_vault(tmp / "big", big);
        ostrel_core::app::Core core;
        if (!open_vault(core, tmp / "big", docs)) return 1;
        api::Lent lent{core, docs, effects};
        std::size_t n = 0;
        const double notes = best_ms(5, [&] { n = served(lent, "notes", json::array()).size(); });
        std::printf("notes() of %zu notes                  %8.2f ms  (target 50 ms)\n", n, notes);
        std::size_t hits = 0;
        const double glob = best_ms(5, [&] { hits = served(lent, "glob", {"*a*a*a*a*a*b"}).size(); });
        std::printf("glob('*a*a*a*a*a*b') over %zu paths %8.2f ms  (target 100 ms; %zu match)\n",
                    core.vault.notes.size() + core.vault.files.size(), glob, hits);
        if (have_rg) {
            const double rg = peer_ms("rg --files '" + (tmp / "big").string() + "' >/dev/null");
            std::printf("  rg --files of the folder             %8.2f ms  ratio notes() / rg %.2f\n", rg,
                        notes / rg);
        }
        if (have_python) {
            {
                std::ofstream out(tmp / "paths.txt", std::ios::binary);
                for (const auto& note : core.vault.notes)
                    out << ostrel_core::paths::rel_str(note.path) << '\n';
                for (const Path& p : core.vault.files) out << ostrel_core::paths::rel_str(p) << '\n';
            }
            const std::string script =
                "import fnmatch, sys, time\n"
                "d = sys.argv[1]\n"
                "paths = open(d + '/paths.txt', encoding='utf-8').read().splitlines()\n"
                "best = 1e9\n"
                "for _ in range(3):\n"
                "    s = time.perf_counter()\n"
                "    found = sorted(p for p in paths if fnmatch.fnmatchcase(p.lower(), '*a*a*a*a*a*b'))\n"
                "    best = min(best, time.perf_counter() - s)\n"
                "open(d + '/peer.txt', 'w').write('%f' % (best * 1e3))\n";
            if (auto peer = python_ms(tmp, script)) {
                std::printf("  python3 fnmatch of the same paths   %8.2f ms  ratio python3 / ours %.2f\n",
                            *peer, *peer / glob);
            }
        }
    }
    if (!edits_only) {
        support::make_vault(tmp / "search", 10000, 42);
        ostrel_core::app::Core core;
        if (!open_vault(core, tmp / "search", docs)) return 1;
        api::Lent lent{core, docs, effects};
        const std::string word = "garden";
        std::size_t hits = 0;
        const double search = best_ms(3, [&] {
            ++core.vault.change_count;  // no cached search
            hits = served(lent, "search", {word}).size();
        });
        std::printf("search('%s') over %zu notes        %8.2f ms  (%zu lines)\n", word.c_str(),
                    core.vault.notes.size(), search, hits);
        if (have_rg) {
            const double rg =
                peer_ms("rg -i -n '" + word + "' '" + (tmp / "search").string() + "' >/dev/null");
            std::printf(
                "  rg -i -n of the same word           %8.2f ms  ratio search / rg %.2f (target <= 1)\n", rg,
                search / rg);
        } else {
            std::printf("  rg not installed: no comparison\n");
        }
    }
    {
        std::filesystem::create_directories(tmp / "edits");
        std::ofstream(tmp / "edits" / "log.md") << "# Log\n";
        std::ofstream(tmp / "edits" / "props.md") << "---\ncount: 0\n---\nbody\n";
        ostrel_core::app::Core core;
        if (!open_vault(core, tmp / "edits", docs)) return 1;
        api::Lent lent{core, docs, effects};
        constexpr int kAppends = 1000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kAppends; ++i)
            served(lent, "append", {"log.md", "line " + std::to_string(i) + "\n"});
        const double appends =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        effects.clear();
        std::printf("%d append() calls, each saved            %8.2f ms\n", kAppends, appends);
        if (have_python) {
            const std::string script =
                "import os, sys, time\n"
                "d = sys.argv[1]\n"
                "s = time.perf_counter()\n"
                "for i in range(1000):\n"
                "    with open(d + '/peer.md', 'a') as f:\n"
                "        f.write('line %d\\n' % i)\n"
                "        f.flush()\n"
                "        os.fsync(f.fileno())\n"
                "open(d + '/peer.txt', 'w').write('%f' % ((time.perf_counter() - s) * 1e3))\n";
            if (auto peer = python_ms(tmp, script)) {
                std::printf(
                    "  python3 append+fsync loop             %8.2f ms  ratio ours / python3 %.2f "
                    "(target <= 1.5)\n",
                    *peer, appends / *peer);
            }
        }
        const double replaced = replace_loop_ms(tmp, kAppends);
        std::printf("  new file, fsync, rename, fsync folder  %8.2f ms  ratio ours / it %.2f\n", replaced,
                    appends / replaced);
        const auto props_start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) served(lent, "set_property", {"props.md", "count", i});
        const double props =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - props_start).count();
        effects.clear();
        std::printf("100 set_property() calls                %8.2f ms  (target 300 ms)\n", props);
        if (have_python) {
            std::ofstream(tmp / "peer-props.md") << "---\ncount: 0\n---\nbody\n";
            const std::string script =
                "import os, re, sys, time\n"
                "d = sys.argv[1]\n"
                "f = d + '/peer-props.md'\n"
                "fd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)\n"
                "s = time.perf_counter()\n"
                "for i in range(100):\n"
                "    text = open(f, encoding='utf-8').read()\n"
                "    text = re.sub(r'(?m)^count: .*$', 'count: %d' % i, text, count=1)\n"
                "    with open(f + '.new', 'w', encoding='utf-8') as o:\n"
                "        o.write(text)\n"
                "        o.flush()\n"
                "        os.fsync(o.fileno())\n"
                "    os.replace(f + '.new', f)\n"
                "    os.fsync(fd)\n"
                "open(d + '/peer.txt', 'w').write('%f' % ((time.perf_counter() - s) * 1e3))\n";
            if (auto peer = python_ms(tmp, script)) {
                std::printf(
                    "  python3 edit, new file, fsync, replace, fsync folder %8.2f ms  ratio ours / python3 "
                    "%.2f\n",
                    *peer, props / *peer);
            }
        }
        const double floor = replace_loop_ms(tmp, 100);
        std::printf("  100 of: new file, fsync, rename, fsync folder %8.2f ms  ratio ours / it %.2f\n", floor,
                    props / floor);
    }
    std::filesystem::remove_all(tmp);
    return 0;
}
