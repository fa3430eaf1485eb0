// A core under test: the settings folder in a temporary data home, vault folders made on demand below
// another temporary folder, the open documents faked, and the settings the start reads given by the test.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/data_home.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_test {

// Gives the settings it holds, and the warning, at each load.
class GivenStore : public ostrel_core::app::SettingsStore {
  public:
    GivenStore(ostrel_core::settings::Settings s, std::optional<std::string> warning)
        : settings_(std::move(s)), warning_(std::move(warning)) {}
    ostrel_core::app::Loaded load() override { return {settings_, warning_}; }

  private:
    ostrel_core::settings::Settings settings_;
    std::optional<std::string> warning_;
};

class CoreSetup {
  public:
    using Path = ostrel_core::paths::Path;

    CoreSetup() { ostrel_core::fs::set_durable(false); }

    // The start reads these settings (and warning) from now on.
    void given(ostrel_core::settings::Settings s, std::optional<std::string> warning = std::nullopt) {
        core.stores.open = [s, warning] { return std::make_unique<GivenStore>(s, warning); };
    }
    // A folder below the vaults' temporary folder with these files (each holding its own name).
    Path folder(std::string_view name, std::initializer_list<std::string_view> files = {}) const {
        std::filesystem::create_directories(dirs.root() / name);
        for (std::string_view f : files) file(name, f);
        return dirs.path(name);
    }
    void file(std::string_view folder_name, std::string_view rel) const {
        const auto full = dirs.root() / folder_name / rel;
        std::filesystem::create_directories(full.parent_path());
        put_file(Path(full.native()), rel);
    }
    // A symbolic link `name` to the folder `target` (both below the vaults' folder).
    Path link(std::string_view name, std::string_view target) const {
        std::filesystem::create_directory_symlink(dirs.root() / target, dirs.root() / name);
        return dirs.path(name);
    }

    DataHome home;
    TempFolder dirs;
    FakeDocs docs;
    ostrel_core::app::Core core;
};

}  // namespace ostrel_test
