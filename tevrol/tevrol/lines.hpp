// The editor's text: a list of lines, each a list of characters (Unicode scalar values, no line ends),
// with constant-time access by (row, column). Lines are shared immutable pieces grouped in shared chunks
// and copied on write, so a copy of the whole text (an undo snapshot) costs a few pointers per chunk and
// two versions of a large text share every line that neither changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tevrol/position.hpp"

namespace tevrol {

using Line = std::u32string;

class Lines {
  public:
    Lines() = default;
    Lines(const Lines&) = default;
    Lines(Lines&&) noexcept = default;
    Lines& operator=(Lines&&) noexcept = default;
    // Takes the other's rows; the chunks both already share are left alone, so making a copy of a text
    // that differs from this one in a row or two costs a pointer comparison per chunk.
    Lines& operator=(const Lines& other);
    explicit Lines(std::vector<Line> rows);
    Lines(std::initializer_list<std::u32string_view> rows);
    // The text split at every line feed; an empty text gives one empty line.
    static Lines from_text(std::string_view utf8);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The row; `row` must exist.
    const Line& operator[](std::size_t row) const;
    // The row, or none when it does not exist.
    const Line* get(std::size_t row) const;
    // The row's number of characters; 0 for a row that does not exist.
    std::size_t len(std::size_t row) const;
    // max(len − 1, 0): the column of the row's last character (0 for an empty or missing row).
    std::size_t last_col(std::size_t row) const;
    // The character at a position, or none past the row's end or for a missing row.
    std::optional<char32_t> at(Position p) const;
    // The row for changing in place; copies it (and its chunk) first when a snapshot shares it.
    Line& edit(std::size_t row);
    // The same, for a change that leaves the row's first `head` and last `tail` characters as they are
    // (`kept_since` then knows it).
    Line& edit(std::size_t row, std::size_t head, std::size_t tail);
    // Puts `line` in place of the row; the row it replaces is let go, never copied, even when a snapshot
    // shares it. `row` must exist.
    void replace(std::size_t row, Line line);

    // A number that tells this state of the text: every change gives a new one, which no other text has
    // (a copy shares it until either changes).
    std::uint64_t version() const { return version_; }
    // What a row kept of itself: its first `head` and its last `tail` characters then are its first and
    // last now. Either may pass the row's length (all of it was kept there); the two may overlap.
    struct Kept {
        std::size_t head = 0;
        std::size_t tail = 0;
    };
    // What row `row` kept since the text was at `since`, from the record of the last changes; none when it
    // is not known: `since` is not one of this text's recent states, or rows came or went since. A long
    // row changed by typing is then compared or wrapped again only from the changed place.
    std::optional<Kept> kept_since(std::uint64_t since, std::size_t row) const;
    // The first row that changed, came or went since the text was at `since` (every row before it is
    // as it was then; the largest `std::size_t` when nothing changed), from the record of the last
    // changes; none when `since` is not one of this text's recent states. What the rows above a row
    // decide for it is then kept without a copy of the text to compare with (a copy would share the
    // row being typed into, and the next key would copy it).
    std::optional<std::size_t> changed_from(std::uint64_t since) const;

    // The next and the previous position in reading order: the characters of each row, an empty row
    // being one position without a character; none past the end or before the start. A column past its
    // row's end counts as the row's last position.
    std::optional<Position> next(Position p) const;
    std::optional<Position> prev(Position p) const;

    // Inserts before row `at` (at the end when `at` is past the last row).
    void insert(std::size_t at, Line line);
    void insert(std::size_t at, std::vector<Line> rows);
    void push_back(Line line) { insert(size_, std::move(line)); }
    // Removes up to `count` rows from `at` on and returns them.
    std::vector<Line> remove(std::size_t at, std::size_t count);
    void clear();

    // Cuts row p.row at p.col (clamped to its length); the rest becomes a new row after it.
    void split(Position p);
    // Appends row + 1 to row; nothing when there is no row below.
    void join(std::size_t row);

    // Removes the inclusive range from `start` to `end`. A range from column 0 of its first row to the
    // last column of its last row removes those rows whole; any other range joins what is left of its
    // first and last rows. A start column past its row's end stands for that row's line break. Returns
    // the removed text as lines (joined with line feeds it is the removed text); nothing when end < start.
    std::vector<Line> extract(Position start, Position end);
    // What `extract` would return, leaving the lines as they are.
    std::vector<Line> copy(Position start, Position end) const;

    std::vector<Line> to_vector() const;
    // The character offset of a position in `text()` (a line feed counts one), the column clamped to its
    // row's length and the row to the last; and back from such an offset (clamped to the text's end).
    std::size_t offset_of(Position p) const;
    Position position_at(std::size_t offset) const;
    // The lines joined by line feeds, as UTF-8.
    std::string text() const;

    // Every match of `pattern` in reading order, by the position of its first character: runs of one
    // line that equal the pattern character by character, compared by full lower-case forms; matches do
    // not overlap and an empty pattern matches nothing.
    std::vector<Position> find(std::u32string_view pattern) const;

    // How many leading rows, and how many trailing rows, this and `other` share as the same row objects:
    // rows of a copy that neither changed since, equal without comparing their characters. A pointer
    // comparison per chunk, and per row of a chunk they do not share. The two counts may overlap when
    // one text is all of the other's rows.
    std::size_t shared_head(const Lines& other) const;
    std::size_t shared_tail(const Lines& other) const;

    friend bool operator==(const Lines& a, const Lines& b);

  private:
    using LinePtr = std::shared_ptr<Line>;
    struct Chunk {
        std::vector<LinePtr> rows;
    };
    using ChunkPtr = std::shared_ptr<Chunk>;

    std::pair<std::size_t, std::size_t> locate(std::size_t row) const;
    Chunk& own_chunk(std::size_t ci);
    // Replaces `remove_count` rows from `at` on by `add`; the removed rows go to `removed` when given.
    void splice(std::size_t at, std::size_t remove_count, std::vector<LinePtr> add,
                std::vector<Line>* removed);
    void reindex(std::size_t from_chunk);
    // How many leading, and how many trailing, chunks this and `b` share as the same chunk objects.
    std::size_t same_chunks_ahead(const Lines& b) const;
    std::size_t same_chunks_behind(const Lines& b) const;

    // A change of one row's characters, by the version it gave.
    struct Step {
        std::uint64_t version;
        std::size_t row, head, tail;
    };
    static std::uint64_t next_version();
    // Records a change of row `row` that kept `head` and `tail` characters.
    void changed(std::size_t row, std::size_t head, std::size_t tail);
    // Records that rows came or went from row `from` on: no earlier state of a row is known any more.
    void restructured(std::size_t from);
    // Gives the text a new version and records that a change touched row `row` first.
    void touched(std::size_t row);

    std::vector<ChunkPtr> chunks_;
    std::vector<std::size_t> starts_;  // the first row of each chunk
    std::size_t size_ = 0;
    std::uint64_t version_ = next_version();
    // The oldest known state, and the row changes since it, oldest first.
    std::uint64_t known_from_ = version_;
    std::vector<Step> steps_;
    // The same for `changed_from`, which restructuring does not clear: each change's first row.
    struct Touch {
        std::uint64_t version;
        std::size_t row;
    };
    std::uint64_t touched_from_ = version_;
    std::vector<Touch> touched_;
};

}  // namespace tevrol
