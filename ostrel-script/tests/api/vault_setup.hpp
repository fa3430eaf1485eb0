// A core on a temporary vault for the tests of the calls: files written with the given texts before the
// vault opens, the open documents faked, no folder watcher (tests say when another program changed a file).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "ostrel_script/api/serve.hpp"
#include "support/core_setup.hpp"

namespace ostrel_script::testing {

struct VaultSetup : ostrel_test::CoreSetup {
    using Files = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    explicit VaultSetup(Files files) {
        dir = folder("v");
        for (const auto& [rel, text] : files) put(rel, text);
        core.start_on(dir, docs);
        core.vault.watch.reset();
    }
    // Writes a file under the vault folder as another program would (the vault is not told).
    void put(std::string_view rel, std::string_view text) const {
        const auto full = std::filesystem::path(dir.bytes()) / rel;
        std::filesystem::create_directories(full.parent_path());
        ostrel_test::put_file(Path(full.native()), text);
    }
    std::string disk(std::string_view rel) const {
        return ostrel_test::file_bytes(dir / Path(rel)).value_or("<none>");
    }
    ostrel_core::vault::Vault& vault() { return core.vault; }
    // The outcome of serving the call: its result as compact JSON, or "<kind>: <message>".
    std::string call(std::string name, const nlohmann::json& args = nlohmann::json::array(),
                     const nlohmann::json& kwargs = nlohmann::json::object()) {
        api::Lent lent{core, docs, effects};
        run::Call c{std::move(name),
                    args.is_null() ? nlohmann::json::array_t() : args.get<nlohmann::json::array_t>(),
                    kwargs.is_null() ? nlohmann::json::object_t() : kwargs.get<nlohmann::json::object_t>()};
        auto got = api::serve(lent, c);
        return got ? got->dump() : got.error().kind + ": " + got.error().message;
    }

    Path dir;
    // The effects the calls hand to the UI.
    ostrel_core::effects::Effects effects;
};

}  // namespace ostrel_script::testing
