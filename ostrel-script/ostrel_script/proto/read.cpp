// Reading a wire line in one pass over its bytes: what a parsed value would hide (a message member given
// twice, how deep the message nests) is checked while reading, and the payload is read straight into the
// message's fields.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "ostrel_script/proto/json_text.hpp"
#include "ostrel_script/proto/proto.hpp"

namespace ostrel_script::proto {

namespace {

using nlohmann::json;

// Where the text whose characters start at `p` ends: its first quotation mark not escaped, or `end`.
const char* closing_quote(const char* p, const char* end) {
    const char* q = p;
    while (const void* hit = std::memchr(q, '"', static_cast<std::size_t>(end - q))) {
        q = static_cast<const char*>(hit);
        std::size_t backslashes = 0;
        while (q - backslashes > p && q[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return q;
        ++q;
    }
    return end;
}

// A text this long takes the memory of the line it came in rather than a copy.
constexpr std::size_t adopted_from = 64u << 10;

// The quotation mark that opens the longest text of the line, when that is long enough to take the line's
// memory; else none. Texts are told from what lies between them as the line is read.
const char* longest_text(std::string_view line) {
    const char* p = line.data();
    const char* end = p + line.size();
    const char* longest = nullptr;
    std::size_t most = adopted_from - 1;
    while (const void* hit = std::memchr(p, '"', static_cast<std::size_t>(end - p))) {
        const char* open = static_cast<const char*>(hit);
        const char* close = closing_quote(open + 1, end);
        if (static_cast<std::size_t>(close - open) > most) {
            longest = open;
            most = static_cast<std::size_t>(close - open);
        }
        if (close == end) break;
        p = close + 1;
    }
    return longest;
}

// Gives back the pages of the text's memory past its characters: they held the line the text was decoded
// from. A text that then fills less than half its room is moved into room of its own size.
void fit(std::string& text) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from =
        (reinterpret_cast<std::uintptr_t>(text.data() + text.size() + 1) + page - 1) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(text.data() + text.capacity()) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    if (text.size() < text.capacity() / 2) text.shrink_to_fit();
}

class LineReader {
  public:
    explicit LineReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
    // Reading the line given up to it: its longest text, when long, takes the line's memory.
    explicit LineReader(std::string& line) : LineReader(std::string_view(line)) {
        adopt_at_ = longest_text(line);
        if (adopt_at_ != nullptr) owner_ = &line;
    }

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
        if (owner_ != nullptr && p_ - 1 == adopt_at_) return adopt(out);
        // The text is no longer than its JSON form: it is written straight into room for that, so that a
        // long text is neither copied as it grows nor appended to piece by piece.
        const char* close = closing_quote(p_, end_);
        const std::size_t room = static_cast<std::size_t>(close - p_) + (close == end_ ? 0 : 1);
        const char* until = close == end_ ? end_ : close + 1;
        bool ok = false;
        out.clear();
        out.resize_and_overwrite(room, [&](char* to, std::size_t) {
            char* w = to;
            ok = json_text::decode(p_, until, w) == json_text::Step::Closed;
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
    // The text whose characters start at p_, decoded to the front of the line's memory, which the text then
    // takes over; reading goes on over a copy of what followed the text.
    bool adopt(std::string& out) {
        std::string& line = *std::exchange(owner_, nullptr);
        char* const front = line.data();
        char* w = front;
        if (json_text::decode(p_, end_, w) != json_text::Step::Closed) return false;
        rest_.assign(p_, end_);
        line.resize(static_cast<std::size_t>(w - front));
        fit(line);
        out = std::move(line);
        p_ = rest_.data();
        end_ = rest_.data() + rest_.size();
        return true;
    }

    bool word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w)
            return false;
        p_ += w.size();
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
    std::string* owner_ = nullptr;    // the line whose memory a text may take
    const char* adopt_at_ = nullptr;  // the quotation mark that opens that text
    std::string rest_;                // what followed the text that took the line's memory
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
bool read_envelope(LineReader& in, std::initializer_list<std::string_view> names, Payload payload) {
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
    LineReader in(line);
    const bool ok =
        read_envelope(in, {"start", "return", "raise"}, [&](std::size_t which, LineReader& in, int depth) {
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

namespace {

std::optional<FromWorker> from_worker(LineReader& reader) {
    std::optional<FromWorker> result;
    const bool ok =
        read_envelope(reader, {"out", "call", "done"}, [&](std::size_t which, LineReader& in, int depth) {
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

}  // namespace

std::optional<FromWorker> read_from_worker(std::string_view line) {
    LineReader in(line);
    return from_worker(in);
}

std::optional<FromWorker> take_from_worker(std::string&& line) {
    std::string taken = std::move(line);
    LineReader in(taken);
    return from_worker(in);
}

std::optional<nlohmann::json> read_value(std::string_view text) {
    LineReader in(text);
    nlohmann::json value;
    if (!in.value(value, 0) || !in.at_end()) return std::nullopt;
    return value;
}

}  // namespace ostrel_script::proto
