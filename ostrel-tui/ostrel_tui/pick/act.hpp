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

// The agent panel's actions: what a key of the agent tab or a picker row stands for. Revoke carries the
// kind of change and Field the field (0 base URL, 1 API key, 2 model, 3 context size) in `Act::number`;
// Model the model's id in `Act::text` and its context size, when known, in `Act::number`; Import the
// found endpoint's provider in `Act::text` and its model in `Act::more`.
enum class AgentAct : std::uint8_t { Write, Answer, Kind, Effort, Test, Revoke, Field, Model, Import };

// One user action, from a key, a picker row, the palette or the mouse: its kind and its payload (only the
// fields its kind uses are set; the others keep their empty values, so two actions are equal when kind
// and payload are). The makers and the comparison are defined in act.cpp: a source that includes this
// header (most of the shell does, through the overlay and the App) does not instantiate the command
// variant's copying, moving, destroying and comparing.
struct Act {
    enum class Kind : std::uint8_t {
        Quit,
        QuitAnyway,
        ShowKeys,
        Close,
        NextPanel,
        PrevPanel,
        ToggleLeft,
        ToggleRight,
        ShowOutline,
        OpenChanged,
        AskCommit,
        AskRemote,
        ResolveSelected,
        AskAbortMerge,
        AskSignIn,
        ShowRight,  // byte: the right sidebar's view
        Up,
        Down,
        HalfUp,
        HalfDown,
        PageUp,
        PageDown,
        First,
        Last,
        Left,
        Right,
        ScrollLine,  // byte: 1 down, 0 up
        ScrollTo,    // byte: 0 top, 1 middle, 2 bottom
        Open,
        OpenNewTab,
        NextLink,
        PrevLink,
        NextTab,
        PrevTab,
        Redraw,
        Edit,  // byte: 1 insert mode, 0 normal mode
        ToggleEdit,
        LeaveEdit,
        NormalMode,
        NewLine,
        Respond,
        Indent,  // byte: 1 indent, 0 outdent
        TakeOffer,
        DropOffer,
        Prefix,     // byte: 0 Ctrl-w, 1 g, 2 z
        FocusSide,  // byte: 1 left, 0 right
        FocusBack,
        SaveNow,
        Suspend,
        ConflictChoice,  // byte: 1 reload, 0 overwrite
        Command,         // command
        Agent,           // byte: an `AgentAct`
        OpenPicker,      // picker
        ShowLeft,        // byte: 0 files, 1 search, 2 bookmarks
        BookmarkSelected,
        RenameSelected,
        RenameCurrent,
        DeleteSelected,
        DeleteCurrent,
        MoveTo,
        NewNoteHere,
        NewFolderHere,
        ExtractSelection,
        CopyLink,
        DocsLink,
        AskOpenFolder,
        UseLayout,   // text: the layout's name
        Reply,       // byte: 1 yes, 0 no
        SwitchView,  // byte: 1 next, 0 previous
        OpenFind,
        FindNext,
        FindPrev,
        Fold,
        FoldAll,  // byte: 1 fold, 0 unfold, 2 toggle
        ToggleRaw,
        LoadWhole,
        DeleteProp,
        AskAddProp,
        AskPropType,
        OpenRecovery,
        Restore,
        RestoreTo,  // path: the snapshot's file
        CopySnapshot,
        SnapshotDiff,
        AskNewVault,
        AskPref,  // byte: a `PrefText`
        OpenVaultPrefs,
        AskVaultFolder,  // path: the vault folder, byte: 0 templates, 1 attachments, 2 unique notes
        AskVaultSignIn,  // path: the vault folder
        CollapseAll,
        Reveal,
        Click,  // column, row
        Wheel,  // column, row, byte: 1 down, 0 up
    };

    Kind kind = Kind::Close;
    std::uint8_t byte = 0;
    std::string text;
    Path path;
    std::optional<ostrel_core::command::Command> command;
    std::optional<PKind> picker;
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    // A number and a second text of an agent action (see `AgentAct`).
    std::uint64_t number = 0;
    std::string more;

    Act() = default;
    Act(Kind k, std::uint8_t b = 0);  // NOLINT(google-explicit-constructor)

    static Act of(Kind k, std::uint8_t b = 0);
    static Act run(ostrel_core::command::Command c);
    template <class C>
    static Act run(C c) {
        return run(ostrel_core::command::Command{std::move(c)});
    }
    static Act open(PKind k);
    static Act at(Kind k, Path p, std::uint8_t b = 0);
    static Act named(Kind k, std::string t, std::uint8_t b = 0);
    static Act of_agent(AgentAct g);
    // A mouse action at a cell of the screen.
    static Act at(Kind k, std::uint16_t column, std::uint16_t row, std::uint8_t b = 0);

    // The command this action runs, or none.
    const ostrel_core::command::Command* cmd() const { return command ? &*command : nullptr; }
    template <class C>
    const C* runs() const {
        return command ? command->as<C>() : nullptr;
    }

    friend bool operator==(const Act& a, const Act& b);
};

}  // namespace ostrel_tui::pick
