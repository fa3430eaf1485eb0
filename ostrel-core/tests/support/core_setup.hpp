// A core under test: the settings folder in a temporary data home, vault folders made on demand below
// another temporary folder, the open documents faked, and the settings the start reads either given by the
// test or read from the temporary settings folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/data_home.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_test {

// A store source whose settings folder is `folder` and whose load gives `s` and `origin` without reading
// the file; the store then holds `s` as its last read text, as after a clean read.
inline ostrel_core::app::StoreSource given_source(ostrel_core::paths::Path folder,
                                                  ostrel_core::settings::Settings s,
                                                  ostrel_core::settings::Origin origin = {
                                                      ostrel_core::settings::Origin::Read{}}) {
    ostrel_core::app::StoreSource source;
    source.folder = [folder] { return std::optional(folder); };
    source.load = [s = std::move(s), origin](ostrel_core::settings::Store& store) {
        store.base = s.to_json();
        store.in_step = std::holds_alternative<ostrel_core::settings::Origin::Read>(origin.kind);
        return ostrel_core::settings::Loaded{s, origin};
    };
    return source;
}

class CoreSetup {
  public:
    using Path = ostrel_core::paths::Path;

    CoreSetup() = default;

    // The start reads these settings (with this origin) from now on; writes go to the temporary settings
    // folder.
    void given(ostrel_core::settings::Settings s,
               ostrel_core::settings::Origin origin = {ostrel_core::settings::Origin::Read{}}) {
        core.stores = given_source(home.settings(), std::move(s), std::move(origin));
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

  private:
    // Writes skip flushing to the disk while a setup lives, and flush again once it (the core last) is gone:
    // a test after it in the same process sees the program's own setting.
    struct NoFlush {
        NoFlush() { ostrel_core::fs::set_durable(false); }
        ~NoFlush() { ostrel_core::fs::set_durable(true); }
        NoFlush(const NoFlush&) = delete;
        NoFlush& operator=(const NoFlush&) = delete;
    } no_flush_;

  public:
    DataHome home;
    TempFolder dirs;
    FakeDocs docs;
    ostrel_core::app::Core core;
};

}  // namespace ostrel_test
