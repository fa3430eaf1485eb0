// A pull reader for the XML parts of document packages: one event per call, names as written, no DTD.
// The reader never loads or defines anything: a DOCTYPE (internal subset included) is passed over, only the
// five predefined entities and character references are decoded, and every other reference is dropped, so a
// part can neither pull in other files nor grow by expansion. Element nesting is capped at `kMaxDepth`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_content::xml {

// Elements may nest this deep; one more is an error, so hostile input cannot grow the callers' stacks.
inline constexpr std::size_t kMaxDepth = 4096;

// A streamed text is read ahead at most this far past the construct being read: a longer tag or text run is
// an error, and so is anything a real error is found in.
inline constexpr std::size_t kMaxPiece = std::size_t{64} << 20;

// One attribute of a start or empty element: the qualified name and the value as written between its quotes.
struct Attr {
    std::string_view name;
    std::string_view raw;
};

// One event. Its views point into the input or into the reader and stay valid until the next call of `next`.
struct Event {
    enum Type : std::uint8_t { Start, End, Empty, Text, Cdata, Eof };
    Type type = Eof;
    std::string_view name;        // Start, End, Empty: the qualified name, prefix included
    std::string_view text;        // Text: the decoded text, untrimmed; Cdata: the section's content
    std::span<const Attr> attrs;  // Start, Empty: in the order written; malformed ones are left out

    // The first attribute with exactly this qualified name ("w:val" is not "val"), or null.
    const Attr* find(std::string_view qname) const;
};

// Why the input is not well-formed, and where (a byte offset into the input).
struct Error {
    const char* what;
    std::size_t offset;
};

// The attribute-value normalisation: the five predefined entities and character references become their
// characters, and every literal tab, line feed and carriage return a blank. The value is the raw text itself
// when nothing needs changing (no copy); otherwise it is built in `scratch`. None for an undefined entity,
// a bare "&" or a character reference to no character.
std::optional<std::string_view> value(std::string_view raw, std::string& scratch);

// Text content as a Text event gives it: the predefined entities and character references decoded, other
// references dropped, line ends made "\n". The text is the raw text itself when nothing needs changing (no
// copy); otherwise it is built in `scratch`.
std::string_view text(std::string_view raw, std::string& scratch);

// XML text that arrives in pieces (a part being inflated), for texts too large to hold whole.
class Source {
  public:
    virtual ~Source() = default;
    // Writes up to `max` (> 0) further bytes to `into`: how many, 0 at the end of the text, none when the
    // text cannot be read further (damaged, or over a budget the source keeps).
    virtual std::optional<std::size_t> read(char* into, std::size_t max) = 0;
};

// Reads one XML text held in memory, or pulled from a `Source` piece by piece. The text (or the source) must
// outlive the reader; events stay valid until the next call of `next`.
class Reader {
  public:
    explicit Reader(std::string_view xml) : in_(xml) {}
    // Pulls `chunk` bytes at a time; only the unread rest of the text and the construct being read are
    // held, so memory follows the longest tag or text run, not the text's size.
    explicit Reader(Source& source, std::size_t chunk = std::size_t{1} << 20)
        : source_(&source), chunk_(chunk == 0 ? 1 : chunk) {}

    // The next event. Comments, processing instructions, the XML declaration and a DOCTYPE give no event.
    // Errors: an unterminated construct, a bad name, an end tag that does not match its start tag, an end of
    // input with elements open, nesting deeper than `kMaxDepth`. After an error or Eof every call repeats it.
    std::expected<Event, Error> next();

    // The text as written from the end of the last event up to the first `until` after it (not included),
    // for a caller that reads a run of simple markup itself: none when the text ends or fails first, or
    // when `until` is not within `most` bytes. Nothing is consumed; the last event's views are no longer
    // valid afterwards.
    std::optional<std::string_view> peek(std::string_view until, std::size_t most);
    // The text as written from the end of the last event on: at least `least` bytes of it, fewer only when
    // the text ends first (the rest of it then); none when the text fails first. For a caller that reads
    // runs of simple markup itself; nothing is consumed, and the last event's views are no longer valid.
    std::optional<std::string_view> ahead(std::size_t least);
    // Passes over `n` bytes of what `peek` or `ahead` gave, as if read. The caller answers for them: the
    // reader checks nothing in them, so they must hold no element left open or closed, and no error the
    // caller would miss.
    void skip(std::size_t n) { pos_ += n; }

    // Elements open after the last event (a Start counts, an Empty does not).
    std::size_t depth() const { return open_.size(); }
    // Bytes of the text read up to the last event.
    std::size_t offset() const { return base_ + pos_; }

  private:
    std::expected<Event, Error> step();
    bool refill();
    std::expected<Event, Error> fail(const char* what, std::size_t at);
    std::expected<Event, Error> tag();
    std::expected<Event, Error> end_tag();
    std::expected<Event, Error> markup();
    bool skip_past(std::string_view terminator);
    bool skip_doctype();

    std::string_view in_;
    std::size_t pos_ = 0;
    // The names of the open elements, one after another in `open_names_`: copies, since a streamed text
    // moves under them.
    std::string open_names_;
    std::vector<std::size_t> open_;  // where each open element's name starts in `open_names_`
    std::vector<Attr> attrs_;
    std::string scratch_;
    std::optional<Error> error_;
    bool done_ = false;
    Source* source_ = nullptr;
    std::size_t chunk_ = 0;
    std::string buffer_;    // streamed: the text from `base_` on
    std::size_t base_ = 0;  // streamed: bytes of the text dropped from the front of `buffer_`
    bool drained_ = false;  // streamed: the source has given its last byte
};

}  // namespace ostrel_content::xml
