// What the agent's consent costs on every pump and every tool call: `Allowed::at` with the file loaded reads
// nothing (system calls counted through the file layer's table); `Allowed::follow` on an unchanged 100 KB
// agent-allowed.json at most 50 us, beside python3 reading the file and comparing its bytes in-process;
// `plan_edit` of a 1 MB note with 1,000 places at most 5 ms, beside python3's str.count and str.replace of
// the same text, timed inside python3.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ostrel_agent/allow/allowed.hpp"
#include "ostrel_agent/plan/edit.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/timing.hpp"

namespace {

namespace allow = ostrel_agent::allow;
using ostrel_core::paths::Path;

std::uint64_t counted = 0;
ostrel_core::fs::Calls counting_calls() {
    ostrel_core::fs::Calls c = ostrel_core::fs::real_calls();
    c.open = [](const char* p, int f, mode_t m) {
        ++counted;
        return ostrel_core::fs::real_calls().open(p, f, m);
    };
    c.read = [](int fd, void* b, size_t n) {
        ++counted;
        return ostrel_core::fs::real_calls().read(fd, b, n);
    };
    c.stat = [](const char* p, struct stat* st) {
        ++counted;
        return ostrel_core::fs::real_calls().stat(p, st);
    };
    return c;
}

// Python's figure in ms, or a negative number when it gave none.
double python_ms(const std::string& script, const std::string& file) {
    if (!bench_timing::have("python3")) return -1;
    const std::string cmd = "python3 -c '" + script + "' '" + file + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    double ms = -1;
    if (p == nullptr || std::fscanf(p, "%lf", &ms) != 1) ms = -1;
    if (p != nullptr) ::pclose(p);
    return ms;
}

void compare(const char* what, double ours_ms, double peer_ms, double target_ms) {
    std::printf("  %-34s %9.4f ms  (target %.3f ms)", what, ours_ms, target_ms);
    if (peer_ms > 0) {
        std::printf("  python3 %9.4f ms  ratio %.2f\n", peer_ms, ours_ms / peer_ms);
    } else {
        std::printf("  python3 gave no figure\n");
    }
}

}  // namespace

int main() {
    // Page faults are slow on this machine (tens of microseconds each): freed memory stays in the heap, so
    // the best run shows the work, as in a program that has run for a while. The first plan, on fresh
    // memory, is printed too.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("quondel-consent-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "Quondel");
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ostrel_core::fs::set_durable(false);
    int failed = 0;

    // A file of about 100 KB: 1,500 vaults with a few kinds each.
    allow::Map map;
    for (int i = 0; map.size() < 1500; ++i) {
        map["/home/someone/Vaults/Vault number " + std::to_string(i)] = {allow::Change::Edit,
                                                                         allow::Change::PythonNotes};
    }
    const std::string bytes = allow::written(map);
    const std::filesystem::path file = home / "Quondel" / "agent-allowed.json";
    std::ofstream(file, std::ios::binary) << bytes;
    std::printf("agent-allowed.json: %zu bytes\n", bytes.size());

    allow::Allowed allowed;
    const Path vault("/home/someone/Vaults/Vault number 7");
    allowed.at(vault);
    {
        const ostrel_core::fs::CallsScope scope(counting_calls());
        for (int i = 0; i < 10'000; ++i) allowed.at(vault);
    }
    std::printf("  Allowed::at loaded, 10,000 calls:  %llu file-system calls (target 0)\n",
                static_cast<unsigned long long>(counted));
    failed |= counted != 0;

    const double follow = bench_timing::best_ms(200, [&] { allowed.follow(vault); });
    const double py_follow = python_ms(
        "import sys,time\n"
        "f=sys.argv[1]; last=open(f,\"rb\").read(); best=1e9\n"
        "for _ in range(200):\n"
        "  a=time.perf_counter(); same=(open(f,\"rb\").read()==last); best=min(best,time.perf_counter()-a)\n"
        "print(best*1e3)",
        file.string());
    compare("follow, unchanged file", follow, py_follow, 0.050);
    failed |= allowed.parses != 1;

    // A note of 1 MB holding 1,000 places of the text replaced.
    std::string text;
    while (text.size() < (1u << 20)) {
        text += "A line of an ordinary note, long enough to be a paragraph of its own, and then some more.\n";
        if (text.size() % 1000 < 100 && text.size() / 1000 < 1000) text += "old words\n";
    }
    std::size_t places = 0;
    for (std::size_t at = text.find("old words"); at != std::string::npos;
         at = text.find("old words", at + 9)) {
        ++places;
    }
    ostrel_core::vault::Vault v;
    v.notes.push_back(ostrel_core::note::Note::with_eol(Path("Big.md"), text, ostrel_core::md::Eol::Lf));
    support::NoDocs docs;
    const nlohmann::json args = {
        {"path", "Big.md"}, {"old", "old words"}, {"new", "new words"}, {"all", true}};
    std::size_t made = 0;
    const double first = bench_timing::best_ms(1, [&] {
        auto edit = ostrel_agent::tools::plan_edit(v, docs, args);
        made += edit ? edit->count : 0;
    });
    const double plan = bench_timing::best_ms(20, [&] {
        auto edit = ostrel_agent::tools::plan_edit(v, docs, args);
        made += edit ? edit->count : 0;
    });
    const std::filesystem::path note = home / "Big.md";
    std::ofstream(note, std::ios::binary) << text;
    const double py_plan = python_ms(
        "import sys,time\n"
        "t=open(sys.argv[1]).read(); best=1e9\n"
        "for _ in range(20):\n"
        "  a=time.perf_counter(); n=t.count(\"old words\"); r=t.replace(\"old words\",\"new words\"); "
        "best=min(best,time.perf_counter()-a)\n"
        "print(best*1e3)",
        note.string());
    std::printf("note: %zu bytes, %zu places\n", text.size(), places);
    compare("plan_edit, every place replaced", plan, py_plan, 5.0);
    std::printf("  plan_edit, first run (fresh memory) %9.4f ms\n", first);
    failed |= made != 21 * places;

    std::filesystem::remove_all(home);
    return failed;
}
