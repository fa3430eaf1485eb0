// Styled text: a Span is text in one style, a Line a row of spans with its own style and alignment, a
// Text a list of lines. Drawing them is the cell buffer's and the widgets' work.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "termkit/style.hpp"

namespace termkit {

enum class Alignment : std::uint8_t { Left, Center, Right };

struct Span {
    std::string text;
    Style style;

    Span() = default;
    Span(std::string t, Style s = {}) : text(std::move(t)), style(s) {}  // NOLINT: a text is a span
    Span(const char* t, Style s = {}) : text(t), style(s) {}             // NOLINT

    // Columns the span takes when drawn (`shown_width`).
    std::size_t width() const;
    friend bool operator==(const Span&, const Span&) = default;
};

// A row of spans. The line's style lies under its spans' styles (theirs patched onto it).
struct Line {
    std::vector<Span> spans;
    Style style;
    Alignment alignment = Alignment::Left;

    Line() = default;
    Line(std::vector<Span> s, Style st = {}, Alignment a = Alignment::Left)  // NOLINT
        : spans(std::move(s)), style(st), alignment(a) {}
    Line(Span s) : spans{std::move(s)} {}               // NOLINT
    Line(std::string t) : spans{Span(std::move(t))} {}  // NOLINT
    Line(const char* t) : spans{Span(t)} {}             // NOLINT

    std::size_t width() const;
    friend bool operator==(const Line&, const Line&) = default;
};

struct Text {
    std::vector<Line> lines;

    Text() = default;
    Text(std::vector<Line> l) : lines(std::move(l)) {}  // NOLINT
    // One line per line feed of the text, all in one style.
    static Text raw(std::string_view text, Style style = {});

    std::size_t width() const;  // of the widest line
    friend bool operator==(const Text&, const Text&) = default;
};

}  // namespace termkit
