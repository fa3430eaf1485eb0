// The YAML event stream of a text: one event at a time, with scalar styles, anchors and tags as written.
// Front matter reading and the document summaries of `yaml/shape.hpp` sit on top of it. The parser never
// expands aliases and refuses input nested deeper than `max_depth`, so hostile text cannot make it grow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::yaml {

enum class EventKind : std::uint8_t {
    StreamStart,
    DocumentStart,
    DocumentEnd,
    MappingStart,
    MappingEnd,
    SequenceStart,
    SequenceEnd,
    Scalar,
    Alias,
    StreamEnd,
};

enum class Style : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// One parser event. `anchor` numbers the anchors of a stream from 1 in the order they are defined (0: no
// anchor); for an alias it is the number of the anchor referred to, 0 when no such anchor was defined.
struct Event {
    EventKind kind = EventKind::StreamEnd;
    std::string text;  // a scalar's value; an alias's anchor name
    Style style = Style::Plain;
    std::uint32_t anchor = 0;
    std::optional<std::string> tag;  // the resolved tag, e.g. "tag:yaml.org,2002:str"
    std::size_t line = 0;            // where the event starts, counted from 0
    std::size_t column = 0;
    std::size_t index = 0;  // characters before the event (a CR LF pair counts as two)
};

// Why a text is not YAML: an error of kind `InvalidData` whose text is the problem, with the place where the
// reader gave up (counted from 0; its index counts a CR LF pair as two characters).
errors::Error failure(std::string problem, errors::Place place);

// Deepest nesting of collections that a text may have; deeper input is an error.
inline constexpr std::size_t max_depth = 256;

// Reads the events of one text. The text must outlive the parser.
class Parser {
  public:
    explicit Parser(std::string_view text);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The next event. After an error or the stream end every further call gives the same error or end.
    errors::Result<Event> next();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel_core::yaml
