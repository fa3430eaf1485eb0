// Front matter reading and UI-text lookup: `parse` of a typical note head (one with a nested entry the
// parser must read, one of plain entries only), the quick way against the full way in the same run, and
// `tr`, which runs for many texts on every frame and must allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/props/read.hpp"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

const std::string note =
    "---\n"
    "title: \"A note about things\"\n"
    "aliases: [Things, 'Other things']\n"
    "tags:\n"
    "  - project/alpha\n"
    "  - reading\n"
    "created: 2024-05-01T10:30\n"
    "done: false\n"
    "rating: 4.5\n"
    "# a comment\n"
    "author:\n"
    "  name: X\n"
    "---\n"
    "# Heading\n\nBody text with a [[link]].\n";

const std::string plain_note =
    "---\n"
    "title: Note 4711\n"
    "tags: [project, area/work]\n"
    "aliases:\n"
    "  - Alias 4711\n"
    "  - garden river\n"
    "created: 2019-04-13\n"
    "rating: 3.5\n"
    "done: true\n"
    "related: \"[[Note 12]]\"\n"
    "---\n"
    "# Heading\n\nBody text with a [[link]].\n";

// Argument 0: the note with a nested entry, 1: plain entries only; then 0 the quick way, 1 the full way.
void BM_parse(benchmark::State& state) {
    const std::string& text = state.range(0) == 0 ? note : plain_note;
    const auto way = state.range(1) == 0 ? ostrel_core::props::Way::Quick : ostrel_core::props::Way::Full;
    for (auto _ : state) {
        auto parsed = ostrel_core::props::parse(text, way);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_parse)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

void BM_kinds(benchmark::State& state) {
    auto parsed = ostrel_core::props::parse(note);
    for (auto _ : state) {
        for (const auto& prop : parsed->props) {
            benchmark::DoNotOptimize(ostrel_core::props::kind(prop));
        }
    }
}
BENCHMARK(BM_kinds);

void BM_tr(benchmark::State& state) {
    ostrel_core::i18n::set_lang(static_cast<std::uint8_t>(state.range(0)));
    auto rows = ostrel_core::i18n::table();
    std::size_t i = 0;
    long before = allocations.load();
    for (auto _ : state) {
        std::string_view text =
            (i & 1) != 0 ? std::string_view("No such text in the table") : rows[i % rows.size()].en;
        benchmark::DoNotOptimize(ostrel_core::i18n::tr(text));
        ++i;
    }
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    ostrel_core::i18n::set_lang(0);
}
BENCHMARK(BM_tr)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
