/*
 * Turns libyaml's pull parser into a stream of self-contained `Event` values. `Parser` forwards to
 * `Impl`, which owns the libyaml state; each `next` call takes one raw event, copies out what the
 * caller needs and frees the raw one. Nesting depth and anchor numbers are updated as events pass,
 * so they describe only the text read so far. An error or the stream end is remembered and
 * answered from memory, and libyaml is not called again after either.
 */
#include "ostrel_core/yaml/events.hpp"

#include <yaml.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

namespace ostrel_core::yaml {

struct Parser::Impl {
    yaml_parser_t parser{};
    // Set once libyaml's parser is initialized; the destructor deletes the parser only then.
    bool ready = false;
    std::size_t depth = 0;
    std::uint32_t anchors = 0;
    // The latest number given to each anchor name. An alias is looked up here when it is met, so
    // it refers to the definition before it, not to a later one.
    std::unordered_map<std::string, std::uint32_t> anchor_numbers;
    std::optional<errors::Error> failed;
    bool ended = false;

    // Kept beside libyaml's own view of the text so that `at_byte` can count lines and columns
    // from a byte offset.
    std::string_view input;

    explicit Impl(std::string_view text) : input(text) {
        if (yaml_parser_initialize(&parser) == 0) {
            failed = failure("the YAML reader could not start", {});
            return;
        }
        ready = true;
        // libyaml wants a real pointer even for an empty text.
        const char* data = text.data() != nullptr ? text.data() : "";
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(data), text.size());
        // Naming the encoding keeps libyaml from choosing one by a byte order mark.
        yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    }

    ~Impl() {
        if (ready) {
            yaml_parser_delete(&parser);
        }
    }

    // Must run before the parser is deleted: the messages belong to libyaml and are copied here.
    // The context, if there is one, goes in front, as in "while parsing a block mapping: did not
    // find expected key".
    errors::Error parser_error() const {
        std::string problem = parser.problem != nullptr ? parser.problem : "not valid YAML";
        if (parser.context != nullptr) {
            problem = std::string(parser.context) + ": " + problem;
        }
        if (parser.error == YAML_READER_ERROR) {
            return at_byte(std::move(problem), parser.problem_offset);
        }
        return failure(std::move(problem), {.line = parser.problem_mark.line,
                                            .column = parser.problem_mark.column,
                                            .index = parser.problem_mark.index});
    }

    // A fault of the reader (bytes that are not UTF-8, a control character) comes with its byte offset
    // only; the place is counted here the way the scanner counts it.
    errors::Error at_byte(std::string problem, std::size_t offset) const {
        errors::Place e;
        offset = std::min(offset, input.size());
        for (std::size_t i = 0; i < offset; ++i) {
            auto c = static_cast<unsigned char>(input[i]);
            // Continuation bytes (10xxxxxx) are skipped, so a character of several bytes counts
            // once.
            if ((c & 0xC0) == 0x80) continue;
            ++e.index;
            // A CR before LF adds to the index only and leaves the line break to the LF. For
            // "a\r\n" the index ends at 3, the line at 1 and the column at 0. A CR on its own is a
            // break itself.
            if (c == '\n' || (c == '\r' && (i + 1 >= input.size() || input[i + 1] != '\n'))) {
                ++e.line;
                e.column = 0;
            } else if (c != '\r') {
                ++e.column;
            }
        }
        return failure(std::move(problem), e);
    }

    // Numbers start at 1, which leaves 0 for "no anchor". A name defined again gets a fresh number
    // that replaces the old one: after &a, &b, &a the numbers are 1, 2, 3, and *a then gives 3.
    std::uint32_t define(const yaml_char_t* name) {
        if (name == nullptr) {
            return 0;
        }
        std::uint32_t number = ++anchors;
        anchor_numbers[reinterpret_cast<const char*>(name)] = number;
        return number;
    }

    static std::optional<std::string> tag_of(const yaml_char_t* tag) {
        if (tag == nullptr) {
            return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(tag));
    }

    errors::Result<Event> next() {
        if (failed) {
            return std::unexpected(*failed);
        }
        // A default `Event` is a `StreamEnd`, so repeated calls give the end again, with its place
        // at 0.
        if (ended) {
            return Event{};
        }
        yaml_event_t raw{};
        if (yaml_parser_parse(&parser, &raw) == 0) {
            failed = parser_error();
            return std::unexpected(*failed);
        }
        // From here on `raw` owns memory of libyaml's, so every way out has to delete it.
        Event ev;
        ev.line = raw.start_mark.line;
        ev.column = raw.start_mark.column;
        ev.index = raw.start_mark.index;
        switch (raw.type) {
            case YAML_STREAM_START_EVENT:
                ev.kind = EventKind::StreamStart;
                break;
            case YAML_STREAM_END_EVENT:
                ev.kind = EventKind::StreamEnd;
                ended = true;
                break;
            case YAML_DOCUMENT_START_EVENT:
                ev.kind = EventKind::DocumentStart;
                break;
            case YAML_DOCUMENT_END_EVENT:
                ev.kind = EventKind::DocumentEnd;
                break;
            case YAML_MAPPING_START_EVENT:
            case YAML_SEQUENCE_START_EVENT: {
                bool mapping = raw.type == YAML_MAPPING_START_EVENT;
                ev.kind = mapping ? EventKind::MappingStart : EventKind::SequenceStart;
                // The anchor is numbered at the start of the collection, so an alias inside it
                // already finds the number: in &a [*a] both carry 1.
                ev.anchor = define(mapping ? raw.data.mapping_start.anchor : raw.data.sequence_start.anchor);
                ev.tag = tag_of(mapping ? raw.data.mapping_start.tag : raw.data.sequence_start.tag);
                // The 256th open collection passes and the 257th fails. This return skips the
                // common cleanup below, hence its own delete.
                if (++depth > max_depth) {
                    failed = failure("the YAML is nested too deeply",
                                     {.line = ev.line, .column = ev.column, .index = ev.index});
                    yaml_event_delete(&raw);
                    return std::unexpected(*failed);
                }
                break;
            }
            case YAML_MAPPING_END_EVENT:
            case YAML_SEQUENCE_END_EVENT:
                ev.kind = raw.type == YAML_MAPPING_END_EVENT ? EventKind::MappingEnd : EventKind::SequenceEnd;
                // libyaml pairs every end with a start, so the count cannot drop below zero.
                --depth;
                break;
            case YAML_SCALAR_EVENT:
                ev.kind = EventKind::Scalar;
                // The length is passed along because a double-quoted scalar may hold a NUL byte
                // through an escape.
                ev.text.assign(reinterpret_cast<const char*>(raw.data.scalar.value), raw.data.scalar.length);
                ev.anchor = define(raw.data.scalar.anchor);
                ev.tag = tag_of(raw.data.scalar.tag);
                switch (raw.data.scalar.style) {
                    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
                        ev.style = Style::SingleQuoted;
                        break;
                    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
                        ev.style = Style::DoubleQuoted;
                        break;
                    case YAML_LITERAL_SCALAR_STYLE:
                        ev.style = Style::Literal;
                        break;
                    case YAML_FOLDED_SCALAR_STYLE:
                        ev.style = Style::Folded;
                        break;
                    default:
                        ev.style = Style::Plain;
                        break;
                }
                break;
            case YAML_ALIAS_EVENT: {
                ev.kind = EventKind::Alias;
                ev.text = reinterpret_cast<const char*>(raw.data.alias.anchor);
                auto found = anchor_numbers.find(ev.text);
                // libyaml's event parser does not check that an alias has an anchor; 0 leaves that
                // decision to the caller.
                ev.anchor = found == anchor_numbers.end() ? 0 : found->second;
                break;
            }
            case YAML_NO_EVENT:
                // libyaml gives no event only after the stream has ended.
                ev.kind = EventKind::StreamEnd;
                ended = true;
                break;
        }
        // Frees the strings `raw` points to; `ev` holds copies by now.
        yaml_event_delete(&raw);
        return ev;
    }
};

Parser::Parser(std::string_view text) : impl_(std::make_unique<Impl>(text)) {}
// Defaulted here rather than in the class, since `unique_ptr` needs the complete `Impl` to destroy
// it.
Parser::~Parser() = default;

errors::Error failure(std::string problem, errors::Place place) {
    return errors::Error::own(errors::ErrorKind::InvalidData, std::move(problem), place);
}

errors::Result<Event> Parser::next() {
    return impl_->next();
}

}  // namespace ostrel_core::yaml
