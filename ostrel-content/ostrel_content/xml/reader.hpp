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

// Reads one XML text held in memory. The text must outlive the reader and every event it gave.
class Reader {
  public:
    explicit Reader(std::string_view xml) : in_(xml) {}

    // The next event. Comments, processing instructions, the XML declaration and a DOCTYPE give no event.
    // Errors: an unterminated construct, a bad name, an end tag that does not match its start tag, an end of
    // input with elements open, nesting deeper than `kMaxDepth`. After an error or Eof every call repeats it.
    std::expected<Event, Error> next();

    // Elements open after the last event (a Start counts, an Empty does not).
    std::size_t depth() const { return open_.size(); }
    std::size_t offset() const { return pos_; }

  private:
    std::expected<Event, Error> fail(const char* what, std::size_t at);
    std::expected<Event, Error> tag();
    std::expected<Event, Error> end_tag();
    std::expected<Event, Error> markup();
    bool skip_past(std::string_view terminator);
    bool skip_doctype();

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<std::string_view> open_;
    std::vector<Attr> attrs_;
    std::string scratch_;
    std::optional<Error> error_;
    bool done_ = false;
};

}  // namespace ostrel_content::xml
