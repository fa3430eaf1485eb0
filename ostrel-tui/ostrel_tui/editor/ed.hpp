// The editor of one open text (a note or a script): a vim editor state over the text's rows, its key
// handler, the vault path it edits and the document revision it last took. The App keeps one per tab:
// it makes it when the text is first shown in the editor, reloads it when the document changed elsewhere
// (keeping cursor, scroll and mode), settles it when it leaves it, and runs its own text operations on it
// (`edit`) as single undoable steps.
//
// Positions are characters (Unicode scalar values), as the editor counts them; a caret is a character
// index into the rows joined with "\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/note/text_sides.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/editor/cell.hpp"
#include "ostrel_tui/editor/clip.hpp"
#include "ostrel_tui/editor/scan_memo.hpp"
#include "tevrol/events/events.hpp"
#include "tevrol/lines.hpp"
#include "tevrol/state/state.hpp"

namespace ostrel_tui::editor {

// One of the App's text operations: changes the text in place for the caret and returns the new caret,
// or none when it changed nothing (the rows and the cursor then stay as they are). `may_change`, when
// given, tells from the rows and the cursor alone that the operation would change nothing, so that the
// text need not be joined for it (a typed letter never gets a typographic fix).
struct TextOp {
    using Run = std::function<std::optional<std::size_t>(std::string& text, std::size_t caret)>;
    using Check = std::function<bool(const tevrol::Lines& rows, tevrol::Position cursor)>;
    TextOp(Run r, Check check = {}) : run(std::move(r)), may_change(std::move(check)) {}  // NOLINT
    Run run;
    Check may_change;
};

// Where rows lie in a text: row `head` starts at byte `head_at`, and the last `tail` rows take its last
// `tail_bytes` bytes.
struct Cut {
    std::size_t head = 0;
    std::size_t head_at = 0;
    std::size_t tail = 0;
    std::size_t tail_bytes = 0;
};

// The rows as they were when the text was last taken from or handed to the owner of the file. They share
// their unchanged rows with the editor's, so that comparing the two is cheap, all but a long row that was
// just changed: that one is kept as a copy of its characters, and the editor's own row is not shared, so
// that the next key changes it in place instead of copying it whole.
class Taken {
  public:
    Taken(const tevrol::Lines& rows) { *this = rows; }  // NOLINT
    // Takes the rows; a long row that alone differs from the rows held so far is kept as its characters,
    // brought up to date from where it differs.
    Taken& operator=(const tevrol::Lines& now);
    // The rows held, the long row kept aside (if any) replaced by a row of its own.
    const tevrol::Lines& rows() const { return rows_; }
    // The row kept aside and its characters, or none.
    std::optional<std::size_t> hot() const { return hot_; }
    const tevrol::Line& hot_text() const { return hot_text_; }
    // The row kept aside's length in UTF-8 and its number of CRs.
    std::size_t hot_bytes() const { return hot_bytes_; }
    std::size_t hot_crs() const { return hot_crs_; }
    // The version of the rows taken (`tevrol::Lines::version`): the same rows have it still, and the
    // text's record tells from where a row changed since.
    std::uint64_t version() const { return version_; }
    // Whether `now` are the rows taken.
    friend bool operator==(const tevrol::Lines& now, const Taken& taken);

    // Rows at least this long are kept aside when they alone changed.
    static constexpr std::size_t long_row = 4096;

  private:
    tevrol::Lines rows_;
    std::optional<std::size_t> hot_;
    tevrol::Line hot_text_;
    std::size_t hot_bytes_ = 0, hot_crs_ = 0;
    std::uint64_t version_ = 0;
};

class Ed {
  public:
    // A new editor in Normal mode at the start of the text, with the shared clipboard and the indent hook.
    Ed(ostrel_core::paths::Path path, std::string_view text, std::uint64_t rev, const Clip& clip);

    // Replaces the text. The cursor, the selection and the view's top row stay on the text they were on
    // (rows and characters that the change left alone keep them; a place inside what changed stays where
    // it was); the view's first column and the mode stay: Insert is entered again. History and search go,
    // and the key handler starts afresh.
    void reload(std::string_view text, const Clip& clip);
    // Leaves any mode but Normal and drops pending keys and counts.
    void settle();
    // Whether the rows are the text's lines (line ends made LF).
    bool holds(std::string_view text) const;
    // The cursor as a caret. A program error while the state is being changed.
    std::size_t ci() const;
    // Runs the operation as one recorded editor step: an undo snapshot first (inside an insert it joins
    // the insert's step), then the operation on the joined text, whose result becomes rows and cursor.
    void edit(TextOp op);
    // Puts the cursor on the start of a 0-based line (clamped to the last).
    void go_to_line(std::size_t line);

    ostrel_core::paths::Path path;
    std::uint64_t rev = 0;
    // Whether the tab shows this editor (its mode is not reading).
    bool editing = false;
    // The typed text of the completion list the user closed: no list is offered for it again, until
    // something else is typed.
    std::optional<std::string> dropped_offer;
    // The selected row of the completion list.
    std::size_t offer_sel = 0;
    // How many leading characters of a row are known to hold neither "[[" nor "/", at a version of the
    // rows: the completion list looks for them again only after those (`app::offer`), so typing on a long
    // row costs the characters typed. A cache: kept up to date by the const lookups.
    struct OfferScan {
        std::uint64_t version = 0;
        std::size_t row = 0;
        std::size_t clean = 0;
    };
    mutable OfferScan offer_scan;
    // The rows as they were when the text was last taken from or handed to the owner of the file (at
    // `rev`), joined exactly the owner's text; they share their unchanged rows with the state's, so
    // comparing the two is cheap. None when the owner's text may differ (it made line ends LF).
    std::optional<Taken> taken;
    // Where rows lie in the text at `rev`, when the last change was handed over from its rows.
    Cut cut;
    // The code and front-matter state of the rows walked so far; shared with the editor's recorded
    // typographic fixes, which "." may run again.
    std::shared_ptr<ScanMemo> memo = std::make_shared<ScanMemo>();
    tevrol::events::EditorEventHandler keys;
    Cell<tevrol::state::EditorState> state;
};

// The text split at every "\n"; a text ending in "\n" has an empty last line, the empty text one line.
std::vector<std::string_view> lines_of(std::string_view text);
// The editor rows of a text: line ends made LF, then one row per line.
tevrol::Lines rows(std::string_view text);
// The rows joined with "\n".
std::string joined(const tevrol::state::EditorState& state);
// The rows joined with "\n", made from `was_text` (the rows `was` joined) and only the rows of `rows` that
// it does not share with `was` at either end: a key costs copying the text, not encoding every row. None
// when `was_text` does not have the rows `was` has, or a changed row holds a CR (the owner of the text
// would make it a line end).
// `cut` tells where rows lie in `was_text` (a zero cut always holds) and becomes the cut of the result:
// typing on one row then finds the changed rows without walking the text.
std::optional<std::string> joined_since(const tevrol::Lines& rows, const tevrol::Lines& was,
                                        std::string_view was_text, Cut& cut);
// A change of a text: its `removed` bytes at `from` replaced by `text`.
struct TextChange {
    std::size_t from = 0;
    std::size_t removed = 0;
    std::string text;
};
// As `joined_since`, the change that makes the rows' text from `was_text`, no larger than it must be: a
// key costs the bytes it changes.
std::optional<TextChange> changed_since(const tevrol::Lines& rows, const tevrol::Lines& was,
                                        const ostrel_core::note::TextPieces& was_text, Cut& cut);
// As above, from the rows taken: a long row changed alone is compared with its kept characters, and
// only the characters that differ are encoded, so a key costs about the bytes it changes.
std::optional<TextChange> changed_since(const tevrol::Lines& rows, const Taken& was,
                                        const ostrel_core::note::TextPieces& was_text, Cut& cut);
// The caret of a cursor in the rows: the lengths + 1 of the rows above, plus the column clamped to its
// row; a cursor below the last row stands at the end.
std::size_t caret_of(const tevrol::Lines& lines, tevrol::Position cursor);
// Replaces the state's rows with those of the text and puts the cursor on the caret, clamped to the new
// rows. No undo snapshot is taken.
void put(tevrol::state::EditorState& state, std::string_view text, std::size_t caret);

}  // namespace ostrel_tui::editor
