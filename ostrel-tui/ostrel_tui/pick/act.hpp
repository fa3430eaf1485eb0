// What taking a picker row does, and the actions a picker or a prompt is given: the user actions the
// pickers name (the same names and payloads as the key table's actions), kept as one plain value that
// can be copied and compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/command/command.hpp"
#include "ostrel_tui/pick/kind.hpp"

namespace ostrel_tui::pick {

// The agent panel's actions that pickers carry.
enum class AgentAct : std::uint8_t { Write, Answer, Kind, Effort, Test, Revoke };

struct Act {
    enum class Kind : std::uint8_t {
        Quit,
        ShowKeys,
        Close,
        ToggleLeft,
        ToggleRight,
        ShowOutline,
        AskCommit,
        AskRemote,
        AskAbortMerge,
        AskSignIn,
        ShowRight,  // byte: the right sidebar's view
        Up,
        Down,
        PageUp,
        PageDown,
        First,
        Last,
        Open,
        OpenNewTab,
        Redraw,
        ToggleEdit,
        SaveNow,
        Suspend,
        Command,     // command
        Agent,       // byte: an `AgentAct`
        OpenPicker,  // picker
        ShowLeft,    // byte: 0 files, 1 search, 2 bookmarks
        RenameCurrent,
        DeleteCurrent,
        MoveTo,
        ExtractSelection,
        CopyLink,
        DocsLink,
        AskOpenFolder,
        UseLayout,  // text: the layout's name
        OpenFind,
        FoldAll,  // byte: 1 fold, 0 unfold, 2 toggle
        ToggleRaw,
        LoadWhole,
        AskAddProp,
        OpenRecovery,
        RestoreTo,  // path
        AskNewVault,
        AskPref,  // byte: a `PrefText`
        OpenVaultPrefs,
        AskVaultFolder,  // path: the vault folder, byte: 0 templates, 1 attachments, 2 unique notes
        AskVaultSignIn,  // path: the vault folder
        CollapseAll,
        Reveal,
    };

    Kind kind = Kind::Close;
    std::uint8_t byte = 0;
    std::string text;
    Path path;
    std::optional<ostrel_core::command::Command> command;
    std::optional<PKind> picker;

    static Act of(Kind k, std::uint8_t b = 0) {
        Act a;
        a.kind = k;
        a.byte = b;
        return a;
    }
    static Act run(ostrel_core::command::Command c) {
        Act a;
        a.kind = Kind::Command;
        a.command = std::move(c);
        return a;
    }
    template <class C>
    static Act run(C c) {
        return run(ostrel_core::command::Command{std::move(c)});
    }
    static Act open(PKind k) {
        Act a;
        a.kind = Kind::OpenPicker;
        a.picker = std::move(k);
        return a;
    }
    static Act at(Kind k, Path p, std::uint8_t b = 0) {
        Act a = of(k, b);
        a.path = std::move(p);
        return a;
    }
    static Act named(Kind k, std::string t) {
        Act a = of(k);
        a.text = std::move(t);
        return a;
    }

    // The command this action runs, or none.
    const ostrel_core::command::Command* cmd() const { return command ? &*command : nullptr; }
    template <class C>
    const C* runs() const {
        return command ? command->as<C>() : nullptr;
    }

    friend bool operator==(const Act& a, const Act& b) {
        return a.kind == b.kind && a.byte == b.byte && a.text == b.text && a.path.bytes() == b.path.bytes() &&
               a.command == b.command && a.picker == b.picker;
    }
};

}  // namespace ostrel_tui::pick
