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
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/event.hpp"
#include "tevrol/state/mode.hpp"

namespace ostrel_tui::keys {

using EditorMode = tevrol::state::EditorMode;
// Actions are the pickers' own: one type for keys, picker rows, the palette and the mouse.
using pick::Act;
using pick::AgentAct;
using pick::PickKind;
using pick::PKind;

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
