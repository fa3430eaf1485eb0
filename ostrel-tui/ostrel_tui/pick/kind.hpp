// The kinds of picker, each with what it carries: the command palette, the quick switcher, the template,
// merge and move pickers, the vault, layout, settings and language pickers, the vault manager and one
// vault's preferences, a property's type, a list of paths, a script's or the agent's question, and the
// agent's lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::pick {

using ostrel_core::paths::Path;

enum class PickKind : std::uint8_t {
    Commands,       // the command palette
    Switcher,       // notes and files to open, or a note to create
    Templates,      // the notes of the template folder, to insert
    MergeWith,      // the notes the current file can be merged with
    MoveTo,         // path: the folders the file or folder can be moved to
    Vaults,         // the known vaults, to switch to
    SaveLayout,     // the saved layouts and a new name
    LoadLayout,     // the saved layouts
    Settings,       // the settings
    Language,       // the interface languages
    ManageVaults,   // creating, opening, switching and removing known vaults
    VaultPrefs,     // path: the folder settings and the git sign-in of that vault
    PropKind,       // path, key: the types the note's property can take
    Paths,          // paths: the given paths
    ScriptPick,     // path: the options of the script's pick() question
    AgentAllow,     // the answers to the agent's request for consent
    AgentPick,      // the options of the agent's Python pick() question
    AgentSessions,  // the agent's saved sessions
    AgentModels,    // the models of the agent's endpoint
    AgentImport,    // the endpoints found in opencode's settings
};

inline constexpr std::size_t kPickKinds = 20;

struct PKind {
    PickKind kind = PickKind::Commands;
    // MoveTo: the file or folder; VaultPrefs: the vault folder; PropKind: the note; ScriptPick: the script.
    Path path;
    // PropKind: the property's key.
    std::string key;
    // Paths: the paths listed.
    std::vector<Path> paths;

    PKind() = default;
    // A kind without payload.
    PKind(PickKind k) : kind(k) {}  // NOLINT(google-explicit-constructor): a kind is a PKind
    PKind(PickKind k, Path p) : kind(k), path(std::move(p)) {}
    PKind(PickKind k, Path p, std::string key_in) : kind(k), path(std::move(p)), key(std::move(key_in)) {}
    static PKind of_paths(std::vector<Path> list) {
        PKind k(PickKind::Paths);
        k.paths = std::move(list);
        return k;
    }

    // Same kind with equal payloads (paths and keys byte for byte).
    friend bool operator==(const PKind& a, const PKind& b) {
        return a.kind == b.kind && a.path.bytes() == b.path.bytes() && a.key == b.key &&
               std::equal(a.paths.begin(), a.paths.end(), b.paths.begin(), b.paths.end(),
                          [](const Path& x, const Path& y) { return x.bytes() == y.bytes(); });
    }
};

}  // namespace ostrel_tui::pick
