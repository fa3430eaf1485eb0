// One Markdown note of the open vault: its path, its text with LF line ends, the line-ending kind of its
// file and what is derived from the text (links, embeds, tags, headings, aliases, front-matter
// properties), taken from one reading of each revision of the text. The vault owns its notes; the
// scan builds them (`with_eol`), edits go through `edit` or `change` (or `take_edit` and `reparse`), saving
// writes `file_text`.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/note/headings.hpp"
#include "ostrel_core/note/held.hpp"
#include "ostrel_core/note/marks.hpp"
#include "ostrel_core/note/text_buffer.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/props/prop.hpp"
#include "ostrel_core/text/shared.hpp"
#include "ostrel_core/text/text_list.hpp"

namespace ostrel_core::note {

using Path = paths::Path;
using FileTime = std::chrono::system_clock::time_point;

// The next revision number of the process: every call gives a new one, starting at 1. Safe from any thread.
std::uint64_t next_rev();

// What `reparse` found changed, for the vault's cache generations.
struct Reparsed {
    bool aliases = false;
    bool headings = false;
    bool links = false;
};

// A text that is either a view of the note's own text or a rewritten copy of it.
class FileText {
  public:
    explicit FileText(std::string_view borrowed) : text_(borrowed) {}
    explicit FileText(std::string owned) : text_(std::move(owned)) {}
    std::string_view view() const {
        return std::visit([](const auto& t) { return std::string_view(t); }, text_);
    }
    bool is_owned() const { return std::holds_alternative<std::string>(text_); }

  private:
    std::variant<std::string_view, std::string> text_;
};

// A note's front-matter properties as formula values, made from the note's front matter only when first
// asked for: every note of a vault is read before its first frame, which shows none of them (the rows of
// bases are their only reader). Until then nothing of them is kept but that they wait: the front matter is
// read again from the note's text then, so that the entries read with the note are not held by every note
// of the vault meanwhile. Asked for on several threads at once, they are made once; the note itself is
// changed (set, moved into) only by the thread that owns it, as its other members are.
class LazyProperties {
  public:
    using Object = bases::expr::Value::Object;

    LazyProperties() = default;
    // A copy of waiting values waits too (its note's copy has the same text); made ones are shared.
    LazyProperties(const LazyProperties& other);
    LazyProperties(LazyProperties&& other) noexcept;
    LazyProperties& operator=(const LazyProperties& other);
    LazyProperties& operator=(LazyProperties&& other) noexcept;
    ~LazyProperties() = default;

    // The values, made now from the front matter of `text` (the note's text) when they wait.
    const text::Shared<Object>& get(std::string_view text) const;
    // The values wait to be made from the note's front matter, which has entries.
    void defer();
    // Holds no properties.
    void clear();

  private:
    enum State : std::uint8_t { kMade, kWaiting, kMaking };
    mutable std::atomic<std::uint8_t> state_{kMade};
    mutable text::Shared<Object> value_;
};

struct Note {
    Path path;
    std::string name;
    // The text with LF line ends, whole (a run of `change` calls leaves room for typing inside it, which
    // this closes first; see `TextBuffer`).
    const std::string& text() const { return text_.str(); }
    // The text as it lies, in two pieces around that room, read without closing it: for the thread that
    // changes the note (the one that types), which so reads it at every key without moving it.
    TextPieces text_pieces() const { return text_.pieces(); }
    std::size_t text_size() const { return text_.size(); }
    // The exact file text, kept only when `text` and `eol` cannot give it back (mixed line ends); held
    // apart, since almost no note needs it.
    Held<std::string> raw;
    // Links, tags, embeds and properties are shared with the rows made from the note (`Shared`).
    text::Shared<text::TextList> links;
    text::Shared<text::TextList> tags;
    Headings headings;
    std::vector<std::string> aliases;
    // The targets of the embeds, empty ones left out.
    text::Shared<text::TextList> embeds;
    // The front-matter properties that have a key, as formula values in line order (`bases::prop_values`),
    // made when first asked for (`LazyProperties`).
    const text::Shared<bases::expr::Value::Object>& properties() const {
        return properties_.get(text_.str());
    }
    // Modification time of the file at its last read; none when the file had not rested 2 s by then, when
    // the time is unknown, or after `keep_pending` changed the note.
    std::optional<FileTime> file_time;
    std::uint64_t size = 0;
    std::uint64_t rev = 0;
    // The identity of the note's file (device and inode of its entry, a link not followed) where the scan
    // last listed it or the program last wrote it; both zero when unknown. Another program's rename keeps
    // it, so the scan can tell a note renamed from one deleted.
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    // The file text was read through a link that leads out of the vault's real folder: the user's note,
    // whose text no script and no language model is given (the edits made on it keep this).
    bool read_outside = false;
    // The walk found its file as a link (the user's: there when the vault was opened, or made where
    // nothing was), or as a link that another program put where the walks saw a regular file (`swapped`):
    // nothing is written through that while the vault stays open.
    bool linked = false;
    bool swapped = false;
    md::Eol eol = md::Eol::Lf;
    // Kept from the last reading of an edited note, for the next edit; held apart, since most notes of a
    // vault are never edited.
    Held<Marks> marks;

    // A note read from `file_text`; `eol` is kept only when the text has no line end at all.
    static Note with_eol(Path path, std::string file_text, md::Eol eol);

    // Takes a text read from the file (read inside the vault until the reader says otherwise).
    void take_file(std::string file_text);
    // Sets the edited text; the caller runs `reparse`.
    void take_edit(std::string edited);
    // Carries a pending edit over a scan; true when `text` changed (the caller then runs `reparse`).
    bool keep_pending(const std::string& text, md::Eol eol, const Held<std::string>& raw);
    // Reads the whole text again.
    Reparsed reparse();
    // Takes the edited text (line ends made LF) and reads again only the lines the change reaches, or the
    // whole text where it may reach further (front matter, code fences, math blocks); what it finds is
    // that of `take_edit` and `reparse`.
    Reparsed edit(std::string edited);
    // `edit` of the text with its `removed` bytes at `from` replaced by `inserted`, changed in place.
    Reparsed change(std::size_t from, std::size_t removed, std::string_view inserted);
    // Readies the note for a run of `change` calls, so that the first of them costs what the others do:
    // keeps the marks of a whole reading (a note read by the scan has none) and room for typing after
    // the text. What the note holds stays as it is.
    void ready_edit();
    // The text's word and character counts when the marks keep them for this revision (from
    // `ready_edit` on, through every `edit` and `change`); none otherwise.
    std::optional<md::Counts> current_counts() const;
    // The text as it goes to disk: `raw`, or `text()` with the note's line ends (a view when they are LF).
    FileText file_text() const;

  private:
    Reparsed read_all(bool keep_marks);
    // Where a partial reading of a change ending at `end` may stop, or the text's size.
    std::size_t reach_after(std::size_t end) const;
    Reparsed reread_change(std::string_view head, std::size_t from, std::size_t removed, std::size_t inserted,
                           std::size_t lf_removed, std::size_t old_size);

    TextBuffer text_;
    LazyProperties properties_;
};

}  // namespace ostrel_core::note
