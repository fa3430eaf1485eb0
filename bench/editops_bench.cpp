// The editor's typing aids on one keystroke at the end of a long note (a 1 MB note built from synthetic
// notes), link retargeting over that note, and the link menu over the 100,000 link names of a 50,000-note
// vault. Each typing aid runs once per keystroke in insert mode. Target (release build): about 2 ms each
// for the 1 MB note, about 5 ms for the link menu (one fuzzy score per name).
#include <benchmark/benchmark.h>

#include "ostrel_core/edit/lists.hpp"
#include "ostrel_core/edit/slash.hpp"
#include "ostrel_core/edit/smart.hpp"
#include "ostrel_core/md/retarget.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "support/synth_vault.hpp"

namespace {

const std::string& long_note() {
    static const std::string text = [] {
        std::string out;
        for (const auto& note : support::make_notes(260, 7)) out += note.text;
        return out + "\n- item";
    }();
    return text;
}

std::vector<std::string> link_names() {
    std::vector<std::string> names;
    for (const auto& note : support::make_notes(50000, 42)) {
        std::string_view path = note.path;
        path = path.substr(path.rfind('/') + 1);
        names.emplace_back(path.substr(0, path.size() - 3));
        names.emplace_back(names.back() + "#Goals");
    }
    return names;
}

void BM_Enter(benchmark::State& state) {
    const ostrel_core::text::CharPos caret(ostrel_core::text::char_count(long_note()));
    for (auto _ : state) {
        std::string text = long_note();
        benchmark::DoNotOptimize(ostrel_core::edit::on_enter(text, caret));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(long_note().size()));
}

void BM_SmartFix(benchmark::State& state) {
    std::string typed = long_note() + " a--";
    const ostrel_core::text::CharPos caret(ostrel_core::text::char_count(typed));
    for (auto _ : state) {
        std::string text = typed;
        benchmark::DoNotOptimize(ostrel_core::edit::smart_fix(text, caret, 0x10101));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(typed.size()));
}

void BM_LinkMenu(benchmark::State& state) {
    static const std::vector<std::string> names = link_names();
    std::string typed = long_note() + " [[note 12";
    const ostrel_core::text::CharPos caret(ostrel_core::text::char_count(typed));
    for (auto _ : state) benchmark::DoNotOptimize(ostrel_core::edit::offer(typed, caret, names));
}

void BM_Retarget(benchmark::State& state) {
    ostrel_core::md::Retarget decide = [](std::string_view target) -> std::optional<std::string> {
        if (target.starts_with("a")) return std::string(target) + "-moved";
        return std::nullopt;
    };
    for (auto _ : state) benchmark::DoNotOptimize(ostrel_core::md::retarget(long_note(), decide));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(long_note().size()));
}

BENCHMARK(BM_Enter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmartFix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Retarget)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
