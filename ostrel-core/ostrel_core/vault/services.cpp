/*
 * Binds each service to a lambda that passes its arguments on unchanged to the real function in
 * `canvas` or `vaults`.
 */
#include "ostrel_core/vault/services.hpp"

#include "ostrel_core/canvas/file_reads.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::vault {

Services::Services()
    : file_reads(
          [](const paths::Path& path, std::string_view text) { return canvas::file_reads(path, text); }),
      bound([](const paths::Path& vault_path) { return vaults::bound(vault_path); }) {}

}  // namespace ostrel_core::vault
