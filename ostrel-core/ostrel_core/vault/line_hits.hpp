// What a line search over the notes found: the notes that hold the query, in note order, each with the number
// of its lines that hold it and the first few of them, those a list of results shows. A line is kept as where
// it starts in its note's text rather than as a copy; its shown text is read from the note by `line_text`
// while the notes are those the search read. Only a few lines per note are kept, so a search that finds
// most lines of a large vault (one letter typed) stays small and quick to make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel_core::vault {

struct LineHits {
    // A line holding the query: its number (from 0) and the byte where it starts in the note's text.
    struct Line {
        std::uint64_t number = 0;
        std::size_t at = 0;
        friend bool operator==(const Line&, const Line&) = default;
    };
    // A note found: its position among the notes (`note`), the number of its lines that hold the query
    // (`total`; 0 when only its name holds it) and the first `kept` of those lines (`count` of them, from
    // `lines[first]` on).
    struct Found {
        std::size_t note = 0;
        std::size_t first = 0;
        std::size_t count = 0;
        std::size_t total = 0;
        friend bool operator==(const Found&, const Found&) = default;
    };
    // The lines kept per note.
    static constexpr std::size_t kept = 3;

    std::vector<Found> found;
    std::vector<Line> lines;

    std::size_t size() const { return found.size(); }
    bool empty() const { return found.empty(); }
    std::span<const Line> lines_of(const Found& f) const {
        return std::span(lines).subspan(f.first, f.count);
    }

    // The line starting at byte `line.at` of `text` as a result shows it: trimmed and cut to its first 140
    // characters. A line past the end of `text` is empty.
    static std::string_view line_text(std::string_view text, const Line& line);

    friend bool operator==(const LineHits&, const LineHits&) = default;
};

}  // namespace ostrel_core::vault
