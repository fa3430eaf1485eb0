// PDF export speed: `export_::pdf_of` of 100 generated notes (about 1 MB of Markdown, some 450 pages; target
// 20 ms) beside enscript piped into ps2pdf on the same text (target ratio >= 20). Every PDF written here is
// checked with `qpdf --check` when qpdf is installed.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/export/pdf.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

namespace ex = ostrel_core::export_;
using bench_timing::best_ms;
using bench_timing::have;

// Takes the number after the first "/Count " in the PDF bytes, so "/Count 450 " gives 450, and 0
// when the key is absent. The key is 7 characters long, and std::stoul stops at the first
// non-digit, so the 12-character window may run past the number.
std::size_t page_count(const std::string& pdf) {
    const std::size_t at = pdf.find("/Count ");
    return at == std::string::npos ? 0 : std::stoul(pdf.substr(at + 7, 12));
}

}  // namespace

int main() {
    support::VaultOptions options;
    // 100 notes of 10 * 1024 bytes ask for 1,024,000 bytes, the 1 MB that the 20 ms target refers
    // to.
    options.notes = 100;
    options.note_bytes = 10 * 1024;
    options.folders = 10;
    options.other_files = 0;
    std::vector<std::pair<std::string, std::string>> notes;
    std::string all;
    for (auto& f : support::make_files(options)) {
        if (!f.path.ends_with(".md")) continue;
        // The text must be appended before the move below empties f.text. The added newline keeps
        // the last line of one note from running into the first line of the next.
        all += f.text;
        all += '\n';
        notes.emplace_back(std::filesystem::path(f.path).stem().string(), std::move(f.text));
    }

    std::string pdf;
    // Each run overwrites pdf, so the page count, the size and the file checked later all come
    // from the last run.
    const double ours = best_ms(10, [&] { pdf = ex::pdf_of(notes); });
    std::printf("pdf export: %zu notes, %.2f MB of Markdown\n", notes.size(),
                static_cast<double>(all.size()) / 1e6);
    std::printf("  pdf_of                   %8.2f ms  (cpu %.2f ms; target 20 ms; %zu pages, %.2f MB)\n",
                ours, bench_timing::last_cpu, page_count(pdf), static_cast<double>(pdf.size()) / 1e6);

    const auto dir = std::filesystem::temp_directory_path() / ("pdf_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ours_pdf = (dir / "notes.pdf").string();
    // The unnamed streams are destroyed at the end of their statements, which flushes and closes
    // the files before another process opens them.
    std::ofstream(ours_pdf, std::ios::binary) << pdf;
    std::ofstream(dir / "notes.md", std::ios::binary) << all;
    // A small document of the edge cases too: no notes at all.
    std::ofstream(dir / "empty.pdf", std::ios::binary) << ex::pdf_of({});

    // Counts rejected PDFs only. A missing tool or a failed peer leaves it at 0 and so does not
    // change the exit status.
    int failed = 0;
    if (have("qpdf")) {
        for (const char* name : {"notes.pdf", "empty.pdf"}) {
            const std::string cmd = "qpdf --check '" + (dir / name).string() + "' >/dev/null 2>&1";
            const bool ok = std::system(cmd.c_str()) == 0;
            std::printf("  qpdf --check %-10s  %s\n", name, ok ? "passed" : "FAILED");
            failed += ok ? 0 : 1;
        }
    } else {
        std::printf("  qpdf not installed: the files are not checked\n");
    }

    if (have("enscript") && have("ps2pdf")) {
        const std::string cmd = "enscript -q -p - '" + (dir / "notes.md").string() + "' | ps2pdf - '" +
                                (dir / "peer.pdf").string() + "' 2>/dev/null";
        bool ok = true;
        // The command stands before "&& ok" so that it still runs after an earlier failure, and
        // one failed run keeps ok false.
        const double peer = best_ms(3, [&] { ok = std::system(cmd.c_str()) == 0 && ok; });
        if (ok) {
            std::printf("  enscript | ps2pdf        %8.1f ms  ratio %.1f (target >= 20)\n", peer,
                        peer / ours);
        } else {
            std::printf("  enscript | ps2pdf failed\n");
        }
    } else {
        std::printf("  enscript or ps2pdf not installed: no peer figure\n");
    }
    std::filesystem::remove_all(dir);
    return failed == 0 ? 0 : 1;
}
