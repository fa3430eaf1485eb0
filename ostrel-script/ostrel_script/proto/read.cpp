// Reading a wire line in one pass over its bytes: what a parsed value would hide (a message member given
// twice, how deep the message nests) is checked while reading, and the payload is read straight into the
// message's fields.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string>

#include "ostrel_script/proto/proto.hpp"
#include "ostrel_script/proto/text_scan.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_script::proto {

namespace {

using nlohmann::json;

class LineReader {
  public:
    explicit LineReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool at_end() {
        skip_space();
        return p_ == end_;
    }
    // Takes `c` (after whitespace) when it comes next.
    bool take(char c) {
        skip_space();
        if (p_ != end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    char peek() {
        skip_space();
        return p_ == end_ ? '\0' : *p_;
    }

    bool string(std::string& out) {
        if (!take('"')) return false;
        // The text is no longer than its JSON form: it is written straight into room for that, so that a
        // long text is neither copied as it grows nor appended to piece by piece.
        // Eight bytes more, for the words string_into copies before it knows how much of them is text.
        const std::size_t room = static_cast<std::size_t>(closing_quote() - p_) + 8;
        bool ok = false;
        out.clear();
        out.resize_and_overwrite(room, [&](char* to, std::size_t) {
            char* w = to;
            ok = string_into(w);
            return static_cast<std::size_t>(w - to);
        });
        return ok;
    }

    bool value(json& out, int depth) {
        switch (peek()) {
            case '{': {
                if (depth + 1 >= max_depth) return false;
                ++p_;
                json::object_t object;
                if (!take('}')) {
                    std::string key;
                    do {
                        json item;
                        if (!string(key) || !take(':') || !value(item, depth + 1)) return false;
                        object.insert_or_assign(key, std::move(item));  // a later duplicate wins
                    } while (take(','));
                    if (!take('}')) return false;
                }
                out = std::move(object);
                return true;
            }
            case '[': {
                if (depth + 1 >= max_depth) return false;
                ++p_;
                json::array_t array;
                if (!list_items(array, depth)) return false;
                out = std::move(array);
                return true;
            }
            case '"': {
                std::string text;
                if (!string(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't':
                return word("true") && (out = true, true);
            case 'f':
                return word("false") && (out = false, true);
            case 'n':
                return word("null") && (out = nullptr, true);
            default:
                return number(out);
        }
    }

    // The items of a list whose "[" was taken, up to its "]"; the list itself is at `depth`.
    bool list_items(json::array_t& array, int depth) {
        if (take(']')) return true;
        do {
            if (!value(array.emplace_back(), depth + 1)) return false;
        } while (take(','));
        return take(']');
    }

    // Skips a value that a payload does not have; it still has to be valid and within the depth.
    bool skip(int depth) {
        json ignored;
        return value(ignored, depth);
    }

  private:
    // Where the string that starts at p_ ends: its first quotation mark not escaped, or the end.
    const char* closing_quote() const {
        const char* q = p_;
        while (const void* hit = std::memchr(q, '"', static_cast<std::size_t>(end_ - q))) {
            q = static_cast<const char*>(hit);
            std::size_t backslashes = 0;
            while (q - backslashes > p_ && q[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0) return q;
            ++q;
        }
        return end_;
    }

    bool word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w)
            return false;
        p_ += w.size();
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& code) {
        if (end_ - p_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex(p_[i]);
            if (d < 0) return false;
            code = code * 16 + static_cast<unsigned>(d);
        }
        p_ += 4;
        return true;
    }

    // Decodes the string's characters up to and with its closing quotation mark into `w`.
    bool string_into(char*& w) {
        for (;;) {
            while (end_ - p_ >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p_, 8);
                std::memcpy(w, &word, 8);
                if (!text_scan::word_is_plain(word)) break;
                p_ += 8;
                w += 8;
            }
            while (p_ != end_ && text_scan::is_plain(static_cast<unsigned char>(*p_))) *w++ = *p_++;
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (!escape(w)) return false;
            } else if (c >= 0x80) {
                const std::size_t n = text_scan::utf8_length(reinterpret_cast<const unsigned char*>(p_),
                                                             static_cast<std::size_t>(end_ - p_));
                if (n == 0) return false;
                for (std::size_t i = 0; i < n; ++i) w[i] = p_[i];
                w += n;
                p_ += n;
            } else {
                return false;  // a raw control character
            }
        }
    }

    static void put_utf8(unsigned code, char*& w) { w += utf8kit::encode(static_cast<char32_t>(code), w); }

    // An escape, written as the character it stands for; each takes no more room than its JSON form.
    bool escape(char*& w) {
        ++p_;  // the backslash
        if (p_ == end_) return false;
        const char c = *p_++;
        switch (c) {
            case '"':
                *w++ = '"';
                return true;
            case '\\':
                *w++ = '\\';
                return true;
            case '/':
                *w++ = '/';
                return true;
            case 'b':
                *w++ = '\b';
                return true;
            case 'f':
                *w++ = '\f';
                return true;
            case 'n':
                *w++ = '\n';
                return true;
            case 'r':
                *w++ = '\r';
                return true;
            case 't':
                *w++ = '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        unsigned code = 0;
        if (!hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        put_utf8(code, w);
        return true;
    }

    // A number: an integer that fits 64 bits stays one (unsigned when not negative), any other a float;
    // one too large for a float is refused.
    bool number(json& out) {
        const char* start = p_;
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
        }
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                if (std::from_chars(start, p_, v).ec == std::errc()) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(start, p_, v).ec == std::errc()) {
                    out = v;
                    return true;
                }
            }
        }
        double d = 0;
        const auto [ptr, ec] = std::from_chars(start, p_, d);
        if (ec == std::errc::result_out_of_range) {
            // Too small for a float reads as zero, as Python reads it; too large is no number a float
            // holds, and would not read back the same once written (as null).
            if (!below_float_range(start, p_)) return false;
            d = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || ptr != p_) {
            return false;
        }
        out = d;
        return true;
    }

    // Whether a number that no float holds is too small rather than too large: the power of ten of its
    // first significant digit, with the exponent added, is negative.
    static bool below_float_range(const char* p, const char* end) {
        if (*p == '-') ++p;
        long long magnitude = -1;
        bool point = false, significant = false;
        for (; p != end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                point = true;
            } else if (!significant && *p != '0') {
                significant = true;
                if (point) break;
                ++magnitude;
            } else if (significant && !point) {
                ++magnitude;
            } else if (!significant && point) {
                --magnitude;
            }
        }
        if (!significant) return true;
        while (p != end && *p != 'e' && *p != 'E') ++p;
        long long exponent = 0;
        if (p != end) {
            ++p;
            const bool minus = *p == '-';
            if (*p == '-' || *p == '+') ++p;
            for (; p != end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
            if (minus) exponent = -exponent;
        }
        return magnitude + exponent < 0;
    }

    bool digits() {
        const char* from = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ != from;
    }

    const char* p_;
    const char* end_;
};

// The fields of a payload, read as an object (any order, unknown members skipped, none twice, all present)
// or as a list of exactly the fields in order. `field(i, reader, depth)` reads field i's value.
template <std::size_t N, class Field>
bool read_fields(LineReader& in, int depth, const std::array<std::string_view, N>& names, Field field,
                 std::size_t optional_last = 0) {
    if (depth + 1 >= max_depth) return false;
    if (in.take('[')) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0 && !in.take(',')) return false;
            if (!field(i, in, depth + 1)) return false;
        }
        return in.take(']');
    }
    if (!in.take('{')) return false;
    std::array<bool, N> seen{};
    if (!in.take('}')) {
        std::string key;
        do {
            if (!in.string(key) || !in.take(':')) return false;
            std::size_t i = 0;
            while (i < N && names[i] != key) ++i;
            if (i == N) {
                if (!in.skip(depth + 1)) return false;
                continue;
            }
            if (seen[i]) return false;
            seen[i] = true;
            if (!field(i, in, depth + 1)) return false;
        } while (in.take(','));
        if (!in.take('}')) return false;
    }
    for (std::size_t i = 0; i < N - optional_last; ++i) {
        if (!seen[i]) return false;
    }
    return true;
}

bool read_count(LineReader& in, std::uint64_t& out) {
    nlohmann::json v;
    if (!in.value(v, max_depth) || !v.is_number_integer()) return false;
    if (v.is_number_unsigned()) {
        out = v.get<std::uint64_t>();
        return true;
    }
    if (v.get<std::int64_t>() != 0) return false;  // "-0" is zero all the same
    out = 0;
    return true;
}

// The one member of the message object: its name (one of `names`), then the payload by `payload`.
template <class Payload>
bool read_envelope(std::string_view line, std::initializer_list<std::string_view> names, Payload payload) {
    LineReader in(line);
    if (!in.take('{')) return false;
    std::string name;
    if (!in.string(name) || !in.take(':')) return false;
    std::size_t which = 0;
    for (std::string_view n : names) {
        if (n == name) break;
        ++which;
    }
    if (which == names.size()) return false;
    if (!payload(which, in, 1)) return false;
    return in.take('}') && in.at_end();
}

}  // namespace

std::optional<ToWorker> read_to_worker(std::string_view line) {
    std::optional<ToWorker> result;
    const bool ok =
        read_envelope(line, {"start", "return", "raise"}, [&](std::size_t which, LineReader& in, int depth) {
            switch (which) {
                case 0: {
                    ToWorker::Start start;
                    static constexpr std::array<std::string_view, 4> names{"path", "source", "vault",
                                                                           "limits"};
                    const bool got = read_fields(in, depth, names, [&](std::size_t i, LineReader& r, int d) {
                        switch (i) {
                            case 0:
                                return r.string(start.path);
                            case 1:
                                return r.string(start.source);
                            case 2:
                                return r.string(start.vault);
                            default: {
                                static constexpr std::array<std::string_view, 2> limit_names{"memory",
                                                                                             "seconds"};
                                return read_fields(
                                    r, d, limit_names, [&](std::size_t j, LineReader& rr, int) {
                                        return read_count(
                                            rr, j == 0 ? start.limits.memory : start.limits.seconds);
                                    });
                            }
                        }
                    });
                    if (got) result = ToWorker{std::move(start)};
                    return got;
                }
                case 1: {
                    ToWorker::Return ret;
                    if (!in.value(ret.value, depth)) return false;
                    result = ToWorker{std::move(ret)};
                    return true;
                }
                default: {
                    ToWorker::Raise raise;
                    static constexpr std::array<std::string_view, 2> names{"kind", "msg"};
                    const bool got = read_fields(in, depth, names, [&](std::size_t i, LineReader& r, int) {
                        return r.string(i == 0 ? raise.kind : raise.msg);
                    });
                    if (got) result = ToWorker{std::move(raise)};
                    return got;
                }
            }
        });
    if (!ok) return std::nullopt;
    return result;
}

std::optional<FromWorker> read_from_worker(std::string_view line) {
    std::optional<FromWorker> result;
    const bool ok =
        read_envelope(line, {"out", "call", "done"}, [&](std::size_t which, LineReader& in, int depth) {
            switch (which) {
                case 0: {
                    FromWorker::Out out;
                    if (!in.string(out.text)) return false;
                    result = FromWorker{std::move(out)};
                    return true;
                }
                case 1: {
                    FromWorker::Call call;
                    static constexpr std::array<std::string_view, 3> names{"name", "args", "kwargs"};
                    const bool got = read_fields(in, depth, names, [&](std::size_t i, LineReader& r, int d) {
                        if (i == 0) return r.string(call.name);
                        if (i == 1) return r.take('[') && d + 1 < max_depth && r.list_items(call.args, d);
                        if (r.peek() != '{') return false;
                        nlohmann::json kwargs;
                        if (!r.value(kwargs, d)) return false;
                        call.kwargs = std::move(kwargs.get_ref<nlohmann::json::object_t&>());
                        return true;
                    });
                    if (got) result = FromWorker{std::move(call)};
                    return got;
                }
                default: {
                    FromWorker::Done done;
                    static constexpr std::array<std::string_view, 1> names{"error"};
                    const bool got = read_fields(
                        in, depth, names,
                        [&](std::size_t, LineReader& r, int) {
                            if (r.peek() == 'n') {
                                nlohmann::json null;
                                return r.value(null, max_depth);  // "null", or no value at all
                            }
                            std::string error;
                            if (!r.string(error)) return false;
                            done.error = std::move(error);
                            return true;
                        },
                        1);
                    if (got) result = FromWorker{std::move(done)};
                    return got;
                }
            }
        });
    if (!ok) return std::nullopt;
    return result;
}

std::optional<nlohmann::json> read_value(std::string_view text) {
    LineReader in(text);
    nlohmann::json value;
    if (!in.value(value, 0) || !in.at_end()) return std::nullopt;
    return value;
}

}  // namespace ostrel_script::proto
