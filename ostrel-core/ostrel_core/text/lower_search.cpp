#include "ostrel_core/text/lower_search.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::text {

namespace {

constexpr std::string_view dotted_i = "\u0130";
constexpr std::string_view kelvin = "\u212A";

bool is_lower_letter(unsigned char c) {
    return c >= 'a' && c <= 'z';
}

unsigned char fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Whether `s` at `at` equals the query's bytes from 1 to before its last (those two are known to match).
bool inner_matches(const char* s, std::string_view q) {
    for (std::size_t k = 1; k + 1 < q.size(); ++k) {
        if (fold(static_cast<unsigned char>(s[k])) != static_cast<unsigned char>(q[k])) return false;
    }
    return true;
}

// The line ends in `s` before `end`: how many, and the position after the last one (0 when none).
std::pair<std::uint64_t, std::size_t> line_ends(std::string_view s, std::size_t end) {
    std::uint64_t count = 0;
    std::size_t after_last = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i nl = _mm_set1_epi8('\n');
    for (; i + 16 <= end; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl)));
        if (bits == 0) continue;
        count += static_cast<std::uint64_t>(__builtin_popcount(bits));
        after_last = i + static_cast<std::size_t>(32 - __builtin_clz(bits));
    }
#endif
    for (; i < end; ++i) {
        if (s[i] == '\n') {
            ++count;
            after_last = i + 1;
        }
    }
    return {count, after_last};
}

}  // namespace

LowerSearch::LowerSearch(std::string_view query) : query_(query) {
    ascii_ = !query.empty();
    for (char c : query) {
        auto b = static_cast<unsigned char>(c);
        // An upper-case letter or a line end in the query would need the plain way's exact answers
        // (never a match, and no line match); callers hardly ever ask for them.
        if (b >= 0x80 || (b >= 'A' && b <= 'Z') || b == '\n') ascii_ = false;
    }
    watch_dotted_i_ = query.find('i') != std::string_view::npos;
    watch_kelvin_ = query.find('k') != std::string_view::npos;
}

bool LowerSearch::folds(std::string_view s) const {
    if (!ascii_) return false;
    if (watch_dotted_i_ && s.find(dotted_i) != std::string_view::npos) return false;
    if (watch_kelvin_ && s.find(kelvin) != std::string_view::npos) return false;
    return true;
}

std::size_t LowerSearch::find_folded(std::string_view s, std::size_t from) const {
    const std::size_t m = query_.size();
    const std::size_t n = s.size();
    if (from > n || n - from < m) return std::string_view::npos;
    const auto first = static_cast<unsigned char>(query_.front());
    const auto last = static_cast<unsigned char>(query_.back());
    std::size_t i = from;
#ifdef __SSE2__
    // Sixteen starts at a time: a start is kept when both the query's first and last bytes match there
    // (a letter in either case: setting the 0x20 bit maps both cases of a letter, and nothing else, to
    // the lower-case one); only those are compared in full.
    const __m128i want_first = _mm_set1_epi8(static_cast<char>(first));
    const __m128i want_last = _mm_set1_epi8(static_cast<char>(last));
    const __m128i case_first = _mm_set1_epi8(is_lower_letter(first) ? 0x20 : 0);
    const __m128i case_last = _mm_set1_epi8(is_lower_letter(last) ? 0x20 : 0);
    const char* d = s.data();
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + m - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, case_first), want_first),
                                           _mm_cmpeq_epi8(_mm_or_si128(b, case_last), want_last));
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(both)); bits != 0; bits &= bits - 1) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
            if (inner_matches(d + at, query_)) return at;
        }
    }
#endif
    for (; i + m <= n; ++i) {
        if (fold(static_cast<unsigned char>(s[i])) == first &&
            fold(static_cast<unsigned char>(s[i + m - 1])) == last && inner_matches(s.data() + i, query_))
            return i;
    }
    return std::string_view::npos;
}

bool LowerSearch::in(std::string_view s) {
    if (folds(s)) return find_folded(s, 0) != std::string_view::npos;
    lower_into(lowered_, s);
    return lowered_.find(query_) != std::string::npos;
}

std::size_t LowerSearch::lines(std::string_view s,
                               std::vector<std::pair<std::uint64_t, std::string_view>>& out,
                               std::size_t keep) {
    std::size_t total = 0;
    if (folds(s)) {
        // `start` is where line `number` begins; a match never spans a line end (the query holds none).
        std::size_t start = 0;
        std::uint64_t number = 0;
        for (std::size_t hit = find_folded(s, 0); hit != std::string_view::npos;) {
            std::size_t end = s.find('\n', hit);
            if (end == std::string_view::npos) end = s.size();
            // Past the lines kept only the count goes on: no line numbers are needed for it.
            if (total < keep) {
                auto [ends, after_last] = line_ends(s.substr(start), hit - start);
                if (ends > 0) {
                    number += ends;
                    start += after_last;
                }
                out.emplace_back(number, s.substr(start, end - start));
                ++number;
            }
            ++total;
            if (end == s.size()) break;
            start = end + 1;
            hit = find_folded(s, start);
        }
        return total;
    }
    // Lower-casing goes character by character and never makes or takes a line end, so the lines of the
    // lower-cased text are the lower-cased lines, in step with the text's own lines. No line holds a line
    // end, so a query with one matches none.
    lower_into(lowered_, s);
    std::size_t hit = query_.find('\n') != std::string::npos ? std::string::npos : lowered_.find(query_);
    std::size_t low_start = 0;
    std::size_t own_start = 0;
    std::uint64_t number = 0;
    while (hit != std::string::npos) {
        if (total >= keep) {
            // Only counting: from each match to the end of its line, then the next match.
            ++total;
            const std::size_t low_end = lowered_.find('\n', hit);
            if (low_end == std::string::npos) break;
            hit = lowered_.find(query_, low_end + 1);
            continue;
        }
        std::size_t low_end = lowered_.find('\n', low_start);
        std::size_t own_end = s.find('\n', own_start);
        if (low_end == std::string::npos || low_end >= hit) {
            out.emplace_back(number, s.substr(own_start, own_end - own_start));
            ++total;
            if (low_end == std::string::npos) break;
            hit = lowered_.find(query_, low_end + 1);
        }
        low_start = low_end + 1;
        own_start = own_end + 1;
        ++number;
    }
    return total;
}

}  // namespace ostrel_core::text
