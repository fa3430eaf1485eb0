/*
 * Builds links, copies, moves and destroys the heavier payloads of a formula value, and reads
 * values as truth or as numbers. The inline `copy_from`, `move_from` and `drop` deal with the
 * common kinds and hand the rest to `copy_deep`, `move_box` and `drop_deep`, which build or end
 * one variant alternative chosen by its index. The target of a copy or move must hold no live
 * payload, which is why assignment drops the old one first. `num` reads strings through
 * `read_number`, which checks the form of the text before converting it.
 */
#include "ostrel_core/bases/expr/value.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

bool value_is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool same_ascii_lower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Whether `s` (no sign) is digits with an optional fraction, or a fraction alone, then an optional
// exponent, and nothing else.
bool decimal_form(std::string_view s) {
    std::size_t i = 0;
    std::size_t whole = 0;
    while (i < s.size() && value_is_digit(s[i])) ++i, ++whole;
    std::size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && value_is_digit(s[i])) ++i, ++fraction;
    }
    if (whole == 0 && fraction == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && value_is_digit(s[i])) ++i, ++exponent;
        // "1e" and "1e+" fail here, where from_chars alone would read the 1 and stop.
        if (exponent == 0) return false;
    }
    return i == s.size();
}

std::uint32_t link_text_size(std::size_t size) {
    // The top value 0xffff'ffff stands for "no display text", so it cannot be a size as well.
    if (size >= 0xffff'ffff) throw std::length_error("link text too long");
    return static_cast<std::uint32_t>(size);
}

}  // namespace

Link::Link(std::string_view target, std::optional<std::string_view> display)
    : target_size_(link_text_size(target.size())),
      display_size_(display ? link_text_size(display->size()) : kNoDisplay) {
    char* out = bytes_;
    // Up to 24 bytes stay inline: a target of 20 with a display of 4 sits in the link itself, with
    // a display of 5 it gets a heap buffer of 25 bytes.
    if (on_heap()) {
        out = new char[size()];
        std::memcpy(bytes_, &out, sizeof out);
    }
    // (An empty view may have no data at all, which memcpy must not be given.)
    if (!target.empty()) std::memcpy(out, target.data(), target.size());
    if (display && !display->empty()) std::memcpy(out + target.size(), display->data(), display->size());
}

// Needs a heap-held `other` and a link that owns no buffer yet: an old one would be lost when the
// pointer is overwritten.
void Link::copy_heap(const Link& other) {
    char* out = new char[other.size()];
    std::memcpy(out, other.heap(), other.size());
    target_size_ = other.target_size_;
    display_size_ = other.display_size_;
    std::memcpy(bytes_, &out, sizeof out);
}

// `copy_from` sends just these four kinds here and the default goes back to it, so a new kind must
// be handled in one of the two switches or they call each other without end.
void Value::copy_deep(const Value& other) {
    switch (other.kind()) {
        case Kind::Duration:
            return take<5>(other.data_);
        case Kind::List:
            return take<6>(other.data_);
        case Kind::Link:
            return take<7>(other.data_);
        case Kind::Object:
            return take<9>(other.data_);
        default:
            return copy_from(other);
    }
}

void Value::move_box(Value&& other) noexcept {
    take<5>(std::move(other.data_));
    // The value left behind is null rather than an empty box.
    other.end<5>();
    new (&other.data_) Data();
}

void Value::drop_deep() noexcept {
    switch (kind()) {
        case Kind::Duration:
            return end<5>();
        case Kind::List:
            return end<6>();
        case Kind::Link:
            return end<7>();
        case Kind::Object:
            return end<9>();
        default:
            return drop();
    }
}

std::string_view Value::type_name() const {
    static constexpr std::array<std::string_view, 10> names{
        "null", "boolean", "number", "string", "date", "duration", "list", "link", "file", "object"};
    // Relies on the names standing in the same order as the alternatives of `Data`.
    return names[data_.index()];
}

bool Value::truthy() const {
    switch (kind()) {
        case Kind::Null:
            return false;
        case Kind::Boolean:
            return *get<bool>();
        case Kind::Number: {
            double d = *get<double>();
            // NaN is unequal to itself and -0.0 equals 0.0, so both come out false.
            return d == d && d != 0.0;
        }
        case Kind::String:
            return !get<std::string>()->empty();
        case Kind::List:
            return !get<List>()->empty();
        case Kind::Object:
            return !get<Object>()->empty();
        default:
            return true;
    }
}

std::optional<double> Value::num() const {
    switch (kind()) {
        case Kind::Boolean:
            return *get<bool>() ? 1.0 : 0.0;
        case Kind::Number:
            return *get<double>();
        case Kind::String:
            return read_number(*get<std::string>());
        default:
            return std::nullopt;
    }
}

// Values of different kinds are unequal, so true is not 1. A NaN is unequal even to itself, and a
// duration of 90 minutes differs from one of 1 hour and 30 minutes.
bool operator==(const Value& a, const Value& b) {
    return a.data_ == b.data_;
}

std::optional<double> read_number(std::string_view text) {
    std::string_view s = text::trim(text);
    bool negative = false;
    // from_chars takes no leading plus, so the sign is removed here and applied at the end; a
    // second sign, as in "--5", then fails `decimal_form`.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    double value = 0;
    if (same_ascii_lower(s, "inf") || same_ascii_lower(s, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else if (same_ascii_lower(s, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        if (!decimal_form(s)) return std::nullopt;
        auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
        // Out of range: the nearest representable magnitude, as a string-to-double reading gives it.
        if (error == std::errc::result_out_of_range) {
            bool tiny = s.find_first_of("123456789") == std::string_view::npos;
            std::size_t e = s.find_first_of("eE");
            bool small_exp = e != std::string_view::npos && s[e + 1] == '-';
            value = (tiny || small_exp) ? 0.0 : std::numeric_limits<double>::infinity();
        } else if (error != std::errc() || end != s.data() + s.size()) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

}  // namespace ostrel_core::bases::expr
