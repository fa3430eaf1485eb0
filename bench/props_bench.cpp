// Front matter reading and UI-text lookup: `parse` of a typical note head, and `tr`, which runs for many
// texts on every frame and must allocate nothing.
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

void BM_parse(benchmark::State& state) {
    for (auto _ : state) {
        auto parsed = ostrel_core::props::parse(note);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_parse);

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
