// One staged save of a 4 KB note over an existing file: make the stage (owner record, "new"), publish it
// (check the old text, move it aside, move the new text in, remove the old) and drop the stage; with and
// without flushing to the disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/stage/stage.hpp"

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

}  // namespace

BENCHMARK(StagedSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
