// What taking a picker row does, and the actions a picker or a prompt is given: the user actions the
// pickers name (the same names and payloads as the key table's actions), kept as one plain value that
// can be copied and compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ostrel_core/command/command.hpp"
#include "ostrel_tui/pick/kind.hpp"

namespace ostrel_tui::pick {

// The agent panel's actions: what a key of the agent tab or a picker row stands for. Revoke carries the
// kind of change and Field the field (0 base URL, 1 API key, 2 model, 3 context size) in `Act::number`;
// Model the model's id in `Act::text` and its context size, when known, in `Act::number`; Import the
// found endpoint's provider in `Act::text` and its model in `Act::more`.
enum class AgentAct : std::uint8_t { Write, Answer, Kind, Effort, Test, Revoke, Field, Model, Import, Retry };

// The choices the actions below carry, one type for each meaning (`Act::choice`, read with `Act::as`).
enum class Place : std::uint8_t { Top, Middle, Bottom };          // ScrollTo: where the selected link goes
enum class Vertical : std::uint8_t { Up, Down };                  // ScrollLine, Wheel
enum class Step : std::uint8_t { Previous, Next };                // SwitchView
enum class EditIn : std::uint8_t { Normal, Insert };              // Edit: the mode the editor starts in
enum class Shift : std::uint8_t { Outdent, Indent };              // Indent
enum class PrefixKey : std::uint8_t { CtrlW, G, Z };              // Prefix
enum class Side : std::uint8_t { Right, Left };                   // FocusSide
enum class OnConflict : std::uint8_t { Overwrite, Reload };       // ConflictChoice
enum class Answer : std::uint8_t { No, Yes };                     // Reply
enum class Folding : std::uint8_t { Unfold, Fold, Toggle };       // FoldAll
enum class LeftPane : std::uint8_t { Files, Search, Bookmarks };  // ShowLeft
enum class RightPane : std::uint8_t { Backlinks, Outgoing, Tags, Outline, Git, History };  // ShowRight
enum class VaultFolder : std::uint8_t { Templates, Attachments, UniqueNotes };             // AskVaultFolder
enum class PrefIndex : std::uint8_t {};  // AskPref: the index of a `PrefText`
using Choice = std::variant<std::monostate, Place, Vertical, Step, EditIn, Shift, PrefixKey, Side, OnConflict,
                            Answer, Folding, LeftPane, RightPane, VaultFolder, PrefIndex, AgentAct>;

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
        ShowRight,  // RightPane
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
        ScrollLine,  // Vertical
        ScrollTo,    // Place
        Open,
        OpenNewTab,
        NextLink,
        PrevLink,
        NextTab,
        PrevTab,
        Redraw,
        Edit,  // EditIn
        ToggleEdit,
        LeaveEdit,
        NormalMode,
        NewLine,
        Respond,
        Indent,  // Shift
        TakeOffer,
        DropOffer,
        Prefix,     // PrefixKey
        FocusSide,  // Side
        FocusBack,
        SaveNow,
        Suspend,
        ConflictChoice,  // OnConflict
        Command,         // command
        Agent,           // AgentAct
        OpenPicker,      // picker
        ShowLeft,        // LeftPane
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
        Reply,       // Answer
        SwitchView,  // Step
        OpenFind,
        FindNext,
        FindPrev,
        Fold,
        FoldAll,  // Folding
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
        AskPref,  // PrefIndex
        OpenVaultPrefs,
        AskVaultFolder,  // path: the vault folder; VaultFolder
        AskVaultSignIn,  // path: the vault folder
        CollapseAll,
        Reveal,
        Click,  // column, row
        Wheel,  // column, row; Vertical
    };

    Kind kind = Kind::Close;
    // The choice of the kinds that carry one (the type named beside the kind); empty for the others.
    Choice choice;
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
    Act(Kind k);  // NOLINT(google-explicit-constructor)
    Act(Kind k, Choice c);

    static Act of(Kind k, Choice c = {});
    static Act run(ostrel_core::command::Command c);
    template <class C>
    static Act run(C c) {
        return run(ostrel_core::command::Command{std::move(c)});
    }
    static Act open(PKind k);
    static Act at(Kind k, Path p, Choice c = {});
    static Act named(Kind k, std::string t);
    static Act of_agent(AgentAct g);
    // A mouse action at a cell of the screen.
    static Act at(Kind k, std::uint16_t column, std::uint16_t row, Choice c = {});

    // The choice as its type; the type's first value when the action carries none of that type.
    template <class C>
    C as() const {
        const C* c = std::get_if<C>(&choice);
        return c != nullptr ? *c : C{};
    }

    // The command this action runs, or none.
    const ostrel_core::command::Command* cmd() const { return command ? &*command : nullptr; }
    template <class C>
    const C* runs() const {
        return command ? command->as<C>() : nullptr;
    }

    friend bool operator==(const Act& a, const Act& b);
};

}  // namespace ostrel_tui::pick
