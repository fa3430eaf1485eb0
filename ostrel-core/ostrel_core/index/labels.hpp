// The labels the file pickers score, lower-cased once per state of the vault and laid out one after another:
// scoring a query then reads one block of memory instead of tens of thousands of strings spread over the
// heap. Rows come in the quick switcher's order: each note under its name, followed by one row per alias
// ("alias → name"), then every other file under its file name. Every note and other file also has its
// path's text form lower-cased (the text a label that does not match is scored against instead). The vault
// keeps one and builds it again when a note or file is added, removed or renamed, or aliases change
// (`Vault::labels`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::note {
struct Note;
}

namespace ostrel_core::index {

class Labels {
  public:
    // A lower-cased text (a label or a path text), with the ASCII bytes it holds as a set (`letters_of`).
    struct Span {
        std::size_t at = 0;
        std::size_t len = 0;
        std::uint64_t letters = 0;
        bool ascii = true;
    };
    // One candidate row: its label and the note or file it stands for.
    struct Row {
        Span label;
        // The note's position in the vault's notes, or the notes' count plus the file's position.
        std::uint32_t owner = 0;
        // 0 for a note's name or a file's name, else 1 + the position of the alias among the note's.
        std::uint32_t alias = 0;
    };

    Labels() = default;
    static Labels build(std::span<const note::Note> notes, std::span<const paths::Path> files);

    // Every row, in the quick switcher's order.
    std::span<const Row> rows() const { return rows_; }
    // The row of each note's name, by note position.
    std::span<const std::uint32_t> note_rows() const { return note_rows_; }
    // The lower-cased path text of an owner (see `Row::owner`).
    const Span& path(std::uint32_t owner) const { return paths_[owner]; }
    std::string_view label_text(const Span& s) const { return std::string_view(labels_).substr(s.at, s.len); }
    std::string_view path_text(const Span& s) const {
        return std::string_view(paths_text_).substr(s.at, s.len);
    }
    std::size_t notes() const { return notes_; }

    // The set of ASCII bytes of `s` as bits (a byte's bit is its low six bits): a text can only hold a
    // query's bytes in order when it holds every bit of the query's set.
    static std::uint64_t letters_of(std::string_view s);

  private:
    // Appends the lower-cased `parts` to `to`, one after another, as one span.
    Span add(std::string& to, std::initializer_list<std::string_view> parts);

    // The labels in row order, and apart from them the path texts, so that a scan of the labels reads
    // nothing else.
    std::string labels_;
    std::string paths_text_;
    std::vector<Row> rows_;
    std::vector<std::uint32_t> note_rows_;
    std::vector<Span> paths_;
    std::size_t notes_ = 0;
    std::string scratch_;
};

}  // namespace ostrel_core::index
