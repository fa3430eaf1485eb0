#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "support/data_home.hpp"
#include "support/fault_loop.hpp"

namespace area_faults_test {

using ostrel_core::paths::Path;
namespace fs = ostrel_core::fs;
namespace vaults = ostrel_core::vaults;
using namespace ostrel_test;

// A new vault folder in a folder that exists: made, or none when a call failed (the folder may be there
// then: the check that it is no link failed).
TEST(AreaFaults, NewVaultFolderIsMadeOrNone) {
    for_each_fault(
        fs::real_calls(),
        [](const TempFolder& dir) { std::filesystem::create_directories(dir.root() / "p/q"); },
        [](const TempFolder& dir) { return vaults::make(dir.path("p/q"), "Notes"); },
        [](const TempFolder& dir, const std::optional<Path>& made, const FaultRun& run) {
            if (made) {
                EXPECT_EQ(*made, dir.path("p/q/Notes"));
                EXPECT_TRUE(std::filesystem::is_directory(dir.root() / "p/q/Notes"));
            } else {
                EXPECT_FALSE(run.failed_call.empty());
            }
        });
}

// Binding a vault makes the recovery area (owner-only folders) and its record: the record is whole or
// absent, and the binding given back is the record's or none (or, when the record cannot be read back,
// the empty path of a slot taken).
TEST(AreaFaults, BindingRecordIsWholeOrAbsent) {
    EnvVar data("XDG_DATA_HOME", nullptr);
    const Path vault("/v/Notes");
    const Path real("/real/Notes");
    for_each_fault(
        fs::real_calls(),
        [](const TempFolder& dir) {
            std::filesystem::create_directory(dir.root() / "data");
            ::setenv("XDG_DATA_HOME", (dir.root() / "data").c_str(), 1);
        },
        [&](const TempFolder&) { return vaults::bind(vault, real); },
        [&](const TempFolder& dir, const std::optional<Path>& bound, const FaultRun& run) {
            const Path area = dir.path("data/Quondel/recovery");
            const Path record = area / (vaults::kept_name(vault) + ".vault");
            if (run.failed_call.empty()) {
                EXPECT_EQ(bound, real);
            }
            std::string bytes = real.bytes();
            bytes.push_back('\0');
            bytes += vault.bytes();
            if (bound && !bound->empty()) {
                EXPECT_EQ(*bound, real);
                EXPECT_EQ(file_bytes(record), bytes);
            } else if (bound) {
                EXPECT_FALSE(run.failed_call.empty());
            } else if (auto there = file_bytes(record)) {
                EXPECT_EQ(*there, bytes);  // written whole but not read back
            }
            for (const Path& made : {dir.path("data/Quondel"), area}) {
                if (exists_entry(made)) {
                    EXPECT_EQ(mode_of(made), 0700u) << made.bytes();
                }
            }
        });
}

}  // namespace area_faults_test
