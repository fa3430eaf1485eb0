/*
 * Works out what kind of value a property holds and turns values into editable text, into other
 * kinds and back from typed input. The kind is not stored: `kind` derives it from the key, the
 * shape of the value, its quoting and its text, so a changed value may change kind. `edit_text`
 * gives the line to edit and `typed` reads such a line back by the property's present kind. Tags
 * are cut from values in two places, `tag_items` and `add_tags_of`, which must split alike.
 */
#include "ostrel_core/props/kind.hpp"

#include <charconv>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/props/scalar.hpp"
#include "ostrel_core/props/ymd.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::props {

namespace unicode = ostrel_core::text;

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// At least ten bytes with digits and dashes where "YYYY-MM-DD" has them.
bool date_shape(std::string_view t) {
    // The fixed positions below are read without further checks, so shorter texts must leave here.
    if (t.size() < 10) {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!digit(t[i])) {
            return false;
        }
    }
    return t[4] == '-' && t[7] == '-';
}

// Only `a` is lowered, so `b` must be given in lower case.
bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
        if (c != b[i]) {
            return false;
        }
    }
    return true;
}

// A signed decimal field: digits, or a sign and digits, as the whole field.
template <class Int>
std::optional<Int> field(std::string_view t) {
    // `from_chars` takes a leading "-" but not a "+", so the "+" is removed first. A second sign
    // is refused, or "+-5" would pass as -5.
    if (t.starts_with('+')) {
        t.remove_prefix(1);
        if (t.starts_with('-') || t.starts_with('+')) {
            return std::nullopt;
        }
    }
    Int value{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The number must fill the field: "1x" stops early and is refused, as is a value out of the
    // range of `Int`.
    if (ec != std::errc{} || end != t.data() + t.size() || t.empty()) {
        return std::nullopt;
    }
    return value;
}

// Flattens a value to one line for `convert`: list items are joined with ", " and nested lines
// with a space.
std::string value_text(const Val& val) {
    if (const auto* s = std::get_if<Scalar>(&val)) {
        return s->text;
    }
    std::string out;
    if (const auto* l = std::get_if<List>(&val)) {
        for (std::size_t i = 0; i < l->items.size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            out += l->items[i].text;
        }
        return out;
    }
    const auto& lines = std::get<Nested>(val).lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += lines[i];
    }
    return out;
}

bool old_quoted(const Val& val) {
    const auto* s = std::get_if<Scalar>(&val);
    return s != nullptr && s->quoted;
}

// Whether `key` is "tag" or "tags" in any of ASCII's cases.
bool tags_key(std::string_view key) {
    if (key.size() != 3 && key.size() != 4) return false;
    constexpr std::string_view kTags = "tags";
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Setting bit 0x20 lowers an ASCII capital ('T' 0x54 becomes 't' 0x74), and no other byte
        // than these two gives 't'. A key of three bytes is compared with "tag" alone.
        if ((key[i] | 0x20) != kTags[i]) return false;
    }
    return true;
}

// Only leading "#" go, so "##a#b" gives "a#b"; a text of nothing but "#" gives an empty string,
// which callers drop.
std::string strip_hashes(std::string_view t) {
    std::size_t at = t.find_first_not_of('#');
    return at == std::string_view::npos ? std::string() : std::string(t.substr(at));
}

}  // namespace

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return "Text";
        case Kind::List:
            return "List";
        case Kind::Tags:
            return "Tags";
        case Kind::Number:
            return "Number";
        case Kind::Checkbox:
            return "Checkbox";
        case Kind::Date:
            return "Date";
        case Kind::DateTime:
            return "Date & time";
        case Kind::Nested:
            break;
    }
    // `Nested` has no name to show and ends here with an empty one.
    return "";
}

// Checks the form without computing a value, so size and precision set no limit. "1.", ".5" and
// "-1.5e3" are numbers, while "." and "1e" are not.
bool is_number(std::string_view t) {
    if (t.starts_with('+') || t.starts_with('-')) {
        t.remove_prefix(1);
    }
    if (equals_nocase(t, "inf") || equals_nocase(t, "infinity") || equals_nocase(t, "nan")) {
        return true;
    }
    std::size_t at = 0;
    std::size_t digits = 0;
    while (at < t.size() && digit(t[at])) {
        ++at, ++digits;
    }
    if (at < t.size() && t[at] == '.') {
        ++at;
        while (at < t.size() && digit(t[at])) {
            ++at, ++digits;
        }
    }
    // Digits on both sides of the point count together, so either side may be empty but not both.
    if (digits == 0) {
        return false;
    }
    if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
        ++at;
        if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
            ++at;
        }
        std::size_t exp = 0;
        while (at < t.size() && digit(t[at])) {
            ++at, ++exp;
        }
        if (exp == 0) {
            return false;
        }
    }
    return at == t.size();
}

// Judges by shape alone: "2024-13-45" is still a `Date`, and what follows the "T" of a date and
// time is not looked at. Callers that need a real day use `ymd`.
Kind plain_kind(std::string_view text) {
    if (text.size() == 10 && date_shape(text)) {
        return Kind::Date;
    }
    // The shortest text accepted has 16 bytes, as in "2024-05-01T10:30".
    if (text.size() > 15 && date_shape(text) && text[10] == 'T') {
        return Kind::DateTime;
    }
    if (text == "true" || text == "false") {
        return Kind::Checkbox;
    }
    if (is_number(text)) {
        return Kind::Number;
    }
    return Kind::Text;
}

// The order of the tests decides. A nested value stays `Nested` even under "tags", and a tags key
// wins over the value's shape, so a single scalar there is still `Tags`.
Kind kind(const Prop& prop) {
    if (std::holds_alternative<Nested>(prop.val)) {
        return Kind::Nested;
    }
    std::string key = unicode::lower(prop.key);
    if (key == "tag" || key == "tags") {
        return Kind::Tags;
    }
    if (std::holds_alternative<List>(prop.val) || key == "aliases" || key == "cssclasses") {
        return Kind::List;
    }
    const Scalar& s = std::get<Scalar>(prop.val);
    // Quotes mark a value as text, so a quoted "12" is not a number.
    if (s.quoted) {
        return Kind::Text;
    }
    return plain_kind(s.text);
}

// Reads only the first ten bytes, so the day of a date and time can be taken too. The separators
// are not checked here; `typed` tests them with `date_shape`.
std::optional<std::chrono::year_month_day> ymd(std::string_view text) {
    if (text.size() < 10) {
        return std::nullopt;  // each field needs its bytes; the day field ends at byte 10
    }
    auto year = field<std::int16_t>(text.substr(0, 4));
    auto month = field<std::int8_t>(text.substr(5, 2));
    auto day = field<std::int8_t>(text.substr(8, 2));
    // Fields may carry a sign, so values below 1 are refused before the casts to unsigned.
    if (!year || !month || !day || *month < 1 || *day < 1) {
        return std::nullopt;
    }
    std::chrono::year_month_day d{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                  std::chrono::day{static_cast<unsigned>(*day)}};
    // Refuses days the calendar lacks, such as 2023-02-29.
    if (!d.ok()) {
        return std::nullopt;
    }
    return d;
}

// An empty scalar and a nested value both give no items.
std::vector<std::string> items(const Val& val) {
    if (const auto* l = std::get_if<List>(&val)) {
        std::vector<std::string> out;
        out.reserve(l->items.size());
        for (const Item& item : l->items) {
            out.push_back(item.text);
        }
        return out;
    }
    if (const auto* s = std::get_if<Scalar>(&val); s != nullptr && !s->text.empty()) {
        return {s->text};
    }
    return {};
}

std::vector<std::string> tag_items(const Val& val) {
    std::vector<std::string> out;
    for (const std::string& text : items(val)) {
        std::size_t from = 0;
        while (from <= text.size()) {
            // Cuts at either a comma or a space, not at the pair. "a, #b" gives "a", an empty part
            // and "#b", and the names "a" and "b" remain.
            std::size_t end = text.find_first_of(", ", from);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string name = strip_hashes(std::string_view(text).substr(from, end - from));
            if (!name.empty()) {
                out.push_back(std::move(name));
            }
            from = end + 1;
        }
    }
    return out;
}

// Unlike `items`, keeps the quoting of each item, except for tags, whose names are cut anew and
// come out unquoted.
std::vector<Item> listed(const Val& val, bool tags) {
    std::vector<Item> out;
    if (tags) {
        for (std::string& name : tag_items(val)) {
            out.push_back(Item{std::move(name), false});
        }
        return out;
    }
    if (const auto* l = std::get_if<List>(&val)) {
        return l->items;
    }
    if (const auto* s = std::get_if<Scalar>(&val); s != nullptr && !s->text.empty()) {
        out.push_back(Item{s->text, s->quoted});
    }
    return out;
}

namespace {

// The tags of `prop` (none unless its key is "tag" or "tags") added to `out`.
void add_tags_of(const Prop& prop, std::vector<std::string>& out) {
    // Each name of `text` as `tag_items` cuts it, with its "#", made in place: every note's front matter
    // comes here while a vault is read, and the items are not copied first.
    const auto add = [&](std::string_view text) {
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t end = text.find_first_of(", ", from);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view part = text.substr(from, end - from);
            if (const std::size_t at = part.find_first_not_of('#'); at != std::string_view::npos) {
                std::string tag;
                // Room for the name without its leading "#" characters, and for the single "#" put
                // back: "##a" becomes "#a".
                tag.reserve(part.size() - at + 1);
                tag.push_back('#');
                tag.append(part.substr(at));
                out.push_back(std::move(tag));
            }
            from = end + 1;
        }
    };
    // Only "tag" and "tags" (in any case) hold tags. Their letters are ASCII, and no other character
    // lowers to one of them: a key of three or four bytes is one of them when it is in ASCII's cases,
    // looked at without a lower-cased copy.
    if (!tags_key(prop.key) || std::holds_alternative<Nested>(prop.val)) return;
    if (const auto* list = std::get_if<List>(&prop.val)) {
        for (const Item& item : list->items) add(item.text);
    } else {
        add(std::get<Scalar>(prop.val).text);
    }
}

}  // namespace

// Tags come in the order of the properties and of the names within each; duplicates are kept.
std::vector<std::string> tags_of(std::span<const Prop> props) {
    std::vector<std::string> out;
    for (const Prop& prop : props) add_tags_of(prop, out);
    return out;
}

std::vector<std::string> tags_of(std::span<const Entry> entries) {
    std::vector<std::string> out;
    for (const Entry& entry : entries) add_tags_of(entry.prop, out);
    return out;
}

// The property's present kind decides how the input is read; the property itself is not changed.
errors::Result<Val> typed(const Prop& prop, std::string_view input) {
    Kind k = kind(prop);
    if (k == Kind::List || k == Kind::Tags) {
        std::vector<Item> read;
        // Input that `flow_items` can read is taken with the items it gives; anything else is
        // split at commas and trimmed.
        if (auto flow = flow_items(input)) {
            read = std::move(*flow);
        } else {
            std::size_t from = 0;
            for (;;) {
                std::size_t comma = input.find(',', from);
                std::string_view part =
                    input.substr(from, comma == std::string_view::npos ? input.npos : comma - from);
                read.push_back(Item{std::string(unicode::trim(part)), false});
                if (comma == std::string_view::npos) {
                    break;
                }
                from = comma + 1;
            }
        }
        List list;
        for (Item& item : read) {
            if (k == Kind::Tags) {
                // Stripped before the test for emptiness, so a lone "#" is dropped as well.
                item.text = strip_hashes(item.text);
            }
            // "a, , b" gives two items, but an empty item in quotes was meant and stays.
            if (!item.text.empty() || item.quoted) {
                list.items.push_back(std::move(item));
            }
        }
        return list;
    }
    if (k == Kind::Date) {
        std::string_view t = unicode::trim(input);
        // Both checks are needed: `date_shape` ensures digits and dashes, which `ymd` does not,
        // and `ymd` refuses impossible days such as 2023-02-30.
        if (t.size() != 10 || !date_shape(t) || !ymd(t)) {
            return std::unexpected(
                errors::Error::own(errors::ErrorKind::InvalidInput, "Type a date as YYYY-MM-DD."));
        }
        return Scalar{std::string(t), old_quoted(prop.val)};
    }
    if (k == Kind::Nested) {
        return std::unexpected(
            errors::Error::own(errors::ErrorKind::InvalidInput, "This property cannot be edited here."));
    }
    // The other kinds take the input as it is, spaces included. Quotes are kept, so a quoted text
    // stays `Text` even when "12" is typed, while an unquoted number changed to "abc" reads as
    // `Text` from then on.
    return Scalar{std::string(input), old_quoted(prop.val)};
}

// A text that does not fit the target is replaced by a default rather than refused, so a
// conversion always gives a value.
Val convert(const Val& val, Kind target) {
    std::string text = value_text(val);
    switch (target) {
        case Kind::Text: {
            // A text such as "42" or "true" would read as another kind without quotes. This is
            // worked out before `text` is moved from.
            bool quoted = plain_kind(text) != Kind::Text;
            return Scalar{std::move(text), quoted};
        }
        case Kind::Number:
            return Scalar{is_number(text) ? std::move(text) : std::string("0"), false};
        case Kind::Checkbox:
            return Scalar{text == "true" ? "true" : "false", false};
        case Kind::Date:
            // Only a bare date is kept; any other text, one with a time included, gives the day
            // from the clock.
            if (text.size() == 10 && date_shape(text)) {
                return Scalar{std::move(text), false};
            }
            return Scalar{clock::date_time().first, false};
        case Kind::DateTime: {
            if (plain_kind(text) == Kind::DateTime) {
                return Scalar{std::move(text), false};
            }
            auto [day, time] = clock::date_time();
            return Scalar{day + "T" + time, false};
        }
        case Kind::List:
        case Kind::Tags:
            // A scalar becomes a list of one item, or for tags one item per name; an empty or
            // nested value gives an empty list.
            return List{listed(val, target == Kind::Tags)};
        case Kind::Nested:
            break;
    }
    return Scalar{std::move(text), false};
}

std::optional<std::string> edit_text(const Prop& prop) {
    Kind k = kind(prop);
    if (k == Kind::Nested || std::holds_alternative<Nested>(prop.val)) {
        return std::nullopt;
    }
    if (k == Kind::List || k == Kind::Tags) {
        std::string line;
        bool first = true;
        for (const Item& item : listed(prop.val, k == Kind::Tags)) {
            if (!first) {
                line += ", ";
            }
            first = false;
            // Without quotes an item "a,b" would be cut in two when `typed` splits the line at
            // commas.
            bool quote = item.quoted || item.text.find_first_of(",[]{}") != std::string::npos;
            line += scalar(item.text, quote);
        }
        return line;
    }
    // `kind` reports every list as `List` or `Tags`, and nested values have left above, so a
    // scalar is certain here.
    return std::get<Scalar>(prop.val).text;
}

// Any scalar but "true" turns into "true", and so does a list or a nested value, which is replaced
// whole.
Val toggled(const Val& val) {
    if (const auto* s = std::get_if<Scalar>(&val)) {
        return Scalar{s->text == "true" ? "false" : "true", s->quoted};
    }
    return Scalar{"true", false};
}

// The key is matched exactly, without folding case; other keys start as an empty unquoted scalar.
Val blank(std::string_view key) {
    if (key == "aliases" || key == "tags") {
        return List{};
    }
    return Scalar{"", false};
}

}  // namespace ostrel_core::props
