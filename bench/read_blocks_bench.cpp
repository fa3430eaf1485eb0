// The reading page of a long note: a generated 100,000-line note (about 6 MB of headings, paragraphs
// with inline styles, wiki and web links, footnotes, lists, tasks, quotes, callouts, code and math)
// drawn from Markdown into rows at width 80. Target: <= 150 ms. The peer figure is `batcat` showing the
// same file at width 80 with colours and character wrapping, run from here; the ratio is peer / page,
// so above 1 means the page is faster. Both are given as wall and CPU time (best of their runs): on a
// busy machine the wall time also counts waiting for a core. The process starts again with the
// allocator's large-page settings, as quondel-tui does (`sys::restart_with_large_pages`; GLIBC_TUNABLES
// with glibc.malloc.hugetlb=0 runs without them).
//
// With arguments, every .md file below the given folders is drawn at widths 40, 80 and 200 and its page
// checked instead (`--show FILE` prints that file's page at width 80). `--digest FOLDER...` prints a hash
// of each such page (rows, run styles, links, line rows, searchable texts) and of the generated note's,
// one line each, so that two builds can be shown to draw the same pages.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "ostrel_core/md/doc/doc.hpp"
#include "ostrel_core/md/span.hpp"
#include "ostrel_core/sys/large_pages.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "support/timing.hpp"

namespace {

using namespace ostrel_tui::read;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string make_note(std::size_t lines, unsigned seed) {
    static constexpr std::string_view words[] = {
        "the",     "garden", "notes", "of",   "a",      "project", "with",  "reading", "about", "time",
        "während", "Größe",  "plan",  "and",  "review", "daily",   "links", "between", "ideas", "schön",
        "日本語",  "kanban", "café",  "tags", "weekly", "summary", "draft", "open",    "queue", "later",
    };
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const auto sentence = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i) s += ' ';
            switch (pick(60)) {
                case 0:
                    s += "[[Note " + std::to_string(pick(5000)) + "]]";
                    break;
                case 1:
                    s += "[site](https://example.org/p/" + std::to_string(pick(1000)) + ")";
                    break;
                case 2:
                    s += "**" + std::string(words[pick(std::size(words))]) + "**";
                    break;
                case 3:
                    s += "`code`";
                    break;
                case 4:
                    s += "#tag" + std::to_string(pick(50));
                    break;
                case 5:
                    s += "[^" + std::to_string(pick(9) + 1) + "]";
                    break;
                default:
                    s += words[pick(std::size(words))];
            }
        }
        return s;
    };
    std::string note;
    std::size_t n = 0;
    const auto line = [&](const std::string& l) {
        note += l;
        note += '\n';
        ++n;
    };
    while (n < lines) {
        line((pick(4) == 0 ? "# " : "## ") + sentence(3 + pick(4)));
        line("");
        for (std::size_t p = pick(3) + 1; p > 0; --p) {
            for (std::size_t l = pick(4) + 1; l > 0; --l) line(sentence(12 + pick(12)));
            line("");
        }
        for (std::size_t i = pick(6); i > 0; --i) {
            const std::size_t kind = pick(4);
            line(std::string(kind == 3 ? "\t- " : kind == 2 ? "- [ ] " : "- ") + sentence(4 + pick(12)));
        }
        line("");
        switch (pick(6)) {
            case 0:
                line("```cpp");
                for (std::size_t i = pick(8) + 1; i > 0; --i)
                    line("    auto x = call(" + std::to_string(i) + ");");
                line("```");
                break;
            case 1:
                line("> " + sentence(12));
                break;
            case 2:
                line("> [!tip] " + sentence(3));
                line("> " + sentence(10));
                break;
            case 3:
                line("$$\\alpha + \\beta \\le \\gamma$$");
                break;
            default:
                break;
        }
        line("");
    }
    return note;
}

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(at, end - at);
        if (l.ends_with('\r')) l.remove_suffix(1);
        lines.push_back(l);
        at = end + 1;
    }
    return lines;
}

Page draw(std::string_view text, std::size_t width) {
    const std::vector<std::string_view> lines = split(text);
    Builder b(width, true);
    b.blocks(text, lines, 0, lines, false);
    return std::move(b).take();
}

// FNV-1a over everything a page holds that a reader or a find can see.
struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(std::string_view s) {
        number(s.size());
        for (const char c : s) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    }
    void number(std::uint64_t n) {
        for (int i = 0; i < 8; ++i, n >>= 8) {
            h ^= n & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void colour(const std::optional<termkit::Color>& c) {
        number(c ? 1 : 0);
        if (c)
            number(static_cast<std::uint64_t>(c->kind) | std::uint64_t{c->r} << 8 |
                   std::uint64_t{c->g} << 16 | std::uint64_t{c->b} << 24);
    }
};

std::uint64_t page_digest(const Page& page) {
    Digest d;
    for (std::size_t r = 0; r < page.rows.size(); ++r) {
        d.bytes(page.rows.text(r));
        for (const Run& run : page.rows.runs(r)) {
            d.number(run.start);
            d.number(run.len);
            d.colour(run.style.fg);
            d.colour(run.style.bg);
            d.colour(run.style.underline_color);
            d.number(run.style.add.bits | static_cast<std::uint64_t>(run.style.sub.bits) << 16);
        }
    }
    for (const Link& link : page.links) {
        d.number(link.row);
        d.number(link.target.index());
        for (const Spot& s : link.spots) {
            d.number(s.row);
            d.number(s.start);
            d.number(s.end);
        }
        std::visit(
            [&](const auto& t) {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, target::Follow>) d.bytes(t.link);
                if constexpr (std::is_same_v<T, target::Web>) d.bytes(t.url);
                if constexpr (std::is_same_v<T, target::Task>) d.number(t.line);
                if constexpr (std::is_same_v<T, target::File>) d.bytes(t.path.bytes());
                if constexpr (std::is_same_v<T, target::Heading>) {
                    d.bytes(t.note);
                    d.bytes(t.heading);
                }
                if constexpr (std::is_same_v<T, target::Property>) d.bytes(t.key);
            },
            link.target);
    }
    for (const LineRow& lr : page.line_rows) {
        d.number(lr.line);
        d.number(lr.row);
    }
    for (const Text& t : page.texts) {
        d.bytes(t.text);
        for (const Seg& s : t.segs) {
            d.number(s.start);
            d.number(s.len);
            d.number(s.row);
            d.number(s.col);
        }
    }
    return d.h;
}

int try_folders(int argc, char** argv) {
    if (std::string_view(argv[1]) == "--show" && argc > 2) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        for (const auto& row : draw(ss.str(), 80).rows) std::printf("%s\n", row_text(row).c_str());
        return 0;
    }
    const bool digest = std::string_view(argv[1]) == "--digest";
    if (digest)
        std::printf("generated note at 80: %016llx\n",
                    static_cast<unsigned long long>(page_digest(draw(make_note(100'000, 34), 80))));
    std::size_t files = 0;
    std::size_t faults = 0;
    for (int i = digest ? 2 : 1; i < argc; ++i) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(argv[i])) {
            if (!e.is_regular_file() || e.path().extension() != ".md") continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            ++files;
            for (const std::size_t width : {40, 80, 200}) {
                const Page page = draw(ss.str(), width);
                if (digest) {
                    std::printf("%s at %zu: %016llx\n", e.path().c_str(), width,
                                static_cast<unsigned long long>(page_digest(page)));
                }
                if (const auto fault = page.fault()) {
                    ++faults;
                    std::printf("%s at %zu: %s\n", e.path().c_str(), width, fault->c_str());
                }
            }
        }
    }
    std::printf("%zu notes at widths 40, 80, 200: %zu faults\n", files, faults);
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    ostrel_core::sys::restart_with_large_pages(argv);
    if (argc > 1) return try_folders(argc, argv);
    const std::string note = make_note(100'000, 34);
    if (std::getenv("READ_BLOCKS_PARTS")) {
        const std::vector<std::string_view> lines = split(note);
        auto t0 = Clock::now();
        const auto blocks = ostrel_core::md::doc::parse(lines, 0);
        std::printf("  parse %.1f ms (%zu blocks)\n", ms_since(t0), blocks.size());
        t0 = Clock::now();
        std::size_t n = 0;
        for (const auto l : lines) n += ostrel_core::md::spans(l).size();
        std::printf("  spans %.1f ms (%zu)\n", ms_since(t0), n);
    }
    double best = 1e9, best_cpu = 1e9;
    std::size_t rows = 0;
    double first = 0;
    long first_faults = 0;
    for (int run = 0; run < 5; ++run) {
        const double c0 = bench_timing::cpu_ms();
        const long f0 = bench_timing::minor_faults();
        const auto t0 = Clock::now();
        const Page page = draw(note, 80);
        const double ms = ms_since(t0);
        if (run == 0) {
            first = ms;
            first_faults = bench_timing::minor_faults() - f0;
        }
        best = std::min(best, ms);
        best_cpu = std::min(best_cpu, bench_timing::cpu_ms() - c0);
        rows = page.rows.size();
    }
    std::printf(
        "reading page of a %.1f MB note, 100,000 lines, width 80: %.1f ms, CPU %.1f ms (%zu rows; target <= "
        "150 ms)\n",
        static_cast<double>(note.size()) / 1e6, best, best_cpu, rows);
    // The best of five is a build into memory the process had used before; the first filled its memory
    // new, as a program's first build of a page does (bench_page_cache times that one).
    std::printf("  the first of the five, into new memory: %.1f ms, %ld page faults\n", first, first_faults);

    const auto file =
        std::filesystem::temp_directory_path() / ("read_blocks_bench_" + std::to_string(getpid()) + ".md");
    std::ofstream(file, std::ios::binary) << note;
    const std::string cmd =
        "batcat --paging=never --color=always --style=plain --wrap=character --terminal-width=80 " +
        file.string() + " > /dev/null 2>&1";
    double peer = 1e9, peer_cpu = 1e9;
    bool ran = true;
    for (int run = 0; run < 3 && ran; ++run) {
        const double c0 = bench_timing::cpu_ms();
        const auto t0 = Clock::now();
        ran = std::system(cmd.c_str()) == 0;
        peer = std::min(peer, ms_since(t0));
        peer_cpu = std::min(peer_cpu, bench_timing::cpu_ms() - c0);
    }
    std::filesystem::remove(file);
    if (ran) {
        std::printf("  batcat, same file:  %.1f ms, CPU %.1f ms  ratio batcat / page %.2f (CPU %.2f)\n", peer,
                    peer_cpu, peer / best, peer_cpu / best_cpu);
    } else {
        std::printf("  batcat did not run (package bat); no peer figure\n");
    }
    return 0;
}
