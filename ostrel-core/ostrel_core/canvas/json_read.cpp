#include "ostrel_core/canvas/json_read.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::canvas {

namespace {

// Valid UTF-8 and no surrogate: the library lets an escaped lone low surrogate through as its three-byte
// form, which is no UTF-8.
bool clean_utf8(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return text::is_valid_utf8(s);
    }
    return true;
}

// Builds the tree from the reader's events. Open arrays and objects sit on a stack of frames; an object
// collects its members in file order and sorts them when it closes.
class Builder {
  public:
    explicit Builder(bool board) : board_(board) { frames_.reserve(16); }

    std::optional<Value> root;

    bool Null() { return add(Value{nullptr}); }
    bool Bool(bool b) { return add(Value{b}); }
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        std::optional<Number> num = read_number(std::string_view(s, n));
        return num && add(Value{*num});
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        std::string_view str(s, n);
        return clean_utf8(str) && add(Value{std::string(str)});
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        std::string_view str(s, n);
        if (!clean_utf8(str)) return false;
        frames_.back().key.assign(str);
        return true;
    }
    bool StartObject() {
        if (!open(Value{Object{}})) return false;
        if (is_card()) std::get<Object>(frames_.back().value.v).reserve(12);
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        if (!is_card()) sort_members(std::get<Object>(frames_.back().value.v));
        return close();
    }
    bool StartArray() { return open(Value{Array{}}); }
    bool EndArray(rapidjson::SizeType) { return close(); }

  private:
    struct Frame {
        Value value;
        std::string key;
    };
    bool board_;
    std::vector<Frame> frames_;

    // Whether the innermost open object is an element of the top-level "nodes" or "edges" array of a
    // board (the top-level frame's key names the array while it is open).
    bool is_card() const {
        return board_ && frames_.size() == 3 && std::holds_alternative<Array>(frames_[1].value.v) &&
               (frames_[0].key == "nodes" || frames_[0].key == "edges");
    }

    bool open(Value v) {
        if (frames_.size() >= kMaxDepth) return false;
        frames_.push_back(Frame{std::move(v), {}});
        return true;
    }

    bool close() {
        Value done = std::move(frames_.back().value);
        frames_.pop_back();
        return add(std::move(done));
    }

    bool add(Value v) {
        if (frames_.empty()) {
            root = std::move(v);
            return true;
        }
        Frame& f = frames_.back();
        if (auto* array = std::get_if<Array>(&f.value.v)) {
            array->push_back(std::move(v));
        } else {
            std::get<Object>(f.value.v).push_back(Member{std::move(f.key), std::move(v)});
        }
        return true;
    }
};

}  // namespace

std::optional<Number> read_number(std::string_view literal) {
    const char* first = literal.data();
    const char* last = first + literal.size();
    bool negative = !literal.empty() && literal.front() == '-';
    if (literal.find_first_of(".eE") == std::string_view::npos) {
        if (literal == "-0") return Number{-0.0};
        if (negative) {
            std::int64_t i = 0;
            if (std::from_chars(first, last, i).ec == std::errc{}) return Number{i};
        } else {
            std::uint64_t u = 0;
            if (std::from_chars(first, last, u).ec == std::errc{}) return Number{u};
        }
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(first, last, d);
    if (ptr != last) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double; only the first is a failure. The literal's magnitude
        // decides: where its first significant digit stands, from the point and the exponent.
        std::string_view digits = literal.substr(negative ? 1 : 0);
        std::size_t e_at = digits.find_first_of("eE");
        std::string_view mantissa = digits.substr(0, e_at);
        long long exponent = 0;
        if (e_at != std::string_view::npos) {
            std::string_view ex = digits.substr(e_at + 1);
            bool ex_negative = !ex.empty() && ex.front() == '-';
            if (!ex.empty() && (ex.front() == '-' || ex.front() == '+')) ex.remove_prefix(1);
            for (char c : ex) {
                exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
            }
            if (ex_negative) exponent = -exponent;
        }
        std::size_t point = mantissa.find('.');
        std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
        std::size_t nonzero = mantissa.find_first_not_of("0.");
        if (nonzero == std::string_view::npos) return Number{negative ? -0.0 : 0.0};
        long long lead = nonzero < int_digits ? static_cast<long long>(int_digits - nonzero) - 1
                                              : -static_cast<long long>(nonzero - int_digits);
        if (lead + exponent > 0) return std::nullopt;
        return Number{negative ? -0.0 : 0.0};
    }
    if (ec != std::errc{} || !std::isfinite(d)) return std::nullopt;
    return Number{d};
}

namespace {

std::optional<Value> read(std::string_view text, bool board) {
    // The library reads a NUL byte as the end of the input; JSON holds none anywhere.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    rapidjson::MemoryStream stream(text.data(), text.size());
    Builder builder(board);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                               rapidjson::kParseValidateEncodingFlag;
    rapidjson::ParseResult ok = reader.Parse<flags>(stream, builder);
    if (!ok || !builder.root) return std::nullopt;
    return std::move(builder.root);
}

}  // namespace

std::optional<Value> read_json(std::string_view text) {
    return read(text, false);
}

std::optional<Value> read_board_json(std::string_view text) {
    return read(text, true);
}

}  // namespace ostrel_core::canvas
