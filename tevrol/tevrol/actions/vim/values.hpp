// The values the vim actions carry: regions of text, operators and their targets, motions, text objects
// and scroll kinds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tevrol/position.hpp"

namespace tevrol::actions::vim {

// A stretch of text: characters from `start` to the exclusive `end` across rows (the row breaks between
// them belong to it), or whole rows `first` to `last`, both included.
struct Region {
    enum class Kind : std::uint8_t { Chars, Lines };
    Kind kind = Kind::Chars;
    Position start, end;
    std::size_t first = 0, last = 0;

    static Region chars(Position s, Position e) { return {Kind::Chars, s, e, 0, 0}; }
    static Region lines(std::size_t f, std::size_t l) { return {Kind::Lines, {}, {}, f, l}; }
    friend bool operator==(const Region&, const Region&) = default;
};

enum class Operator : std::uint8_t {
    Delete,
    Change,
    Yank,
    Indent,
    Outdent,
    ToggleCase,
    Lowercase,
    Uppercase
};

}  // namespace tevrol::actions::vim

namespace tevrol::actions::vim::motion {

// The keyed motions in their declared order; `Find` (number 19) is the character find of f, F, t, T.
enum class MotionKey : std::uint8_t {
    Left,               // h, Left
    Right,              // l, Right
    Up,                 // k, Up
    Down,               // j, Down
    ScreenUp,           // gk
    ScreenDown,         // gj
    LineStart,          // 0, Home
    FirstNonBlank,      // ^
    FirstNonBlankDown,  // _
    LineEnd,            // $, End
    Column,             // |
    ScreenLineStart,    // g0
    ScreenLineEnd,      // g$
    WordForward,        // w, W
    WordEnd,            // e, E
    WordBackward,       // b, B
    WordEndBackward,    // ge, gE
    FirstRow,           // gg
    LastRow,            // G
    Find,               // f, F, t, T
    RepeatFind,         // ;  ,
    MatchPair,          // %
    ParagraphForward,   // }
    ParagraphBackward,  // {
    ViewTop,            // H
    ViewMiddle,         // M
    ViewBottom,         // L
};

struct Motion {
    MotionKey key = MotionKey::Left;
    // The WORD flag of w, e, b, ge; the reverse flag of ; (set for ,).
    bool flag = false;
    // For Find: the character (the placeholder until the key handler fills it), direction and till.
    char32_t ch = no_char;
    bool forward = false;
    bool till = false;

    static Motion keyed(MotionKey k, bool flag = false) { return {k, flag, no_char, false, false}; }
    static Motion find(bool forward, bool till) { return {MotionKey::Find, false, no_char, forward, till}; }
    bool is_find() const { return key == MotionKey::Find; }
    friend bool operator==(const Motion&, const Motion&) = default;
};

}  // namespace tevrol::actions::vim::motion

namespace tevrol::actions::vim::object {

enum class ObjectKind : std::uint8_t { Word, Paragraph, Quote, Bracket };

struct TextObject {
    ObjectKind kind = ObjectKind::Word;
    bool around = false;
    // The WORD flag of a word object.
    bool big = false;
    // The quote character (in `open`), or the bracket pair.
    char32_t open = 0;
    char32_t close = 0;
    friend bool operator==(const TextObject&, const TextObject&) = default;
};

}  // namespace tevrol::actions::vim::object

namespace tevrol::actions::vim::screen {

enum class ScrollKind : std::uint8_t {
    HalfPageDown,    // Ctrl-d
    HalfPageUp,      // Ctrl-u
    PageDown,        // Ctrl-f, PageDown
    PageUp,          // Ctrl-b, PageUp
    CursorToTop,     // zt
    CursorToMiddle,  // zz
    CursorToBottom,  // zb
};

}  // namespace tevrol::actions::vim::screen

namespace tevrol::actions::vim {

using motion::Motion;
using object::TextObject;

// What an Operate action acts on.
struct OpTarget {
    enum class Kind : std::uint8_t { Motion, Object, Line };
    Kind kind = Kind::Line;
    motion::Motion motion;
    object::TextObject object;

    static OpTarget of(motion::Motion m) { return {Kind::Motion, m, {}}; }
    static OpTarget of(object::TextObject o) { return {Kind::Object, {}, o}; }
    static OpTarget line() { return {Kind::Line, {}, {}}; }
    friend bool operator==(const OpTarget&, const OpTarget&) = default;
};

}  // namespace tevrol::actions::vim
