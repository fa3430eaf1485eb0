// The operations that slash commands carry out on a note's text: wrapping text in emphasis markers,
// giving lines a heading, list, task or quote marker (or taking it away again), and inserting snippets.
// Positions are character positions; a position beyond the end of the text stands for the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ostrel_core/edit/positions.hpp"

namespace ostrel_core::edit {

// The kind a `Line` operation gives to each selected line.
struct LineKind {
    enum class Type : std::uint8_t { Heading, Bullet, Numbered, Task, Quote };
    Type type = Type::Bullet;
    std::uint8_t level = 0;  // 1 to 6 for a heading

    friend bool operator==(const LineKind&, const LineKind&) = default;
};

// What a command does to the text.
struct EditOp {
    // Puts the markers around the selection, or inserts both with the caret between them.
    struct Wrap {
        std::string_view open;
        std::string_view close;
        friend bool operator==(const Wrap&, const Wrap&) = default;
    };
    // Gives each selected line the kind's marker, or takes it away again.
    struct Line {
        LineKind kind;
        friend bool operator==(const Line&, const Line&) = default;
    };
    // Inserts the snippet; one NUL in it marks where the caret goes (and is not inserted).
    struct Insert {
        std::string snippet;
        friend bool operator==(const Insert&, const Insert&) = default;
    };

    std::variant<Wrap, Line, Insert> op;

    friend bool operator==(const EditOp&, const EditOp&) = default;
};

// A selection (or a caret when both ends are equal) as character positions.
using Selection = std::pair<CharPos, CharPos>;

// Carries out `op` on the selection from `start` to `end` of `text` and returns the new selection.
Selection apply(std::string& text, CharPos start, CharPos end, const EditOp& op);

}  // namespace ostrel_core::edit
