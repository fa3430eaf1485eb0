#include "ostrel_core/bases/expr/sort_key.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <utility>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/span.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

std::strong_ordering order(double a, double b) {
    // Neither is NaN: number keys never hold one and duration lengths are sums of finite products.
    return a < b   ? std::strong_ordering::less
           : b < a ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
}

bool sort_key_is_digit(char c) {
    return c >= '0' && c <= '9';
}

double duration_seconds(const Duration& span) {
    static constexpr double kWeights[kUnits] = {31'536'000, 2'592'000, 604'800, 86'400, 3'600,
                                                60,         1,         1e-3,    1e-6,   1e-9};
    const Counts c = counts(span);
    double sum = 0;
    for (std::size_t u = 0; u < kUnits; ++u) sum += static_cast<double>(c[u]) * kWeights[u];
    return sum;
}

// A leading number of `t`: a sign, digits, and "." with more digits; its length, or 0.
std::size_t leading_number(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = i;
    while (i < t.size() && sort_key_is_digit(t[i])) ++i;
    if (i == digits) return 0;
    if (i + 1 < t.size() && t[i] == '.' && sort_key_is_digit(t[i + 1])) {
        i += 2;
        while (i < t.size() && sort_key_is_digit(t[i])) ++i;
    }
    return i;
}

SortKey by_text(std::string_view shown) {
    const std::string_view t = text::trim(shown);
    if (std::optional<double> n = read_number(t); n && std::isfinite(*n)) return {NumberKey{*n + 0.0, {}}};
    if (auto date = parse_date(t)) return {DateKey{date->first}};
    if (std::size_t len = leading_number(t); len > 0) {
        // from_chars takes no "+".
        std::string_view digits = t.substr(0, len);
        if (digits.front() == '+') digits.remove_prefix(1);
        double n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec == std::errc() && std::isfinite(n)) return {NumberKey{n + 0.0, text::lower(t.substr(len))}};
    }
    return {TextKey{text::lower(t)}};
}

// Eight bytes of `t` from `from` on, big-endian, zeros past its end: unsigned order is byte order.
std::uint64_t bytes_at(std::string_view t, std::size_t from) {
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        v = v << 8 | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
    return v;
}

// A double's bits mapped so that unsigned order is numeric order (neither NaN nor -0 occurs).
std::uint64_t ordered_bits(double d) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// A date key's head and tail; whether they hold the whole date-time (equal ones then mean equal dates).
bool set_date(SortPrefix& p, const DateTime& t) {
    // 15 bits of year (shifted to be positive), then month, day, hour, minute and second in 26 bits and the
    // top 23 bits of the nanoseconds.
    std::uint64_t v = static_cast<std::uint64_t>(std::clamp(t.year + 16384, 0, 32767));
    v = v << 4 | (t.month & 15u);
    v = v << 5 | (t.day & 31u);
    v = v << 5 | (t.hour & 31u);
    v = v << 6 | (t.minute & 63u);
    v = v << 6 | (t.second & 63u);
    p.head = v << 23 | (std::min<std::uint32_t>(t.nanos, (1u << 30) - 1) >> 7);
    // Past the years the head holds, the head says nothing more and the tail must not either.
    if (t.year < -16384 || t.year >= 16384) return false;
    p.tail = t.nanos;
    return t.month < 16 && t.day < 32 && t.hour < 32 && t.minute < 64 && t.second < 64;
}

}  // namespace

SortPrefix prefix(const SortKey& key) {
    SortPrefix p{static_cast<std::uint8_t>(key.key.index()), 0, 0};
    switch (key.key.index()) {
        case 0: {
            const NumberKey& n = std::get<NumberKey>(key.key);
            p.head = ordered_bits(n.number);
            p.tail = bytes_at(n.rest, 0);
            break;
        }
        case 1:
            set_date(p, std::get<DateKey>(key.key).at);
            break;
        case 2:
            p.head = ordered_bits(std::get<DurationKey>(key.key).seconds);
            break;
        case 3: {
            const std::string& t = std::get<TextKey>(key.key).text;
            p.head = bytes_at(t, 0);
            p.tail = bytes_at(t, 8);
            break;
        }
        default:
            break;
    }
    return p;
}

std::strong_ordering operator<=>(const SortKey& a, const SortKey& b) {
    if (a.key.index() != b.key.index()) return a.key.index() <=> b.key.index();
    switch (a.key.index()) {
        case 0: {
            const auto& x = std::get<NumberKey>(a.key);
            const auto& y = std::get<NumberKey>(b.key);
            if (auto c = order(x.number, y.number); c != 0) return c;
            return x.rest.compare(y.rest) <=> 0;
        }
        case 1:
            return std::get<DateKey>(a.key).at <=> std::get<DateKey>(b.key).at;
        case 2:
            return order(std::get<DurationKey>(a.key).seconds, std::get<DurationKey>(b.key).seconds);
        case 3:
            return std::get<TextKey>(a.key).text.compare(std::get<TextKey>(b.key).text) <=> 0;
        default:
            return std::strong_ordering::equal;
    }
}

SortKey sort_key(const Index& index, const Value& value) {
    switch (value.kind()) {
        case Kind::Null:
            return {EmptyKey{}};
        case Kind::String:
            if (value.get<std::string>()->empty()) return {EmptyKey{}};
            return by_text(*value.get<std::string>());
        case Kind::List:
            if (value.get<Value::List>()->empty()) return {EmptyKey{}};
            break;
        case Kind::Object:
            if (value.get<Value::Object>()->empty()) return {EmptyKey{}};
            break;
        case Kind::Number: {
            const double n = *value.get<double>();
            // -0 + 0 is +0.
            if (!std::isnan(n)) return {NumberKey{n + 0.0, {}}};
            break;
        }
        case Kind::Date:
            return {DateKey{value.get<Date>()->at}};
        case Kind::Duration:
            return {DurationKey{duration_seconds(*value.get<Duration>())}};
        default:
            break;
    }
    return by_text(display(index, value));
}

namespace {

// What a value's prefix says of it beyond its key: equal exact keys with the same `shown_as` other than
// `kShownUnknown` have the same `display`, so their ties need no texts.
constexpr std::uint8_t kShownUnknown = 0;
constexpr std::uint8_t kShownEmpty = 1;
constexpr std::uint8_t kShownBoolean = 2;
// Shows as its key's text: a number key's number by `fmt_num` and then its rest, a text key's text.
constexpr std::uint8_t kShownAsKey = 3;
// And 5 for a date with a time of day: the date and the minutes are in the key.
constexpr std::uint8_t kShownDate = 4;
// And the unit of a duration counting one unit only: its length then gives the count (exactly down to
// seconds; counts of smaller units all show as "0 seconds"). 26 for no count.
constexpr std::uint8_t kShownDuration = 16;

// A prefix of a key and what it says.
struct Prefixed {
    SortPrefix p;
    // Whether the prefix holds the whole key, so that two exact prefixes are equal only for equal keys.
    bool exact = true;
    std::uint8_t shown_as = kShownUnknown;
};

std::uint8_t duration_shown(const Duration& span) {
    const Counts c = counts(span);
    std::uint8_t unit = kUnits;
    for (std::size_t u = 0; u < kUnits; ++u) {
        if (c[u] == 0) continue;
        if (unit != kUnits) return kShownUnknown;
        unit = static_cast<std::uint8_t>(u);
    }
    return static_cast<std::uint8_t>(kShownDuration + unit);
}

// Prefixes of the keys of values, made without the keys where that is cheap: no text is copied for numbers,
// dates, durations, booleans and texts whose first sixteen bytes are ASCII.
class PrefixMaker {
  public:
    explicit PrefixMaker(const Index& index) : index_(index) {}

    // The prefix of `sort_key(index, value)`.
    Prefixed of(const Value& value) {
        Prefixed out;
        switch (value.kind()) {
            case Kind::Null:
                return empty();
            case Kind::Boolean:
                out.p = of_lowered(3, *value.get<bool>() ? "true" : "false", 16, out.exact, kept_);
                out.shown_as = kShownBoolean;
                return out;
            case Kind::Number:
                // -0 + 0 is +0, and both show as "0".
                if (const double n = *value.get<double>(); !std::isnan(n)) {
                    out.p = {0, ordered_bits(n + 0.0), 0};
                    out.shown_as = kShownAsKey;
                    return out;
                }
                break;
            case Kind::String:
                if (value.get<std::string>()->empty()) return empty();
                of_text(*value.get<std::string>(), out);
                return out;
            case Kind::Date: {
                const Date& d = *value.get<Date>();
                out.p.kind = 1;
                out.exact = set_date(out.p, d.at);
                out.shown_as = static_cast<std::uint8_t>(kShownDate + (d.has_time ? 1 : 0));
                return out;
            }
            case Kind::Duration:
                out.p = {2, ordered_bits(duration_seconds(*value.get<Duration>())), 0};
                out.shown_as = duration_shown(*value.get<Duration>());
                return out;
            case Kind::List:
                if (value.get<Value::List>()->empty()) return empty();
                break;
            case Kind::Object:
                if (value.get<Value::Object>()->empty()) return empty();
                break;
            default:
                break;
        }
        shown_.clear();
        display_into(shown_, index_, value);
        of_text(shown_, out);
        return out;
    }

  private:
    // Null and the empty string, list and object all show as "".
    static Prefixed empty() { return {{4, 0, 0}, true, kShownEmpty}; }

    // What `by_text` gives, as a prefix.
    void of_text(std::string_view shown, Prefixed& out) {
        const std::string_view t = text::trim(shown);
        if (std::optional<double> n = read_number(t); n && std::isfinite(*n)) {
            out.p = {0, ordered_bits(*n + 0.0), 0};
            if (t.size() == shown.size() && shows_as(*n, t)) out.shown_as = kShownAsKey;
            return;
        }
        if (auto date = parse_date(t)) {
            out.p = {1, 0, 0};
            out.exact = set_date(out.p, date->first);
            return;
        }
        if (std::size_t len = leading_number(t); len > 0) {
            std::string_view digits = t.substr(0, len);
            if (digits.front() == '+') digits.remove_prefix(1);
            double n = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (ec == std::errc() && std::isfinite(n)) {
                out.p = of_lowered(0, t.substr(len), 8, out.exact, kept_);
                out.p.tail = out.p.head;
                out.p.head = ordered_bits(n + 0.0);
                if (kept_ && t.size() == shown.size() && shows_as(n, t.substr(0, len)))
                    out.shown_as = kShownAsKey;
                return;
            }
        }
        out.p = of_lowered(3, t, 16, out.exact, kept_);
        if (kept_ && t.size() == shown.size()) out.shown_as = kShownAsKey;
    }

    // Whether `digits` is how the number key of `n` shows.
    bool shows_as(double n, std::string_view digits) {
        number_.clear();
        fmt_num_into(number_, n + 0.0);
        return number_ == digits;
    }

    // The first `width` (8 or 16) bytes of `s` lower-cased in `head` and `tail`; exact when they are all of
    // it and hold no zero byte (which would read as the padding past the end). `kept`: lower-casing changed
    // nothing in `s` (told only when exact).
    SortPrefix of_lowered(std::uint8_t kind, std::string_view s, std::size_t width, bool& exact, bool& kept) {
        const std::size_t n = std::min(s.size(), width);
        char start[16];
        std::string_view lowered;
        if (std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            // The bytes end on a character boundary and ASCII letters lower-case without context.
            for (std::size_t i = 0; i < n; ++i)
                start[i] = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] + 32) : s[i];
            lowered = std::string_view(start, n);
            exact = s.size() <= width;
        } else {
            text::lower_into(lowered_, s);
            lowered = lowered_;
            exact = lowered.size() <= width;
        }
        kept = lowered == s;
        if (lowered.substr(0, width).find('\0') != std::string_view::npos) exact = false;
        return {kind, bytes_at(lowered, 0), width > 8 ? bytes_at(lowered, 8) : 0};
    }

    const Index& index_;
    std::string shown_;
    std::string lowered_;
    std::string number_;
    bool kept_ = false;
};

// A value's prefix and position, 24 bytes (no more than 2^32 values are ever sorted at once).
struct Slot {
    std::uint64_t head;
    std::uint64_t tail;
    std::uint32_t at;
    std::uint8_t kind;
    bool exact;
    std::uint8_t shown_as;
    bool same_prefix(const Slot& o) const { return kind == o.kind && head == o.head && tail == o.tail; }
};

// Sorts `slots` by (kind, head, tail), keeping the order of equal ones: by (kind, head) a byte at a time from
// the head's last (skipping bytes that are the same in every slot), then runs of equal heads by tail.
void sort_slots(std::vector<Slot>& slots) {
    // A list in a formula is mostly short: there the counting costs more than it saves.
    if (slots.size() < 256) {
        std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
            if (a.kind != b.kind) return a.kind < b.kind;
            if (a.head != b.head) return a.head < b.head;
            if (a.tail != b.tail) return a.tail < b.tail;
            return a.at < b.at;
        });
        return;
    }
    constexpr std::size_t kDigits = 9;  // the head's eight bytes, lowest first, then the kind
    std::vector<std::array<std::uint32_t, 256>> counts(kDigits);
    for (auto& c : counts) c.fill(0);
    for (const Slot& s : slots) {
        for (std::size_t d = 0; d < 8; ++d) ++counts[d][(s.head >> (8 * d)) & 255];
        ++counts[8][s.kind];
    }
    std::vector<Slot> spare(slots.size());
    for (std::size_t d = 0; d < kDigits; ++d) {
        std::array<std::uint32_t, 256>& c = counts[d];
        if (std::find(c.begin(), c.end(), slots.size()) != c.end()) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& n : c) sum += std::exchange(n, sum);
        for (const Slot& s : slots) {
            const std::size_t digit = d < 8 ? (s.head >> (8 * d)) & 255 : s.kind;
            spare[c[digit]++] = s;
        }
        slots.swap(spare);
    }
    const auto by_tail = [](const Slot& a, const Slot& b) {
        return a.tail < b.tail || (a.tail == b.tail && a.at < b.at);
    };
    for (auto run = slots.begin(); run != slots.end();) {
        auto end = std::find_if(run + 1, slots.end(),
                                [&](const Slot& s) { return s.kind != run->kind || s.head != run->head; });
        if (end - run > 1 && !std::is_sorted(run, end, by_tail)) std::sort(run, end, by_tail);
        run = end;
    }
}

}  // namespace

std::vector<std::size_t> sort_order(const Index& index, std::span<const Value> values) {
    std::vector<Slot> slots(values.size());
    PrefixMaker maker(index);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Prefixed p = maker.of(values[i]);
        slots[i] = {p.p.head, p.p.tail, static_cast<std::uint32_t>(i), p.p.kind, p.exact, p.shown_as};
    }
    sort_slots(slots);

    // Runs of equal prefixes are ordered by key where a prefix does not hold all of it, then by shown text;
    // a run of equal keys known to show alike stays as it is. The texts are made in the values' order (the
    // values lie far apart in memory; in the runs' order most reads would miss the cache).
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> text_of(values.size(), kNone);
    std::size_t texts = 0;
    for (auto run = slots.begin(); run != slots.end();) {
        auto end = std::find_if(run + 1, slots.end(), [&](const Slot& s) { return !s.same_prefix(*run); });
        const bool alike = std::all_of(run, end, [&](const Slot& s) {
            return s.exact && s.shown_as != kShownUnknown && s.shown_as == run->shown_as;
        });
        if (end - run > 1 && !alike)
            for (auto s = run; s != end; ++s) text_of[s->at] = static_cast<std::uint32_t>(texts++);
        run = end;
    }
    std::vector<std::string> shown(texts);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (text_of[i] != kNone) display_into(shown[text_of[i]], index, values[i]);

    std::vector<SortKey> keys;
    std::vector<std::uint32_t> local;
    std::vector<Slot> placed;
    for (auto run = slots.begin(); run != slots.end();) {
        auto end = std::find_if(run + 1, slots.end(), [&](const Slot& s) { return !s.same_prefix(*run); });
        const std::size_t m = static_cast<std::size_t>(end - run);
        if (m > 1 && text_of[run->at] != kNone) {
            const bool whole = std::all_of(run, end, [](const Slot& s) { return s.exact; });
            keys.clear();
            if (!whole)
                for (auto s = run; s != end; ++s) keys.push_back(sort_key(index, values[s->at]));
            auto less = [&](std::uint32_t a, std::uint32_t b) {
                if (!whole)
                    if (auto c = keys[a] <=> keys[b]; c != 0) return c < 0;
                return shown[text_of[run[a].at]] < shown[text_of[run[b].at]];
            };
            local.resize(m);
            for (std::size_t k = 0; k < m; ++k) local[k] = static_cast<std::uint32_t>(k);
            // Runs of equal values are mostly in order already.
            if (!std::is_sorted(local.begin(), local.end(), less)) {
                std::stable_sort(local.begin(), local.end(), less);
                placed.assign(run, end);
                for (std::size_t k = 0; k < m; ++k) run[static_cast<std::ptrdiff_t>(k)] = placed[local[k]];
            }
        }
        run = end;
    }
    std::vector<std::size_t> order(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) order[i] = slots[i].at;
    return order;
}

}  // namespace ostrel_core::bases::expr
