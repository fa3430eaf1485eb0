// The JSON text that session files are written in: compact, strings written as they stand where nothing
// needs an escape (most of a session is such text), bytes that are not UTF-8 written as U+FFFD so that the
// file always reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_agent/llm/message.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ostrel_agent::store {

// How many bytes from `p` (of `n`) a JSON string holds as they stand: up to the first quote, backslash,
// control character or byte of a multi-byte character. Sixteen at a time where SSE2 is there.
inline std::size_t plain_prefix(const char* p, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (n - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Signed, bytes from 0x80 on are below the space too.
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
        const int mask = _mm_movemask_epi8(stop);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x20 || b == '"' || b == '\\' || b >= 0x80) break;
    }
    return i;
}

// Appends the text as a JSON string.
void put_text(std::string& out, std::string_view text);
// Appends the value as compact JSON, its object members in their order.
void put_json(std::string& out, const llm::Json& value);

}  // namespace ostrel_agent::store
