// A vault folder ("vault" inside a fresh temporary folder, so that tests can also put files beside it) and
// the small helpers that lay out and read its files by vault-relative name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_test {

class VaultFiles {
  protected:
    TempFolder top;
    std::string base = top.root().string() + "/vault";

    // Writes the file, making its folders.
    void write(std::string_view rel, std::string_view bytes) {
        std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
        put_file(ostrel_core::paths::Path(at(rel)), bytes);
    }
    std::string at(std::string_view rel) const { return base + "/" + std::string(rel); }
    // The file's bytes, or "<none>" when it cannot be read.
    std::string read(std::string_view rel) const {
        return file_bytes(ostrel_core::paths::Path(at(rel))).value_or("<none>");
    }
    bool exists(std::string_view rel) const { return exists_entry(ostrel_core::paths::Path(at(rel))); }
};

}  // namespace ostrel_test
