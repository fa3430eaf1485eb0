// The key table of the terminal shell: every key binds through `keys::table()`, one row per key, context
// and action, in a fixed order in which the first matching row wins. Actions (`Act`) also come from picker
// rows, the palette and the mouse; contexts (`Ctx`) say where the App is when a key arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/command/command.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/event.hpp"
#include "tevrol/state/mode.hpp"

namespace ostrel_tui::keys {

using EditorMode = tevrol::state::EditorMode;
// The picker kinds an action opens.
using PKind = views::PKind;

// An action of the agent panel that a key of the agent tab stands for.
enum class AgentAct : std::uint8_t { None, Write, Answer };

// One user action: its kind and its payload (only the fields its kind uses are set; the others keep their
// empty values, so two actions are equal when kind and payload are).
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
        Agent,           // agent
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
        RestoreTo,  // text: a path
        CopySnapshot,
        SnapshotDiff,
        AskNewVault,
        AskPref,  // byte: which preference
        OpenVaultPrefs,
        AskVaultFolder,  // text: the vault's folder, byte: which folder
        AskVaultSignIn,  // text: the vault's folder
        CollapseAll,
        Reveal,
        Click,  // column, row
        Wheel,  // column, row, byte: 1 down, 0 up
    };

    Kind kind = Kind::Quit;
    std::uint8_t byte = 0;
    std::string text;
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    std::optional<ostrel_core::command::Command> command;
    AgentAct agent = AgentAct::None;
    PKind picker = PKind::Commands;

    Act() = default;
    Act(Kind k, std::uint8_t b = 0) : kind(k), byte(b) {}
    static Act of(ostrel_core::command::Command c);
    static Act open_picker(PKind k);
    static Act of_agent(AgentAct a);
    static Act with_text(Kind k, std::string t, std::uint8_t b = 0);
    static Act at(Kind k, std::uint16_t column, std::uint16_t row, std::uint8_t b = 0);

    friend bool operator==(const Act&, const Act&) = default;
};

// The number of action kinds.
inline constexpr std::size_t act_kinds = static_cast<std::size_t>(Act::Kind::Wheel) + 1;

// A key context. `Editor` carries the editor's mode; two contexts are equal when their kinds are and, for
// `Editor`, their modes.
struct Ctx {
    enum class Kind : std::uint8_t {
        Everywhere,
        Movement,
        Tree,
        Note,
        Sidebar,
        Editor,
        Completion,
        AfterCtrlW,
        AfterG,
        AfterZ,
        Help,
        Conflict,
        QuitHeld,
        Results,
        SearchLine,
        Bookmarks,
        Picker,
        Prompt,
        Question,
        Base,
        Recovery,
        Find,
    };
    Kind kind = Kind::Everywhere;
    EditorMode mode = EditorMode::Normal;  // for `Editor` only

    Ctx() = default;
    Ctx(Kind k) : kind(k) {}  // NOLINT: a context is most often just its kind
    static Ctx editor(EditorMode m) {
        Ctx c(Kind::Editor);
        c.mode = m;
        return c;
    }
    friend bool operator==(const Ctx& a, const Ctx& b) {
        return a.kind == b.kind && (a.kind != Kind::Editor || a.mode == b.mode);
    }
};

inline constexpr std::size_t ctx_kinds = static_cast<std::size_t>(Ctx::Kind::Find) + 1;

// A key of a row: the key code (with its character or function-key number) and the modifiers.
struct Key {
    termkit::KeyCode code = termkit::KeyCode::Char;
    char32_t ch = 0;
    std::uint8_t fn = 0;
    termkit::Modifiers mods{};
};

// One row of the table.
struct Binding {
    Act act;
    Key key;
    std::string_view text;  // English; the help passes it through `tr`
    Ctx ctx;
};

// The rows in their order: 251 of them.
std::span<const Binding> table();

// The English title of a context ("Editor, normal mode" and so on for the editor's modes), and its note
// for the key list (empty for none).
std::string_view title(Ctx ctx);
std::string_view note(Ctx ctx);

}  // namespace ostrel_tui::keys
