/*
 * Turns JSON text into a value tree in one pass, giving up at the first thing it does not accept.
 * Reader walks the text and reports each scalar, key and bracket to Builder, whose false answer
 * ends the read. Both keep a stack, one of closing brackets and one of frames, and the two must
 * grow and shrink together. Reader vouches for the grammar, while Builder checks UTF-8, nesting
 * depth and, through read_number, the range of numbers. Board texts take the same path, except
 * that their card objects are left unsorted.
 */
#include "ostrel_core/canvas/json_read.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::canvas {

namespace {

// Valid UTF-8 (and so no surrogate).
bool clean_utf8(std::string_view s) {
    // Pure ASCII is valid as it stands, so the full check runs only once a byte of 0x80 or above
    // turns up.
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

    // Filled when the outermost value is complete, empty until then.
    std::optional<Value> root;

    bool null() { return add(Value{nullptr}); }
    bool boolean(bool b) { return add(Value{b}); }
    // A literal beyond the double range gives false here, which fails the whole read and not just
    // this value.
    bool number(std::string_view literal) {
        std::optional<Number> num = read_number(literal);
        return num && add(Value{*num});
    }
    bool string(std::string_view str) { return clean_utf8(str) && add(Value{std::string(str)}); }
    // The key waits in the innermost frame until add joins it to its value, so that frame must
    // belong to an object; Reader calls this only inside one.
    bool key(std::string_view str) {
        if (!clean_utf8(str)) return false;
        frames_.back().key.assign(str);
        return true;
    }
    bool start_object() {
        if (!open(Value{Object{}})) return false;
        // Asked after open, so that the new object's own frame is counted.
        if (is_card()) std::get<Object>(frames_.back().value.v).reserve(12);
        return true;
    }
    bool end_object() {
        // Asked before close pops the frame, so is_card sees the same three frames as at the start
        // and gives the same answer.
        if (!is_card()) sort_members(std::get<Object>(frames_.back().value.v));
        return close();
    }
    bool start_array() { return open(Value{Array{}}); }
    bool end_array() { return close(); }

  private:
    // An open array or object; the key is that of the member being read and stays empty for an
    // array.
    struct Frame {
        Value value;
        std::string key;
    };
    bool board_;
    std::vector<Frame> frames_;

    // Whether the innermost open object is an element of the top-level "nodes" or "edges" array of a
    // board (the top-level frame's key names the array while it is open).
    bool is_card() const {
        // In {"nodes":[{"id":"a"}]} frame 0 is the outer object with key "nodes", frame 1 the
        // array and frame 2 the card. An object inside a card makes a fourth frame and is sorted
        // like any other.
        return board_ && frames_.size() == 3 && std::holds_alternative<Array>(frames_[1].value.v) &&
               (frames_[0].key == "nodes" || frames_[0].key == "edges");
    }

    bool open(Value v) {
        // Tested before the push, so 127 open containers are allowed and the 128th is refused.
        if (frames_.size() >= kMaxDepth) return false;
        frames_.push_back(Frame{std::move(v), {}});
        return true;
    }

    bool close() {
        // The value is moved out before its frame goes, then handed to the frame below, or to root
        // when none is left.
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
            // The key may be moved away because key() assigns a new one before the next member's
            // value arrives.
            std::get<Object>(f.value.v).push_back(Member{std::move(f.key), std::move(v)});
        }
        return true;
    }
};

}  // namespace

// Tries the integer kinds first and falls back to double. 18446744073709551615 stays an unsigned
// integer, while 18446744073709551616 overflows from_chars and goes on to the double branch, as
// does a negative number below the int64 range.
std::optional<Number> read_number(std::string_view literal) {
    const char* first = literal.data();
    const char* last = first + literal.size();
    bool negative = !literal.empty() && literal.front() == '-';
    if (literal.find_first_of(".eE") == std::string_view::npos) {
        // An integer zero has no sign, so only a double can keep this one.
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
    // Characters left over mean that the literal is not a number as a whole.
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
                // The cap keeps a very long exponent from overflowing the arithmetic.
                exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
            }
            if (ex_negative) exponent = -exponent;
        }
        std::size_t point = mantissa.find('.');
        std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
        std::size_t nonzero = mantissa.find_first_not_of("0.");
        // With nothing but zeros in the mantissa the value is zero whatever the exponent says.
        if (nonzero == std::string_view::npos) return Number{negative ? -0.0 : 0.0};
        // The power of ten of the first nonzero digit before the exponent applies: 2 for 123, 0
        // for 1.5, and -3 for 0.001, where the digit is at 4 and the point at 1.
        long long lead = nonzero < int_digits ? static_cast<long long>(int_digits - nonzero) - 1
                                              : -static_cast<long long>(nonzero - int_digits);
        // The range was left far above or far below 1, so the sign of the sum is enough. 1e400
        // gives 0 + 400 and is refused; 0.001e-400 gives -3 - 400 and reads as zero.
        if (lead + exponent > 0) return std::nullopt;
        return Number{negative ? -0.0 : 0.0};
    }
    if (ec != std::errc{} || !std::isfinite(d)) return std::nullopt;
    return Number{d};
}

namespace {

// Reads JSON text (RFC 8259) into a builder's events, without recursion: open arrays and objects are a
// stack of their closing brackets. Strings come with their escapes resolved (a lone surrogate refused),
// numbers as written.
class Reader {
  public:
    Reader(std::string_view text, Builder& out) : text_(text), out_(out) {}

    // Each turn of the loop handles one step, and `ended` tells which is due. When false, a value
    // must start here; when true, only a comma, the innermost closing bracket or the end of the
    // text may follow. An object's key and colon are consumed as soon as the brace or comma before
    // them is, so a turn that expects a value need not know what encloses it.
    bool run() {
        std::string closing;  // the closing bracket of each open array or object, innermost last
        bool ended = false;   // a value just ended (in the innermost array or object, or the whole text)
        while (true) {
            skip_blanks();
            if (ended) {
                // With no container open the value was the whole text, so only the white space
                // just skipped may follow it.
                if (closing.empty()) return at_ == text_.size();
                if (at_ == text_.size()) return false;
                const char c = text_[at_++];
                if (c == ',') {
                    ended = false;
                    // An object needs a key after a comma and an array needs a value, so {"a":1,}
                    // fails here and [1,] fails on the next turn.
                    if (closing.back() == '}' && !member_key()) return false;
                } else if (c == closing.back()) {
                    if (!(c == '}' ? out_.end_object() : out_.end_array())) return false;
                    closing.pop_back();
                } else {
                    return false;
                }
                continue;
            }
            if (at_ == text_.size()) return false;
            const char c = text_[at_];
            if (c == '{' || c == '[') {
                ++at_;
                if (!(c == '{' ? out_.start_object() : out_.start_array())) return false;
                closing.push_back(c == '{' ? '}' : ']');
                skip_blanks();
                // An empty container is closed here, because the branch above accepts a closing
                // bracket only after a value.
                if (at_ < text_.size() && text_[at_] == closing.back()) {
                    ++at_;
                    if (!(c == '{' ? out_.end_object() : out_.end_array())) return false;
                    closing.pop_back();
                    ended = true;
                } else if (c == '{' && !member_key()) {
                    return false;
                }
                continue;
            }
            if (!scalar()) return false;
            ended = true;
        }
    }

  private:
    void skip_blanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool literal(std::string_view word) {
        // substr stops at the end of the text, so a cut-off word such as "tru" simply compares
        // unequal; at_ moves only on a match.
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // A string, a number, true, false or null.
    bool scalar() {
        switch (text_[at_]) {
            case '"':
                return string() && out_.string(buffer_);
            case 't':
                return literal("true") && out_.boolean(true);
            case 'f':
                return literal("false") && out_.boolean(false);
            case 'n':
                return literal("null") && out_.null();
            default:
                // Anything that starts no other value lands here, and number refuses it unless it
                // is a minus sign or a digit.
                return number();
        }
    }

    // A member's key and the colon after it.
    bool member_key() {
        skip_blanks();
        if (at_ == text_.size() || text_[at_] != '"' || !string() || !out_.key(buffer_)) return false;
        skip_blanks();
        if (at_ == text_.size() || text_[at_] != ':') return false;
        // Leaves at_ just past the colon; the value is read by the next turn of run.
        ++at_;
        return true;
    }

    bool digits() {
        const std::size_t from = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > from;
    }

    bool number() {
        const std::size_t from = at_;
        if (text_[at_] == '-') ++at_;
        // A leading zero stands alone. In 01 the number ends after the 0, and run then refuses the
        // 1 because it is neither a comma nor a bracket.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!(at_ < text_.size() && text_[at_] >= '1' && text_[at_] <= '9') || !digits()) {
            return false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return false;
        }
        // Passed on as written, since read_number picks the kind from the point, the exponent and
        // the sign.
        return out_.number(text_.substr(from, at_ - from));
    }

    // The four hexadecimal digits of an escape of a character.
    bool hex4(char32_t& code) {
        if (text_.size() - at_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            code = code * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    // The string starting at the quote under `at_`, its escapes resolved, into `buffer_`.
    bool string() {
        buffer_.clear();
        // Start of the stretch not yet copied; plain text is appended in one piece when an escape
        // or the closing quote ends it.
        std::size_t run = ++at_;
        while (true) {
            if (at_ == text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                buffer_.append(text_.substr(run, at_ - run));
                ++at_;
                return true;
            }
            // A raw control character is not allowed inside a string and has to be escaped.
            if (c < 0x20) return false;
            if (c != '\\') {
                ++at_;
                continue;
            }
            buffer_.append(text_.substr(run, at_ - run));
            if (++at_ == text_.size()) return false;
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    buffer_ += e;
                    break;
                case 'b':
                    buffer_ += '\b';
                    break;
                case 'f':
                    buffer_ += '\f';
                    break;
                case 'n':
                    buffer_ += '\n';
                    break;
                case 'r':
                    buffer_ += '\r';
                    break;
                case 't':
                    buffer_ += '\t';
                    break;
                case 'u': {
                    char32_t code = 0;
                    if (!hex4(code)) return false;
                    // A low surrogate is valid only after a high one, which the next branch reads
                    // together with it.
                    if (code >= 0xDC00 && code <= 0xDFFF) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        char32_t low = 0;
                        if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    text::append_utf8(buffer_, code);
                    break;
                }
                default:
                    return false;
            }
            // The next stretch starts after the whole escape, including both halves of a pair.
            run = at_;
        }
    }

    std::string_view text_;
    Builder& out_;
    std::size_t at_ = 0;
    std::string buffer_;
};

std::optional<Value> read(std::string_view text, bool board) {
    Builder builder(board);
    if (!Reader(text, builder).run() || !builder.root) return std::nullopt;
    // The move is spelled out because a member of a local is not moved from on its own.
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
