// Inline spans: one line of a note cut into styled runs for the reading view. The spans cover the whole
// line in order; a construct that does not close is plain text.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_core::md {

// One run of a line. Texts are views into the line unless they are `std::string`.
struct Span {
    struct Text {  // plain text; empty where a "%%" comment stood
        std::string_view text;
        bool operator==(const Text&) const = default;
    };
    struct Bold {
        std::string_view text;
        bool operator==(const Bold&) const = default;
    };
    struct Italic {
        std::string_view text;
        bool operator==(const Italic&) const = default;
    };
    struct Code {
        std::string_view text;
        bool operator==(const Code&) const = default;
    };
    struct Strike {
        std::string_view text;
        bool operator==(const Strike&) const = default;
    };
    struct Highlight {
        std::string_view text;
        bool operator==(const Highlight&) const = default;
    };
    struct WikiLink {  // also an embed ("![[...]]"): the link text without alias, and the text to show
        std::string link;
        std::string shown;
        bool operator==(const WikiLink&) const = default;
    };
    struct Link {  // "[text](destination)", also with "!" before
        std::string_view text;
        std::string_view destination;
        bool operator==(const Link&) const = default;
    };
    struct Tag {  // with its "#"
        std::string_view tag;
        bool operator==(const Tag&) const = default;
    };
    struct Math {
        std::string_view text;
        bool operator==(const Math&) const = default;
    };
    struct Footnote {  // "[^label]"; an inline footnote "^[text]" has the byte 0x01 and its text as label
        std::string label;
        bool operator==(const Footnote&) const = default;
    };

    // The alternatives in their fixed order (the index is the span's kind).
    using Kind =
        std::variant<Text, Bold, Italic, Code, Strike, Highlight, WikiLink, Link, Tag, Math, Footnote>;
    Kind kind;

    bool operator==(const Span&) const = default;
};

// The spans of one line, in order.
std::vector<Span> spans(std::string_view line);
// The same into `out` (cleared first), so that a caller can keep one buffer.
void spans_into(std::string_view line, std::vector<Span>& out);

}  // namespace ostrel_core::md
