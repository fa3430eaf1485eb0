// The messages between quondel-tui and its script runner, quondel-script, one JSON value per line over the
// runner's standard input (`ToWorker`) and output (`FromWorker`). Both programs read and write them through
// these functions only, so that they agree on every byte.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_script::proto {

// The limits of one run.
struct Limits {
    std::uint64_t memory = 0;   // bytes the script may use
    std::uint64_t seconds = 0;  // seconds the script may run

    friend bool operator==(const Limits&, const Limits&) = default;
};

// A message from the app to the runner.
struct ToWorker {
    // The first message of a run.
    struct Start {
        std::string path;    // the script's vault path, "/" between its parts
        std::string source;  // the script's text
        std::string vault;   // the vault folder on disk
        Limits limits;

        friend bool operator==(const Start&, const Start&) = default;
    };
    // The result of the call the runner waits for.
    struct Return {
        nlohmann::json value;

        friend bool operator==(const Return&, const Return&) = default;
    };
    // The call the runner waits for fails with a Python exception of this kind and message.
    struct Raise {
        std::string kind;
        std::string msg;

        friend bool operator==(const Raise&, const Raise&) = default;
    };

    std::variant<Start, Return, Raise> msg;

    friend bool operator==(const ToWorker&, const ToWorker&) = default;
};

// A message from the runner to the app.
struct FromWorker {
    // Text the script printed.
    struct Out {
        std::string text;

        friend bool operator==(const Out&, const Out&) = default;
    };
    // A call of a function of the script's `vault` module; the runner waits for its answer.
    struct Call {
        std::string name;
        nlohmann::json::array_t args;
        nlohmann::json::object_t kwargs;  // keys in ascending byte order

        friend bool operator==(const Call&, const Call&) = default;
    };
    // The end of the script: none, or the error it ended with.
    struct Done {
        std::optional<std::string> error;

        friend bool operator==(const Done&, const Done&) = default;
    };

    std::variant<Out, Call, Done> msg;

    friend bool operator==(const FromWorker&, const FromWorker&) = default;
};

// Values nested this deep (lists and objects, the message's own object counted as the first) make a line
// no message.
inline constexpr int max_depth = 128;

// The message of one line (without its "\n"; whitespace around the value is allowed), or none when the
// line is no message: not one JSON value, not valid UTF-8, nested too deep, not exactly one member with a
// known name, a payload of the wrong shape. Never throws.
std::optional<ToWorker> read_to_worker(std::string_view line);
std::optional<FromWorker> read_from_worker(std::string_view line);
// `read_from_worker` of a line handed over: a long text of the message takes the line's memory, decoded
// where it stands, so that a message costs about its line's size once rather than twice. The line is
// gone afterwards, also when it was no message.
std::optional<FromWorker> take_from_worker(std::string&& line);

// One JSON value alone, read by the same rules (the whole text, nested fewer than `max_depth` levels with
// the value's own counted as the first); none when it is none.
std::optional<nlohmann::json> read_value(std::string_view text);

// Appends the message's line, "\n" included: compact, object keys in ascending byte order, texts escaped
// only where JSON must, floats in their shortest form that reads back alike and always with a fraction or
// an exponent, NaN and infinities as null. Bytes of a text that are not UTF-8 are written as U+FFFD, so
// that every line written reads back.
void write(const ToWorker& message, std::string& out);
void write(const FromWorker& message, std::string& out);
std::string line_of(const ToWorker& message);
std::string line_of(const FromWorker& message);

// Appends one JSON value as a message holds it.
void write_value(const nlohmann::json& value, std::string& out);

}  // namespace ostrel_script::proto
