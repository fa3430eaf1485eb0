// The JSON text that session files are written in: compact, strings written as they stand where nothing
// needs an escape (most of a session is such text), bytes that are not UTF-8 written as U+FFFD so that the
// file always reads back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_agent/llm/message.hpp"

namespace ostrel_agent::store {

// Whether any of eight bytes (read as one little- or big-endian word) ends a plain run of a JSON string: a
// quote, a backslash, a control character or a byte of a multi-byte character.
inline bool stops_plain_run(std::uint64_t v) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    auto zero_in = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    return ((v - kOnes * 0x20) & ~v & kHighs) != 0 || zero_in(v ^ (kOnes * '"')) != 0 ||
           zero_in(v ^ (kOnes * '\\')) != 0 || (v & kHighs) != 0;
}

// Appends the text as a JSON string.
void put_text(std::string& out, std::string_view text);
// Appends the value as compact JSON, its object members in their order.
void put_json(std::string& out, const llm::Json& value);

}  // namespace ostrel_agent::store
