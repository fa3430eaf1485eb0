// What a tool call of the model is answered with: a text marked as a result or as an error. Every text is
// English and for the model only, never translated.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_agent::tools {

// One tool answer.
struct Answer {
    std::string text;
    bool error = false;

    static Answer result(std::string text) { return {std::move(text), false}; }
    static Answer failure(std::string text) { return {std::move(text), true}; }
    friend bool operator==(const Answer&, const Answer&) = default;
};

// A name or a path in the curly quotes of the answers: “name”.
inline std::string in_quotes(std::string_view text) {
    return "\u201c" + std::string(text) + "\u201d";
}

}  // namespace ostrel_agent::tools
