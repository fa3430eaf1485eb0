// One staged save of a 4 KB note over an existing file: make the stage (owner record, "new"), publish it
// (check the old text, move it aside, move the new text in, remove the old) and drop the stage; with and
// without flushing to the disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"

namespace {

namespace fs = ostrel_core::fs;
namespace stage = ostrel_core::stage;
using ostrel_core::paths::Path;

const std::string kA(4096, 'a');
const std::string kB(4096, 'b');

void StagedSave(benchmark::State& state) {
    fs::set_durable(state.range(0) != 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "quondel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const Path note(pattern + "/note.md");
    if (!fs::write_new(note, kA)) std::abort();
    bool a = true;
    for (auto _ : state) {
        const std::string& was = a ? kA : kB;
        const std::string& next = a ? kB : kA;
        auto made = stage::Stage::make(note, next, false);
        if (!made) {
            state.SkipWithError(made.error().text().c_str());
            break;
        }
        auto got = made->publish_with([&](std::string_view t) { return t == was; }, true);
        if (got.outcome != stage::Publish::Done) {
            state.SkipWithError(("not published: " + got.message).c_str());
            break;
        }
        a = !a;
    }
    fs::set_durable(true);
    state.SetLabel(state.range(0) ? "fsync" : "no fsync");
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
}

// The vault's save of one pending edit: the stage, the check against the base text, the bookkeeping.
void VaultSave(benchmark::State& state) {
    fs::set_durable(state.range(0) != 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "quondel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    if (!fs::write_new(Path(pattern + "/note.md"), kA)) std::abort();
    ostrel_core::vault::Vault vault;
    support::NoDocs docs;
    if (!vault.open_in(Path(pattern), Path(pattern), {}, docs).value) std::abort();
    const Path note("note.md");
    bool a = true;
    for (auto _ : state) {
        state.PauseTiming();
        vault.set_text(note, a ? kB : kA);
        state.ResumeTiming();
        ostrel_core::vault::Effects out;
        if (!vault.save_into(note, docs, out)) {
            state.SkipWithError("not saved");
            break;
        }
        a = !a;
    }
    fs::set_durable(true);
    state.SetLabel(state.range(0) ? "fsync" : "no fsync");
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
}

}  // namespace

BENCHMARK(VaultSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(StagedSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
