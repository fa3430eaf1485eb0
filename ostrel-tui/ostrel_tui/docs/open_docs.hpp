// The documents the shell holds open for the core: the boards of canvas tabs (parsed, with a mark for a
// change the core has not taken yet) and the open scripts. The `App` owns one and hands it to every core
// call that reaches open documents. Notes are not held here (their edits are the vault's pending edits),
// nor are bases. Nothing here fails or produces effects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/script/open.hpp"
#include "ostrel_core/vault/write/docs.hpp"

namespace ostrel_tui::docs {

using ostrel_core::paths::Path;

// One canvas held open: its board and whether it has a change the core has not taken yet.
struct Held {
    ostrel_core::canvas::Doc doc;
    bool unsaved = false;
};

class OpenDocs final : public ostrel_core::vault::write::Docs {
  public:
    std::unordered_map<Path, Held> held;
    ostrel_core::script::Open scripts;
    // Raised whenever a document is put in or read again; the page cache keys on it.
    std::uint64_t revision = 0;

    bool open(const Path& path) override;
    // An open script's text first; else the held board as JSON indented by two spaces.
    std::optional<std::string> text(const Path& path) override;
    bool unsaved(const Path& path) override;
    // A board with a change not taken yet must not be replaced: the same answer as `unsaved`.
    bool busy(const Path& path) override;
    std::vector<Path> paths() override;
    std::vector<Path> hand_over() override;
    // A text that is no board keeps the old board; the mark is cleared either way.
    void reload(const Path& path, std::string_view text) override;
    void forget(const Path& path) override;
    void release(const Path& path) override;
    void clear() override;
    void moved(const ostrel_core::vault::write::MoveFn& move) override;
    std::vector<Path> recard(const ostrel_core::vault::write::RecardFn& rewrite) override;
    void hold(const Path& path, const ostrel_core::canvas::Doc& board) override;
    void show_canvas(const Path& path, const ostrel_core::canvas::Doc& board) override;
    // Keeps nothing: base tabs are drawn from the vault.
    void show_base(const Path& path, const ostrel_core::bases::Base& base) override;
    void show_script(const Path& path, std::string_view text) override;
    // Always empty: the terminal has no other windows.
    std::vector<Path> shown_elsewhere() override;
};

}  // namespace ostrel_tui::docs
