// Word conversion speed on a generated 200-page document (document.xml about 8 MB, 50 pictures, about
// 20 MB in all): `docx::open` with its pictures (target 100 ms) and without them (the same document with
// no media stored; target 50 ms), beside `pandoc -f docx -t gfm` on the same file (target ratio >= 20);
// and the XML pull reader over the document part (target 400 MB/s) beside `xmllint --stream --noout`.
// A peer that is not installed is reported as missing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_content/docx/docx.hpp"
#include "ostrel_content/xml/reader.hpp"
#include "support/docx_sample.hpp"
#include "support/timing.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace docx = ostrel_content::docx;
namespace xml = ostrel_content::xml;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The best of `n` runs of the conversion, each given its own copy of the bytes.
double best_open(const std::vector<std::uint8_t>& bytes, int n, docx::Converted& out) {
    double best = 1e18;
    for (int i = 0; i < n; ++i) {
        auto copy = bytes;
        const auto t0 = Clock::now();
        auto r = docx::open(std::move(copy));
        best = std::min(best, ms_since(t0));
        if (!r) {
            std::printf("conversion failed\n");
            std::exit(1);
        }
        out = std::move(*r);
    }
    return best;
}

using bench_timing::have;

double best_system(const std::string& cmd, int n) {
    double best = 1e18;
    for (int i = 0; i < n; ++i) {
        const auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) return -1;
        best = std::min(best, ms_since(t0));
    }
    return best;
}

void write_file(const std::filesystem::path& p, const void* data, std::size_t size) {
    std::ofstream(p, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

int main() {
    const support::DocxSample d = support::sample_docx();
    const auto with = support::docx_package(d, true);
    const auto without = support::docx_package(d, false);
    std::printf("docx: %d pages, document.xml %.1f MB, %d pictures, package %.1f MB\n", support::kDocxPages,
                static_cast<double>(d.document.size()) / 1e6, support::kDocxPictures,
                static_cast<double>(with.size()) / 1e6);

    docx::Converted out;
    const double open_with = best_open(with, 5, out);
    std::printf(
        "  docx::open with pictures     %8.1f ms  (target 100 ms; %zu pictures, %zu bytes of Markdown)\n",
        open_with, out.pictures.size(), out.markdown.size());
    const double open_without = best_open(without, 5, out);
    std::printf("  docx::open without pictures  %8.1f ms  (target 50 ms)\n", open_without);

    const auto dir = std::filesystem::temp_directory_path() / ("docx_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    write_file(dir / "doc.docx", with.data(), with.size());
    write_file(dir / "document.xml", d.document.data(), d.document.size());

    if (have("pandoc")) {
        const double pandoc =
            best_system("pandoc -f docx -t gfm '" + (dir / "doc.docx").string() + "' -o /dev/null", 1);
        if (pandoc < 0) {
            std::printf("  pandoc -f docx -t gfm        failed\n");
        } else {
            std::printf(
                "  pandoc -f docx -t gfm        %8.1f ms  ratio pandoc / docx::open %.1f (target >= 20)\n",
                pandoc, pandoc / open_with);
        }
    } else {
        std::printf("  pandoc -f docx -t gfm        missing\n");
    }

    // The reader alone over the document part.
    double best = 1e18;
    std::size_t events = 0;
    for (int i = 0; i < 10; ++i) {
        const auto t0 = Clock::now();
        xml::Reader r(d.document);
        events = 0;
        for (;;) {
            auto ev = r.next();
            if (!ev || ev->type == xml::Event::Eof) break;
            benchmark::DoNotOptimize(ev->name.data());
            ++events;
        }
        best = std::min(best, ms_since(t0));
    }
    const double mb = static_cast<double>(d.document.size()) / 1e6;
    const double ours = mb / (best / 1000);
    std::printf("  xml::Reader                  %8.1f ms  %7.0f MB/s (target 400 MB/s; %zu events)\n", best,
                ours, events);
    if (have("xmllint")) {
        const double lint =
            best_system("xmllint --stream --noout '" + (dir / "document.xml").string() + "'", 3);
        if (lint < 0) {
            std::printf("  xmllint --stream --noout     failed\n");
        } else {
            const double theirs = mb / (lint / 1000);
            std::printf("  xmllint --stream --noout     %8.1f ms  %7.0f MB/s  ratio %.1f\n", lint, theirs,
                        ours / theirs);
        }
    } else {
        std::printf("  xmllint --stream --noout     missing\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
