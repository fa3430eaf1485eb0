/*
 * Reads JSON strictly and piece by piece, from a text in memory or from a file descriptor through
 * a buffer. `next` tells the kind of the coming value without consuming it; the caller then takes
 * it with the matching method, builds it with `value`, or passes over it with `skip`. All of them
 * move the one position `p_` towards `end_`, where `refill` brings in more bytes. A failure is
 * kept in `failed_`, so callers can stop at the first false; `at_end` is to be asked last, to rule
 * out trailing text.
 */
#include "ostrel_agent/store/json_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "ostrel_agent/store/json_text.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_agent::store {

namespace {

// The most one `refill` asks for. Strings and numbers may be longer, as their bytes are copied out
// before the buffer is filled again.
constexpr std::size_t kBufferBytes = 65536;
// Past this many keys an object's keys are hashed for the check that none comes twice.
constexpr std::size_t kFewKeys = 16;

// Takes an int so that the negative value for the end of the input can be passed in; it is no
// space. JSON knows just these four.
inline bool json_space(int c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The length of a UTF-8 sequence by its lead byte; 0 for a byte no sequence starts with.
inline int sequence_length(int lead) {
    // 0xC0 and 0xC1 are left out, as they could only begin overlong forms; leads past 0xF4 would
    // lie beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether the `n` bytes (n from `sequence_length` of the first) are one well-formed character: no overlong
// form, no surrogate, nothing past U+10FFFF.
inline bool well_formed(const unsigned char* b, int n) {
    auto tail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (n == 2) return tail(b[1]);
    // Only the second byte's range depends on the lead. E0 80 80 is overlong, so after E0 it
    // starts at A0; ED A0 80 is a surrogate, so after ED it ends at 9F; F4 8F BF BF is U+10FFFF,
    // the last character.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b[0] == 0xE0) low = 0xA0;
    if (b[0] == 0xED) high = 0x9F;
    if (b[0] == 0xF0) low = 0x90;
    if (b[0] == 0xF4) high = 0x8F;
    if (b[1] < low || b[1] > high) return false;
    return n == 3 ? tail(b[2]) : tail(b[2]) && tail(b[3]);
}

// The character a one-letter escape stands for; 0 for "u" and for letters that are no escape.
inline char unescaped(char letter) {
    switch (letter) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

}  // namespace

// The bytes are read where they lie, so the text must outlive the reader.
JsonReader::JsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

// Starts with an empty range, so the first look at the input fills the buffer. `p_` and `end_`
// point into `buffer_`, which must therefore keep its size and place.
JsonReader::JsonReader(int fd) : fd_(fd), buffer_(kBufferBytes, '\0') {
    p_ = end_ = buffer_.data();
}

// Overwrites the buffer, so it may be called only once `p_` has reached `end_` and whatever is
// still needed was copied out. False means the end or a read error; only the error sets `failed_`,
// so a caller that must tell them apart looks there.
bool JsonReader::refill() {
    if (fd_ < 0 || failed_) return false;
    for (;;) {
        ssize_t n = ostrel_core::fs::calls().read(fd_, buffer_.data(), buffer_.size());
        // A signal interrupted the read before any byte came; it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) failed_ = true;
            // No further read is tried after the end or an error. The descriptor is forgotten
            // here, not closed.
            fd_ = -1;
            return false;
        }
        p_ = buffer_.data();
        end_ = p_ + n;
        return true;
    }
}

// Passes white space and leaves `p_` on the byte returned, so it can be called repeatedly. The
// result is negative at the end of the input.
int JsonReader::peek_token() {
    for (;;) {
        int c = peek();
        if (!json_space(c)) return c;
        ++p_;
    }
}

bool JsonReader::expect(char c) {
    if (peek_token() != static_cast<unsigned char>(c)) return fail();
    ++p_;
    return true;
}

// Bounds the nesting, and with it the recursion of `skip` through `skip_container`, so that deeply
// nested input fails instead of exhausting the stack. `leave` is its counterpart.
bool JsonReader::enter() {
    if (++depth_ > kDepthLimit) return fail();
    return true;
}

// Judges by the first byte alone: "tree" is a Literal here and fails only when it is read. None
// stands for a failure, the end of the input, or a byte that starts no value, such as "]".
JsonReader::Kind JsonReader::next() {
    if (failed_) return Kind::None;
    switch (peek_token()) {
        case '{':
            return Kind::Object;
        case '[':
            return Kind::Array;
        case '"':
            return Kind::String;
        case 't':
        case 'f':
        case 'n':
            return Kind::Literal;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return Kind::Number;
        default:
            return Kind::None;
    }
}

bool JsonReader::next_is_null() {
    return !failed_ && peek_token() == 'n';
}

// Takes the bytes as they come without passing white space, so callers look at the token first.
// What follows is not checked here: in "nullx" the "x" is left for the next step, which refuses
// it.
bool JsonReader::literal(std::string_view word) {
    if (failed_) return false;
    for (char c : word) {
        if (take() != static_cast<unsigned char>(c)) return fail();
    }
    return true;
}

bool JsonReader::null() {
    return peek_token() == 'n' ? literal("null") : fail();
}

bool JsonReader::boolean(bool& out) {
    const int c = peek_token();
    out = c == 't';
    if (c == 't') return literal("true");
    return c == 'f' ? literal("false") : fail();
}

// After true the depth has been raised, and the caller owes a `leave` once the container is
// closed.
bool JsonReader::begin(char open) {
    if (failed_ || !expect(open)) return false;
    return enter();
}

// Steps to the next member or past the closing bracket. In "[1,2]" the first call consumes
// nothing, the second the comma, the third the "]" with `done` set. In "[1,]" the call after 1
// takes the comma and succeeds; reading a value then fails on the "]".
bool JsonReader::next_member(char close, bool first, bool& done) {
    if (failed_) return false;
    const int c = peek_token();
    done = c == static_cast<unsigned char>(close);
    if (done || !first) {
        if (!done && c != ',') return fail();
        ++p_;
    }
    return true;
}

// With `done` set there is no key and `key` keeps its old content; otherwise the reader stands
// just after the colon.
bool JsonReader::next_key(std::string& key, bool first, bool& done) {
    if (!next_member('}', first, done)) return false;
    if (done) return true;
    return string(key) && expect(':');
}

// False for a key already seen. While `many_` is empty the keys are in `few_` and searched one by
// one; the 17th moves them all into the hashed set, which serves from then on.
bool JsonReader::Keys::add(const std::string& key) {
    if (many_.empty()) {
        // The search comes before the insertion, so `few_` never holds a key twice and nothing is
        // lost in the move to the set.
        if (std::find(few_.begin(), few_.end(), key) != few_.end()) return false;
        few_.push_back(key);
        if (few_.size() <= kFewKeys) return true;
        many_.insert(std::make_move_iterator(few_.begin()), std::make_move_iterator(few_.end()));
        few_.clear();
        return true;
    }
    return many_.insert(key).second;
}

bool JsonReader::string(std::string& out) {
    out.clear();
    if (failed_ || peek_token() != '"') return fail();
    ++p_;
    return string_body<true>(out);
}

// Reads the rest of a string after its opening quote, through the closing one. With Keep false
// nothing is stored, but escapes and UTF-8 are checked all the same. The fast paths need the whole
// sequence in the buffer; one cut by the buffer's end goes byte by byte through `escape` or
// `multibyte`.
template <bool Keep>
bool JsonReader::string_body(std::string& out) {
    for (;;) {
        const std::size_t plain = plain_prefix(p_, static_cast<std::size_t>(end_ - p_));
        if constexpr (Keep) out.append(p_, plain);
        p_ += plain;
        // The plain bytes were appended above, so the refill may overwrite them. Input that ends
        // within a string is a failure.
        if (p_ == end_) {
            if (!refill()) return fail();
            continue;
        }
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            return true;
        }
        if (c == '\\') {
            if (end_ - p_ >= 2) {
                if (const char plain_char = unescaped(p_[1])) {
                    if constexpr (Keep) out += plain_char;
                    p_ += 2;
                    continue;
                }
            }
            ++p_;
            if (!escape(out, Keep)) return false;
            continue;
        }
        if (c < 0x80) return fail();  // a control character
        const int n = sequence_length(c);
        if (n == 0) return fail();
        if (end_ - p_ >= n) {
            // The whole character in the buffer: checked where it lies.
            if (!well_formed(reinterpret_cast<const unsigned char*>(p_), n)) return fail();
            if constexpr (Keep) out.append(p_, static_cast<std::size_t>(n));
            p_ += n;
            continue;
        }
        ++p_;
        if (!multibyte(c, out, Keep)) return false;
    }
}

// The lead byte is already consumed; `take` fetches the others, across a refill if need be, and
// they are gathered in `bytes` so that the check sees them side by side.
bool JsonReader::multibyte(int lead, std::string& out, bool keep) {
    const int n = sequence_length(lead);
    if (n == 0) return fail();
    char bytes[4] = {static_cast<char>(lead)};
    for (int i = 1; i < n; ++i) {
        int c = take();
        if (c < 0) return fail();
        bytes[i] = static_cast<char>(c);
    }
    if (!well_formed(reinterpret_cast<const unsigned char*>(bytes), n)) return fail();
    if (keep) out.append(bytes, static_cast<std::size_t>(n));
    return true;
}

bool JsonReader::hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int c = take();
        // The end of the input, being negative, falls through to -1 like any byte that is no hex
        // digit.
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) return fail();
        out = out * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
}

bool JsonReader::escape(std::string& out, bool keep) {
    const int c = take();
    if (c == 'u') {
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail();  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (take() != '\\' || take() != 'u' || !hex4(low)) return fail();
            if (low < 0xDC00 || low > 0xDFFF) return fail();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (keep) utf8kit::append(out, static_cast<char32_t>(cp));
        return true;
    }
    const char plain = c < 0 ? 0 : unescaped(static_cast<char>(c));
    if (plain == 0) return fail();
    if (keep) out += plain;
    return true;
}

// Copies a number's characters after checking them against JSON's grammar, leaving the conversion
// to the caller. Going byte by byte, it also reads a number split between two fills of the buffer.
bool JsonReader::number_text(std::string& out) {
    out.clear();
    auto digits = [&] {
        std::size_t n = 0;
        for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
            out += static_cast<char>(c);
            ++p_;
            ++n;
        }
        return n;
    };
    if (failed_) return false;
    if (peek_token() == '-') {
        out += '-';
        ++p_;
    }
    // `peek`, not `peek_token`: no white space may follow the minus sign.
    int c = peek();
    // A leading zero stands alone. Of "012" only the "0" is taken, and the "1" then fails where a
    // comma, a closing bracket or the end is expected.
    if (c == '0') {
        out += '0';
        ++p_;
    } else if (digits() == 0) {
        return fail();
    }
    if (peek() == '.') {
        out += '.';
        ++p_;
        if (digits() == 0) return fail();
    }
    c = peek();
    if (c == 'e' || c == 'E') {
        out += static_cast<char>(c);
        ++p_;
        c = peek();
        if (c == '+' || c == '-') {
            out += static_cast<char>(c);
            ++p_;
        }
        if (digits() == 0) return fail();
    }
    return true;
}

bool JsonReader::u64(std::uint64_t& out) {
    std::string text;
    if (next() != Kind::Number || !number_text(text)) return fail();
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, out);
    if (ec != std::errc() || at != end) return fail();  // a sign, a fraction, an exponent or too large
    return true;
}

bool JsonReader::u32(std::uint32_t& out) {
    std::uint64_t wide = 0;
    if (!u64(wide)) return false;
    // 4294967295 is the largest value taken; on failure `out` is left as it was.
    if (wide > 0xFFFFFFFFULL) return fail();
    out = static_cast<std::uint32_t>(wide);
    return true;
}

// Passes over one value of whatever kind, checking its syntax on the way, so a malformed value
// fails here too.
bool JsonReader::skip() {
    switch (next()) {
        case Kind::Object:
        case Kind::Array:
            // `next` has already passed the white space, so `peek` gives the opening bracket
            // itself.
            return skip_container(peek());
        case Kind::String: {
            ++p_;
            std::string none;
            return string_body<false>(none);
        }
        case Kind::Number: {
            std::string text;
            return number_text(text);
        }
        case Kind::Literal:
            return literal(peek() == 't' ? "true" : peek() == 'f' ? "false" : "null");
        case Kind::None:
            break;
    }
    return fail();
}

// Calls `skip` for each member, which comes back here for a nested container.
bool JsonReader::skip_container(int open) {
    if (open == '{') {
        if (!begin('{')) return false;
        std::string key;
        bool done = false;
        for (bool first = true;; first = false) {
            if (!next_key(key, first, done)) return false;
            if (done) break;
            if (!skip()) return false;
        }
    } else {
        if (!begin('[')) return false;
        bool done = false;
        for (bool first = true;; first = false) {
            if (!next_member(']', first, done)) return false;
            if (done) break;
            if (!skip()) return false;
        }
    }
    leave();
    return true;
}

// Builds the value with everything in it, calling itself for members and elements. On failure
// `out` may hold a part of it, so it is to be used only after true.
bool JsonReader::value(llm::Json& out) {
    switch (next()) {
        case Kind::Object: {
            out = llm::Json::object();
            // The keys were checked to differ, so each member is appended without a search.
            auto& members = out.get_ref<llm::Json::object_t&>();
            return object([&](std::string& key) {
                llm::Json v;
                if (!value(v)) return false;
                static_cast<llm::Json::object_t::Container&>(members).emplace_back(std::move(key),
                                                                                   std::move(v));
                return true;
            });
        }
        case Kind::Array: {
            out = llm::Json::array();
            return array([&] {
                llm::Json v;
                if (!value(v)) return false;
                out.push_back(std::move(v));
                return true;
            });
        }
        case Kind::String: {
            std::string s;
            if (!string(s)) return false;
            out = std::move(s);
            return true;
        }
        case Kind::Number: {
            std::string text;
            if (!number_text(text)) return false;
            const char* end = text.data() + text.size();
            // Whole numbers keep their exact value: negative ones as signed, the others as
            // unsigned 64-bit integers. One that does not fit, such as 18446744073709551616, goes
            // on to be read as a double.
            if (text.find_first_of(".eE") == std::string::npos) {
                if (text[0] == '-') {
                    std::int64_t i = 0;
                    if (auto [at, ec] = std::from_chars(text.data(), end, i);
                        ec == std::errc() && at == end) {
                        out = i;
                        return true;
                    }
                } else {
                    std::uint64_t u = 0;
                    if (auto [at, ec] = std::from_chars(text.data(), end, u);
                        ec == std::errc() && at == end) {
                        out = u;
                        return true;
                    }
                }
            }
            double d = 0;
            auto [at, ec] = std::from_chars(text.data(), end, d);
            const std::size_t e = text.find_first_of("eE");
            // The range error alone does not tell too large from too small; the exponent's sign
            // does. 1e-400 becomes 0, 1e400 fails. `text[e + 1]` exists, as `number_text` demands
            // a digit after the "e".
            const bool below = e != std::string::npos && text[e + 1] == '-';
            if (ec == std::errc::result_out_of_range && below) {
                d = 0;  // too small to tell from zero, as the JSON library reads it
            } else if (ec != std::errc() || at != end || !std::isfinite(d)) {
                return fail();  // too large for a double
            }
            out = d;
            return true;
        }
        case Kind::Literal: {
            const int c = peek();
            if (c == 't') {
                out = true;
                return literal("true");
            }
            if (c == 'f') {
                out = false;
                return literal("false");
            }
            out = nullptr;
            return literal("null");
        }
        case Kind::None:
            break;
    }
    return fail();
}

bool JsonReader::at_end() {
    if (failed_) return false;
    // A read error also shows as a negative token, so `failed_` is looked at again after the peek,
    // which may just have set it. White space after the last value is allowed.
    return peek_token() < 0 && !failed_ ? true : fail();
}

}  // namespace ostrel_agent::store
