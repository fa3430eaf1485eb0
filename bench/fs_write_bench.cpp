// Writing a 4 KB note the never-replacing way: write_whole (temporary file, flush, place_new, folder flush)
// and place_new alone (the exclusive rename, or the hard-link fallback), each with and without fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"

namespace {

namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;

// One 4,096-byte note shared by both benchmarks, so building the text is never part of a measured
// write.
const std::string kNote(4096, 'x');

class Folder {
  public:
    Folder() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string;
        // root_ takes it only once the folder exists.
        std::string pattern = (std::filesystem::temp_directory_path() / "quondel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the destructor.
        std::filesystem::remove_all(root_, ec);
    }
    // The number keeps targets distinct: i = 3 with ".md" gives root_/n3.md. A repeated name would
    // already exist, which a never-replacing write has to refuse.
    Path at(std::uint64_t i, const char* ext) const { return Path(root_ + "/n" + std::to_string(i) + ext); }

  private:
    std::string root_;
};

void WriteWhole(benchmark::State& state) {
    fs::set_durable(state.range(0) != 0);
    Folder folder;
    std::uint64_t i = 0;
    for (auto _ : state) {
        if (auto r = fs::write_whole(folder.at(i++, ".md"), kNote, false); !r) {
            state.SkipWithError(r.error().text().c_str());
            break;
        }
    }
    fs::set_durable(true);
    state.SetLabel(state.range(0) ? "fsync" : "no fsync");
}

void PlaceNew(benchmark::State& state) {
    fs::set_durable(state.range(0) != 0);
    const bool link_branch = state.range(1) != 0;
    fs::Calls calls = fs::real_calls();
    if (link_branch) {
        // Failing with EINVAL, as a filesystem without the exclusive rename does, sends place_new
        // down its hard-link branch.
        calls.rename_noreplace = [](const char*, const char*) {
            errno = EINVAL;
            return -1;
        };
    }
    fs::CallsScope scope(calls);
    Folder folder;
    std::uint64_t i = 0;
    for (auto _ : state) {
        // Creating the source is setup, so the clock stops until the file is written and closed.
        state.PauseTiming();
        Path source = folder.at(i, ".tmp");
        int fd = ::open(source.bytes().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // A short write counts as failure too.
        bool written =
            fd >= 0 && ::write(fd, kNote.data(), kNote.size()) == static_cast<ssize_t>(kNote.size());
        if (fd >= 0) ::close(fd);
        state.ResumeTiming();
        if (!written) {
            state.SkipWithError("cannot write the source file");
            break;
        }
        // The source above used the same i, so n0.tmp becomes n0.md; only here does i advance.
        if (auto r = fs::place_new(source, folder.at(i++, ".md")); !r) {
            state.SkipWithError(r.error().text().c_str());
            break;
        }
    }
    fs::set_durable(true);
    state.SetLabel(std::string(state.range(0) ? "fsync" : "no fsync") +
                   (link_branch ? ", hard-link fallback" : ", exclusive rename"));
}

}  // namespace

BENCHMARK(WriteWhole)->ArgName("fsync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// ArgsProduct runs all four pairs; the first value reaches range(0), the second range(1).
BENCHMARK(PlaceNew)
    ->ArgNames({"fsync", "link"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
