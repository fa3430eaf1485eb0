// A note of 200 MB (or the size given in MB): opening the vault that holds it, and saving an edit of it
// (the stage, the check against the disk, the snapshot, the note read again), each timed with the memory
// it takes beyond what the process held before (its peak resident size less the size before). Printed
// beside the peer figure of the same run: `cp` of the file and `sync` of the copy, the disk's speed.
// Targets: the save at most 3 times the note's size beyond what was held, and at most 2 s for 200 MB;
// the vault open at most 3 s. Also printed: readying the note for typing and the first key (what an
// editor's opening adds), a second save, and closing the vault (what quitting costs).
// The process starts again with the allocator's large-page settings, as quondel-tui does at its start
// (`sys::restart_with_large_pages`); "--small-pages" runs without them.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/sys/large_pages.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using ostrel_core::paths::Path;

double s_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU seconds of the process so far, all threads, user and system: on a loaded machine the wall time
// also counts waiting for a core.
double cpu_s() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double status_mb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string want = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.starts_with(want)) return std::strtod(line.c_str() + want.size(), nullptr) / 1024.0;
    }
    return 0;
}

// Starts a measure of the peak: the peak resident size is set back to the size now.
double peak_from_here() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return status_mb("VmRSS");
}

// A note of `bytes` bytes made of the lines a long note holds: headings, paragraphs with links and tags,
// list items, tasks.
std::string big_note(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 200);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
            case 0:
                text += "## Section " + n + "\n\n";
                break;
            case 1:
                text += "A paragraph that links to [[note " + n + "]] and carries #tag" +
                        std::to_string(i % 97) +
                        ", with some words after it to fill the line as prose does.\n\n";
                break;
            case 2:
                text += "- an item of a list, " + n + "\n- [ ] a task to do " + n + "\n";
                break;
            case 3:
                text +=
                    "Plain text of a longer kind, so that the lines are of the lengths notes have in them, " +
                    n + ".\n";
                break;
            default:
                text += "\n";
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 200;
    bool small_pages = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--small-pages") {
            small_pages = true;
        } else {
            mb = std::strtoul(argv[i], nullptr, 10);
        }
    }
    if (small_pages) {
        // The user's choice of small pages, which the restart respects.
        if (!std::getenv("GLIBC_TUNABLES")) ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1);
    } else {
        ostrel_core::sys::restart_with_large_pages(argv);
    }
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("heap: GLIBC_TUNABLES=%s\n", tunables ? tunables : "");
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-big-note-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "vault");
    std::filesystem::create_directories(base / "data");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    const std::string note_path = (base / "vault" / "big.md").string();
    {
        const std::string text = big_note(mb << 20);
        if (!ostrel_core::fs::write_new(Path(note_path), text)) return 1;
    }
    const double size_mb = static_cast<double>(std::filesystem::file_size(note_path)) / (1 << 20);

    // The peer: a copy of the file written to the disk.
    const std::string copy = (base / "copy.md").string();
    auto t0 = Clock::now();
    const std::string cp = "cp '" + note_path + "' '" + copy + "' && sync '" + copy + "'";
    if (std::system(cp.c_str()) != 0) return 1;
    const double peer = s_since(t0);
    std::filesystem::remove(copy);

    double before = peak_from_here();
    t0 = Clock::now();
    double c0 = cpu_s();
    auto vault = std::make_unique<ostrel_core::vault::Vault>();
    support::NoDocs docs;
    const Path root(base.string() + "/vault");
    if (!vault->open_in(root, root, {}, docs).value) return 1;
    const double open_s = s_since(t0);
    const double open_cpu = cpu_s() - c0;
    const double open_mb = status_mb("VmHWM") - before;

    // An editor opens on the note and types at its top.
    const Path note("big.md");
    if (vault->note(note) == nullptr) return 1;
    before = peak_from_here();
    t0 = Clock::now();
    c0 = cpu_s();
    vault->ready_edit(note);
    vault->change_text(note, 0, 0, "An edit at the top.\n");
    const double ready_s = s_since(t0);
    const double ready_cpu = cpu_s() - c0;
    const double ready_mb = status_mb("VmHWM") - before;

    before = peak_from_here();
    t0 = Clock::now();
    c0 = cpu_s();
    ostrel_core::vault::Effects out;
    const bool saved = vault->save_into(note, docs, out);
    const double save_s = s_since(t0);
    const double save_cpu = cpu_s() - c0;
    const double save_mb = status_mb("VmHWM") - before;

    // Another key and its save: the texts kept from the first save are at hand.
    vault->change_text(note, 0, 0, "A second edit.\n");
    before = peak_from_here();
    t0 = Clock::now();
    c0 = cpu_s();
    const bool again = vault->save_into(note, docs, out);
    const double again_s = s_since(t0);
    const double again_cpu = cpu_s() - c0;
    const double again_mb = status_mb("VmHWM") - before;

    t0 = Clock::now();
    vault.reset();
    const double close_s = s_since(t0);

    auto row = [&](const char* what, bool ok, double s, double cpu, double more_mb) {
        std::printf("  %-36s %7.2f s  (%.1fx the peer)  cpu %6.2f s  +%.0f MB (%.1fx the note)%s\n", what, s,
                    s / peer, cpu, more_mb, more_mb / size_mb, ok ? "" : "  FAILED");
    };
    std::printf("a note of %.0f MB\n", size_mb);
    std::printf("  %-36s %7.2f s\n", "peer: cp and sync of the file", peer);
    row("vault open", true, open_s, open_cpu, open_mb);
    row("ready for typing, the first key", true, ready_s, ready_cpu, ready_mb);
    row("save of an edit", saved, save_s, save_cpu, save_mb);
    row("save of a second edit", again, again_s, again_cpu, again_mb);
    std::printf("  %-36s %7.2f s  (%.1fx the peer)\n", "vault closed", close_s, close_s / peer);
    std::filesystem::remove_all(base);
    return saved && again ? 0 : 1;
}
