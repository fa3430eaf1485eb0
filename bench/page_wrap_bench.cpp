// Wrapping a long note into a reading page: the pieces of a generated 100,000-line note (headings,
// paragraphs with wiki and web links, lists, tasks, code) wrapped at width 80 and added to one page.
// Targets: wrapping <= 100 ms; the page's memory <= 10 x the note's bytes. `fold -w 80` and `fmt -w 80`
// over the same text, run from here, give the peer figures.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/read/wrap.hpp"

namespace {
std::atomic<long long> live_bytes{0};
std::atomic<bool> weighing{false};

void weigh(void* p, long long sign) {
    if (p && weighing.load(std::memory_order_relaxed)) {
        live_bytes.fetch_add(sign * static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    }
}
}  // namespace

// GCC sees the standard containers' deallocations inlined into these and takes them for mismatched ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Live heap bytes while `weighing`, to weigh the page by what it holds (usable sizes, so that the
// allocator's rounding counts); the timed runs do not weigh.
void* operator new(std::size_t size) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        weigh(p, 1);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    weigh(p, -1);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    weigh(p, -1);
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace ostrel_tui::read;
using Clock = std::chrono::steady_clock;
using termkit::Span;
using termkit::Style;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A note of `lines` lines: sections of headings, paragraphs of several lines with links, lists with
// nested items and tasks, and fenced code. The same seed gives the same note.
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
            const std::size_t k = pick(40);
            if (k == 0) {
                s += "[[Note " + std::to_string(pick(5000)) + "]]";
            } else if (k == 1) {
                s += "[site](https://example.org/p/" + std::to_string(pick(1000)) + ")";
            } else {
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
            for (std::size_t l = pick(4) + 1; l > 0; --l) line(sentence(8 + pick(10)));
            line("");
        }
        for (std::size_t i = pick(6); i > 0; --i) {
            const std::size_t kind = pick(4);
            line(std::string(kind == 3 ? "  - " : kind == 2 ? "- [ ] " : "- ") + sentence(4 + pick(12)));
        }
        line("");
        if (pick(3) == 0) {
            line("```cpp");
            for (std::size_t i = pick(8) + 1; i > 0; --i) {
                line("    auto x" + std::to_string(i) + " = call(" + std::to_string(pick(100)) + ");  // " +
                     sentence(3));
            }
            line("```");
            line("");
        }
    }
    return note;
}

// One block of the note: its pieces and leads, or a blank row.
struct Block {
    std::size_t line = 0;
    bool blank = false;
    std::vector<Piece> pieces;
    std::vector<Span> first;
    std::vector<Span> continuation;
};

// The note cut into blocks of pieces, with its links made on the page; a plain stand-in for the
// Markdown row builder, enough to give `wrap` the pieces, styles, leads and links a note gives it.
std::vector<Block> blocks_of(std::string_view note, Page& page) {
    const Style bold = Style{}.added(termkit::Modifier::Bold);
    const Style link_style = Style{}.with_fg(termkit::Color::cyan).added(termkit::Modifier::Underlined);
    const Style code = Style{}.with_fg(termkit::Color::yellow);
    const Style dim = Style{}.added(termkit::Modifier::Dim);
    const auto inline_pieces = [&](std::string_view text, Style base, std::vector<Piece>& out) {
        while (!text.empty()) {
            const std::size_t wiki = text.find("[["), web = text.find("](");
            if (wiki == text.npos && web == text.npos) {
                out.push_back(piece(text, base));
                return;
            }
            if (wiki != text.npos && (web == text.npos || wiki < web)) {
                const std::size_t close = text.find("]]", wiki);
                if (wiki) out.push_back(piece(text.substr(0, wiki), base));
                const std::string_view name = text.substr(wiki + 2, close - wiki - 2);
                page.links.emplace_back().target = target::Follow{std::string(name)};
                out.push_back(piece(name, link_style, page.links.size() - 1));
                text.remove_prefix(close + 2);
            } else {
                const std::size_t open = text.rfind('[', web), close = text.find(')', web);
                if (open) out.push_back(piece(text.substr(0, open), base));
                page.links.emplace_back().target =
                    target::Web{std::string(text.substr(web + 2, close - web - 2))};
                out.push_back(
                    piece(text.substr(open + 1, web - open - 1), link_style, page.links.size() - 1));
                text.remove_prefix(close + 1);
            }
        }
    };
    std::vector<Block> blocks;
    bool in_code = false;
    bool in_paragraph = false;
    std::size_t no = 0;
    for (std::size_t start = 0; start < note.size(); ++no) {
        const std::size_t end = note.find('\n', start);
        const std::string_view l = note.substr(start, end - start);
        start = end + 1;
        if (l.starts_with("```")) {
            in_code = !in_code;
            in_paragraph = false;
            continue;
        }
        if (in_code) {
            Block b{no, false, {piece(l, code)}, {Span("│ ", dim)}, {Span("│ ", dim)}};
            blocks.push_back(std::move(b));
            continue;
        }
        if (l.empty()) {
            blocks.push_back({no, true, {}, {}, {}});
            in_paragraph = false;
            continue;
        }
        if (l.starts_with("#")) {
            Block b{no, false, {}, {}, {}};
            inline_pieces(l.substr(l.find(' ') + 1), bold, b.pieces);
            blocks.push_back(std::move(b));
            in_paragraph = false;
        } else if (l.starts_with("- ") || l.starts_with("  - ")) {
            const bool nested = l.starts_with("  ");
            const bool task = l.substr(nested ? 2 : 0).starts_with("- [ ] ");
            Block b{no, false, {}, {Span(nested ? "    ◦ " : "  • ")}, {Span(nested ? "      " : "    ")}};
            if (task) b.first.push_back(Span("☐ ", dim));
            inline_pieces(l.substr((nested ? 4 : 2) + (task ? 4 : 0)), {}, b.pieces);
            blocks.push_back(std::move(b));
            in_paragraph = false;
        } else {
            if (!in_paragraph)
                blocks.push_back({no, false, {}, {}, {}});
            else
                blocks.back().pieces.push_back(piece(" ", {}));  // a soft break
            inline_pieces(l, {}, blocks.back().pieces);
            in_paragraph = true;
        }
    }
    return blocks;
}

void wrap_onto(Page& page, const std::vector<Block>& blocks, std::size_t width) {
    for (const Block& b : blocks) {
        page.line_rows.push_back({b.line, page.rows.size()});
        if (b.blank) {
            page.rows.emplace_back();
        } else {
            page.add(wrap(b.pieces, width, b.first, b.continuation));
        }
    }
}

// The best wall time of a shell command over some runs, in ms; none when it fails.
double peer_ms(const std::string& cmd, int runs) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) return -1;
        best = std::min(best, ms_since(t0));
    }
    return best;
}

void BM_WrapLongNote(benchmark::State& st) {
    const std::string note = make_note(100'000, 7);
    for (auto _ : st) {
        Page page;
        std::vector<Block> blocks = blocks_of(note, page);
        std::size_t pieces = 0;
        for (const Block& b : blocks) pieces += b.pieces.size();

        // One run to warm the scratch space, one weighed, then the timed ones.
        {
            Page warm;
            warm.links = page.links;
            wrap_onto(warm, blocks, 80);
        }
        Page kept;
        kept.links = page.links;
        weighing = true;
        const long long before = live_bytes.load();
        wrap_onto(kept, blocks, 80);
        const long long page_bytes = live_bytes.load() - before;
        weighing = false;
        if (const auto fault = kept.fault()) {
            st.SkipWithError(fault->c_str());
            return;
        }
        const std::size_t rows = kept.rows.size(), texts = kept.texts.size();

        double best = 1e300, best_cpu = 0;
        for (int run = 0; run < 5; ++run) {
            Page p;
            p.links = page.links;
            const double c0 = cpu_ms();
            const auto t0 = Clock::now();
            wrap_onto(p, blocks, 80);
            const double t = ms_since(t0);
            if (t < best) best = t, best_cpu = cpu_ms() - c0;
            benchmark::DoNotOptimize(p.rows);
        }
        // Finding as the find line does on every frame while it is open: a short query, then a word.
        double find_ms[2] = {1e300, 1e300};
        std::size_t found[2] = {0, 0};
        const char* queries[2] = {"gar", "während"};
        for (int q = 0; q < 2; ++q) {
            for (int run = 0; run < 5; ++run) {
                const auto t0 = Clock::now();
                found[q] = kept.find(queries[q]).size();
                find_ms[q] = std::min(find_ms[q], ms_since(t0));
            }
        }
        const double ratio = static_cast<double>(page_bytes) / static_cast<double>(note.size());
        std::printf("note: 100,000 lines, %.1f MB, %zu blocks, %zu pieces, %zu links\n",
                    static_cast<double>(note.size()) / 1e6, blocks.size(), pieces, page.links.size());
        std::printf("  wrap at 80       %8.1f ms  cpu %.1f ms (%zu rows, %zu texts; target 100 ms)\n", best,
                    best_cpu, rows, texts);
        std::printf("  page memory      %8.1f MB  = %.2f x the note's bytes (target 10 x)\n",
                    static_cast<double>(page_bytes) / 1e6, ratio);

        for (int q = 0; q < 2; ++q) {
            std::printf("  find %-11s %8.1f ms  (%zu hits)\n", queries[q], find_ms[q], found[q]);
        }
        const auto file =
            std::filesystem::temp_directory_path() / ("page_wrap_bench_" + std::to_string(getpid()) + ".md");
        std::ofstream(file, std::ios::binary) << note;
        for (const char* peer : {"fold -w 80", "fmt -w 80"}) {
            const double ms = peer_ms(std::string(peer) + " '" + file.string() + "' >/dev/null", 3);
            if (ms < 0) {
                std::printf("  %-16s not available: no comparison\n", peer);
            } else {
                std::printf("  %-16s %8.1f ms  ratio wrap / %s %.2f\n", peer, ms, peer, best / ms);
            }
        }
        for (int q = 0; q < 2; ++q) {
            const std::string grep =
                std::string("grep -i -o '") + queries[q] + "' '" + file.string() + "' >/dev/null";
            const double ms = peer_ms(grep, 3);
            if (ms >= 0)
                std::printf("  grep -i -o %-8s %6.1f ms  ratio find / grep %.2f\n", queries[q], ms,
                            find_ms[q] / ms);
        }
        std::filesystem::remove(file);
        st.counters["wrap_ms"] = best;
        st.counters["memory_x"] = ratio;
    }
}
BENCHMARK(BM_WrapLongNote)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
