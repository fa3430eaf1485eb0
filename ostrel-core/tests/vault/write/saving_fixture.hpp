// An open vault over a fresh folder, with a clock the test moves and the UI's documents played by FakeDocs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/data_home.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_test {

class SavingTest : public ::testing::Test {
  protected:
    using Path = ostrel_core::paths::Path;
    using Effect = ostrel_core::effects::Effect;
    using Effects = ostrel_core::vault::Effects;

    // Snapshots of saved notes go to a recovery folder here, never into the real home folder.
    DataHome home;
    TempFolder dir;
    FakeClock clock;
    ostrel_core::vault::Vault v;
    FakeDocs docs;

    // Writes the files, then opens the folder as the vault.
    void open(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
        for (const auto& [rel, text] : files) put(rel, text);
        Path real = ostrel_core::note::canonical_or_self(Path(dir.root().native()));
        auto [ok, effects] = v.open_in(Path(dir.root().native()), real, {}, docs);
        ASSERT_TRUE(ok);
    }
    void put(std::string_view rel, std::string_view text) {
        std::filesystem::create_directories(std::filesystem::path(at(rel).bytes()).parent_path());
        put_file(at(rel), text);
    }
    Path at(std::string_view rel) const {
        return Path(v.folder() ? v.folder()->bytes() + "/" + std::string(rel)
                               : dir.root().native() + "/" + std::string(rel));
    }
    std::optional<std::string> disk(std::string_view rel) const { return file_bytes(at(rel)); }
    std::string text_of(std::string_view rel) const {
        const auto* n = v.note(Path(rel));
        return n ? n->text() : "<no note>";
    }
    // The vault's entries other than the test's own, hidden leftovers included.
    std::vector<std::string> listing() const { return entries(dir.root()); }

    static Effect failed(std::string text) { return Effect::failed(std::nullopt, std::move(text)); }
};

}  // namespace ostrel_test
