// A vault opened on a folder of its own, on the test's clock, beside a folder that lies outside it, and the
// one-step swap another program makes of one of its entries: the entry moved aside (it stays in the vault,
// hidden) and a link put at its name.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_test {

struct SwappingVault {
    FakeClock clock;
    TempFolder top;
    FakeDocs docs;
    ostrel_core::vault::Vault v;

    std::filesystem::path vault() const { return top.root() / "v"; }
    std::filesystem::path away() const { return top.root() / "away"; }
    void put(const std::filesystem::path& at, std::string_view bytes) const {
        std::filesystem::create_directories(at.parent_path());
        put_file(ostrel_core::paths::Path(at.native()), bytes);
    }
    void open() {
        // The wall clock where the files' times are: a link made now has rested once it is advanced.
        clock.wall_time = std::chrono::system_clock::now();
        const ostrel_core::paths::Path at(vault().native());
        ASSERT_TRUE(v.open_in(
                         at, ostrel_core::note::canonical_or_self(at), [] {}, docs)
                        .value);
    }
    ostrel_core::vault::Effects refresh() {
        clock.advance(std::chrono::seconds(1));
        ostrel_core::vault::Effects out;
        v.refresh_into(docs, out);
        return out;
    }
    // The entry `rel` moved aside and a link to `target` put in its place.
    void swap(std::string_view rel, const std::filesystem::path& target) const {
        std::filesystem::rename(vault() / rel, vault() / ("." + std::string(rel) + "-real"));
        std::filesystem::create_symlink(target, vault() / rel);
    }
};

}  // namespace ostrel_test
