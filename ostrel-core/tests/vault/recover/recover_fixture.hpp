// A vault folder with stage folders laid out by hand or left by a crashed save, opened with the recovery
// of interrupted saves switched on; and the look at every text that survived (the vault's files, stage
// folders included, and the snapshots).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/data_home.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_test {

class RecoverTest : public ::testing::Test {
  protected:
    using Path = ostrel_core::paths::Path;
    using Vault = ostrel_core::vault::Vault;
    using Effects = ostrel_core::vault::Effects;
    using Kind = ostrel_core::stage::Kind;

    // Flushing is off: a crash at a flush leaves what a crash right before it leaves.
    RecoverTest() { ostrel_core::fs::set_durable(false); }
    ~RecoverTest() override { ostrel_core::fs::set_durable(true); }

    // Snapshots go to a recovery folder here, never into the real home folder.
    DataHome home;
    TempFolder dir;
    FakeClock clock;
    FakeDocs docs;

    Path at(std::string_view rel) const { return dir.path(rel); }
    void put(std::string_view rel, std::string_view text) const {
        std::filesystem::create_directories(std::filesystem::path(at(rel).bytes()).parent_path());
        put_file(at(rel), text);
    }
    std::optional<std::string> disk(std::string_view rel) const { return file_bytes(at(rel)); }
    bool there(std::string_view rel) const { return exists_entry(at(rel)); }

    // Makes the stage folder ".<name>.saving" beside the vault file `target` with its owner record (the
    // version 3 record for the staged text `staged` when given, else a version 2 record); gives the folder's
    // vault path.
    std::string stage(std::string_view target, Kind kind,
                      std::optional<std::string_view> staged = std::nullopt) const {
        Path t(target);
        std::string folder = (t.parent().empty() ? std::string() : t.parent().bytes() + "/") +
                             ostrel_core::stage::folder_name(t.file_name(), 0);
        std::filesystem::create_directories(at(folder).bytes());
        put(folder + "/owner", staged ? ostrel_core::stage::owner_record(kind, t.file_name(), *staged)
                                      : ostrel_core::stage::owner_record_v2(kind, t.file_name()));
        return folder;
    }
    static std::string journal(std::string_view source, std::string_view target, std::string_view trash) {
        return ostrel_core::stage::merge_record(source, target, trash);
    }

    // Opens the folder as a fresh vault (whose opening recovers interrupted saves); its effects are kept.
    Vault& open() {
        v = std::make_unique<Vault>();
        Path real = ostrel_core::note::canonical_or_self(dir.path());
        auto [ok, out] = v->open_in(dir.path(), real, {}, docs);
        EXPECT_TRUE(ok);
        effects = std::move(out);
        return *v;
    }

    // The texts of the failure notices the opening gave, but for the one naming the notes that got a draft.
    std::vector<std::string> notices() const { return told(false); }
    // That one, when the opening gave it.
    std::vector<std::string> drafts_told() const { return told(true); }
    static std::string drafts_notice(std::string_view names) {
        return "An interrupted save was kept as a draft beside “" + std::string(names) + "”.";
    }

    std::vector<std::string> told(bool drafts) const {
        std::vector<std::string> out;
        for (const auto& e : effects) {
            const auto* f = e.as<ostrel_core::effects::Failed>();
            if (f && f->text.starts_with("An interrupted save was kept as a draft") == drafts) {
                out.push_back(f->text);
            }
        }
        return out;
    }

    // The vault's entries, stage folders and hidden files included, sorted.
    std::vector<std::string> listing() const { return entries(dir.root()); }

    // Every text that survived: the vault's regular files (stage folders included) and the snapshots.
    std::vector<std::string> kept_texts() const {
        std::vector<std::string> out;
        for (const std::filesystem::path& root :
             {dir.root(), std::filesystem::path(home.recovery().bytes())}) {
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
                if (auto bytes = file_bytes(Path(it->path().native()))) out.push_back(std::move(*bytes));
            }
        }
        return out;
    }
    bool kept(std::string_view text) const {
        auto all = kept_texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    // The snapshots of all notes, newest last within a note.
    std::vector<std::string> snapshot_texts() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(home.recovery().bytes(), ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() == ".md" && it->is_regular_file(ec)) {
                out.push_back(file_bytes(Path(it->path().native())).value_or(""));
            }
        }
        return out;
    }

  public:
    // `open` for helpers outside the fixture.
    void open_vault() { open(); }
    void close_vault() { v.reset(); }

  protected:
    std::unique_ptr<Vault> v;
    Effects effects;
};

}  // namespace ostrel_test
