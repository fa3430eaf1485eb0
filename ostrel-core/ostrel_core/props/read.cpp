#include "ostrel_core/props/read.hpp"

#include <unordered_set>

#include "ostrel_core/props/quick.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/yaml/shape.hpp"

namespace ostrel_core::props {

using ostrel_core::text::is_blank;
using ostrel_core::text::trim;
using ostrel_core::text::trim_end;
using ostrel_core::text::trim_start;

std::optional<std::size_t> quoted_len(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (text[0] == '"') {
        bool escaped = false;
        for (std::size_t i = 1; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\\') {
                escaped = !escaped;
            } else if (c == '"' && !escaped) {
                return i + 1;
            } else {
                escaped = false;
            }
        }
        return std::nullopt;
    }
    if (text[0] == '\'') {
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] != '\'') {
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::size_t>> key_of(std::string_view line) {
    if (line.empty() || line[0] == '\t' || line[0] == ' ' || line[0] == '-') {
        return std::nullopt;
    }
    if (auto len = quoted_len(line)) {
        std::string_view rest = line.substr(*len);
        std::string_view after = trim_start(rest);
        if (after.empty() || after[0] != ':') {
            return std::nullopt;
        }
        std::size_t colon = *len + (rest.size() - after.size());
        std::string_view quoted = line.substr(0, *len);
        auto docs = yaml::load(quoted);
        if (!docs) {
            return std::nullopt;
        }
        if (docs->size() == 1 && (*docs)[0].kind == yaml::Shape::Kind::String && !(*docs)[0].text.empty()) {
            return std::pair{std::move((*docs)[0].text), colon};
        }
        return std::pair{std::string(quoted), colon};
    }
    if (line[0] == '"' || line[0] == '\'') {
        return std::nullopt;
    }
    for (std::size_t i = line.find(':'); i != std::string_view::npos; i = line.find(':', i + 1)) {
        bool ends = i + 1 == line.size();
        if (!ends) {
            ends = ostrel_core::text::is_white_space(ostrel_core::text::decode_at(line, i + 1).cp);
        }
        if (ends) {
            // Made where it is returned: every key of every note's front matter comes here while a vault
            // is read, and each move of a short key copies its bytes.
            return std::optional<std::pair<std::string, std::size_t>>(std::in_place, trim(line.substr(0, i)),
                                                                      i);
        }
    }
    return std::nullopt;
}

std::optional<Events> Events::collect(std::string_view text) {
    yaml::Parser parser(text);
    Events events;
    for (;;) {
        auto ev = parser.next();
        if (!ev) {
            return std::nullopt;
        }
        std::size_t at = events.list.size();
        if ((at == 0 && ev->kind != yaml::EventKind::StreamStart) ||
            (at == 1 && ev->kind != yaml::EventKind::DocumentStart)) {
            return std::nullopt;
        }
        bool done = ev->kind == yaml::EventKind::DocumentEnd;
        events.list.push_back(std::move(*ev));
        if (done) {
            return events;
        }
    }
}

namespace {

bool plain_or_quoted(yaml::Style style) {
    return style == yaml::Style::Plain || style == yaml::Style::SingleQuoted ||
           style == yaml::Style::DoubleQuoted;
}

std::optional<Item> item_of(const yaml::Event& ev) {
    if (ev.kind != yaml::EventKind::Scalar || ev.anchor != 0 || ev.tag || !plain_or_quoted(ev.style) ||
        ev.text.find('\n') != std::string::npos) {
        return std::nullopt;
    }
    return Item{ev.text, ev.style != yaml::Style::Plain};
}

}  // namespace

std::optional<Val> yaml_value(std::string_view text, std::string_view key, bool one_line) {
    using yaml::EventKind;
    auto collected = Events::collect(text);
    if (!collected) {
        return std::nullopt;
    }
    const std::vector<yaml::Event>& ev = collected->list;
    std::size_t n = ev.size();
    if (n < 6 || ev[2].kind != EventKind::MappingStart || ev[2].anchor != 0 || ev[2].tag ||
        ev[3].kind != EventKind::Scalar || ev[3].anchor != 0 || ev[3].tag || !plain_or_quoted(ev[3].style) ||
        ev[3].text != key || ev[n - 1].kind != EventKind::DocumentEnd ||
        ev[n - 2].kind != EventKind::MappingEnd) {
        return std::nullopt;
    }
    if (n == 6) {
        return std::nullopt;
    }
    if (n == 7) {
        if (!one_line) {
            return std::nullopt;
        }
        auto item = item_of(ev[4]);
        if (!item) {
            return std::nullopt;
        }
        return Scalar{std::move(item->text), item->quoted};
    }
    if (ev[4].kind != EventKind::SequenceStart || ev[4].anchor != 0 || ev[4].tag ||
        ev[n - 3].kind != EventKind::SequenceEnd) {
        return std::nullopt;
    }
    List list;
    for (std::size_t i = 5; i < n - 3; ++i) {
        auto item = item_of(ev[i]);
        if (!item) {
            return std::nullopt;
        }
        if (!item->text.empty() || item->quoted) {
            list.items.push_back(std::move(*item));
        }
    }
    return list;
}

std::optional<std::vector<Item>> flow_items(std::string_view text) {
    std::string entry = "k: [";
    entry += text;
    entry += "]";
    auto val = yaml_value(entry, "k", false);
    if (!val) {
        return std::nullopt;
    }
    if (auto* list = std::get_if<List>(&*val)) {
        return std::move(list->items);
    }
    return std::nullopt;
}

namespace {

bool read_is_fence(std::string_view line) {
    return trim_end(line) == "---";
}

bool is_comment(std::string_view line) {
    return trim_start(line).starts_with('#');
}

// Whether a line after a key line carries the entry on: indented, or a block sequence item.
bool continues(std::string_view line) {
    if (line.empty()) {
        return false;
    }
    return line[0] == '\t' || line[0] == ' ' || line.starts_with("- ") || trim(line) == "-";
}

std::string joined(std::span<const std::string_view> lines, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

Nested nested(std::span<const std::string_view> lines, std::size_t from, std::size_t to) {
    Nested n;
    n.lines.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        n.lines.emplace_back(lines[i]);
    }
    return n;
}

// Whether the front matter as a whole is the mapping the entries describe.
bool whole_block_stands(std::span<const std::string_view> lines, std::size_t closing,
                        const std::vector<Entry>& found) {
    std::size_t keyed = 0;
    for (const Entry& e : found) {
        keyed += e.prop.key.empty() ? 0 : 1;
    }
    auto docs = yaml::load(joined(lines, 1, closing));
    if (!docs) {
        return false;
    }
    if (docs->empty()) {
        return keyed == 0;
    }
    if (docs->size() != 1) {
        return false;
    }
    const yaml::Shape& doc = (*docs)[0];
    if (doc.kind == yaml::Shape::Kind::Mapping) {
        return doc.key_count == keyed;
    }
    return doc.kind == yaml::Shape::Kind::Null && keyed == 0;
}

// Whether no two entries share a key. Only plain keys come here, which the parser compares as written.
bool distinct_keys(const std::vector<Entry>& found) {
    if (found.size() > 32) {
        std::unordered_set<std::string_view> seen;
        for (const Entry& e : found) {
            if (!seen.insert(e.prop.key).second) {
                return false;
            }
        }
        return true;
    }
    for (std::size_t i = 1; i < found.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            if (found[i].prop.key == found[k].prop.key) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<Reading> entries(std::span<const std::string_view> lines, Way way) {
    if (lines.size() < 2 || !read_is_fence(lines[0])) {
        return std::nullopt;
    }
    std::size_t closing = 1;
    while (closing < lines.size() && !read_is_fence(lines[closing])) {
        ++closing;
    }
    if (closing == lines.size()) {
        return std::nullopt;
    }
    Reading reading;
    reading.body = closing + 1;
    std::vector<Entry>& found = reading.entries;

    // The quick reading takes the simple entries; when it takes every entry, under distinct keys, the
    // block is the mapping the entries describe without asking the parser.
    bool quick = way == Way::Quick;
    for (std::size_t i = 1; i < closing && quick; ++i) {
        quick = quick::readable(lines[i]);
    }
    bool all_quick = quick;
    // The keyed entries with the colon of their key line, and whether their value is read yet.
    struct Keyed {
        std::size_t at;
        std::size_t colon;
        bool read = false;
    };
    // Their list's room is kept from note to note on the thread (every note's front matter comes here
    // when a vault is read); a block of very many entries does not leave that much behind.
    thread_local std::vector<Keyed> keyed;
    keyed.clear();
    constexpr std::size_t kKeptKeys = 256;
    if (keyed.capacity() > kKeptKeys) std::vector<Keyed>().swap(keyed);
    // At most one entry a line: room for them all at once, not grown entry by entry.
    found.reserve(closing - 1);
    keyed.reserve(closing - 1);
    auto read_value = [&](Keyed& k) {
        Entry& e = found[k.at];
        k.read = true;
        if (quick) {
            if (auto val = quick::value(lines.subspan(e.start, e.end - e.start), e.prop.key, k.colon)) {
                e.prop.val = std::move(*val);
                return;
            }
        }
        all_quick = false;
        auto val = yaml_value(joined(lines, e.start, e.end), e.prop.key, e.end == e.start + 1);
        e.prop.val = val ? std::move(*val) : Val{nested(lines, e.start, e.end)};
    };

    std::size_t j = 1;
    while (j < closing) {
        std::string_view line = lines[j];
        if (is_blank(line) || is_comment(line)) {
            // Other Unicode blanks are text to the parser.
            all_quick = all_quick && quick::passed_over(line);
            ++j;
            continue;
        }
        auto key = key_of(line);
        if (!key) {
            all_quick = false;
            // A line that is no key line goes on with the entry just before it when that one is no
            // scalar or list.
            if (!keyed.empty() && keyed.back().at + 1 == found.size() && !keyed.back().read &&
                found.back().end == j) {
                read_value(keyed.back());
            }
            if (!found.empty() && std::holds_alternative<Nested>(found.back().prop.val) &&
                found.back().end == j) {
                std::get<Nested>(found.back().prop.val).lines.emplace_back(line);
                ++found.back().end;
            } else {
                found.push_back(Entry{Prop{"", nested(lines, j, j + 1)}, j, j + 1});
            }
            ++j;
            continue;
        }
        std::size_t c = j + 1;
        for (;;) {
            std::size_t k = c;
            while (k < closing && (is_blank(lines[k]) || lines[k].starts_with('#'))) {
                ++k;
            }
            if (k < closing && continues(lines[k])) {
                c = k + 1;
                continue;
            }
            break;
        }
        keyed.push_back(Keyed{found.size(), key->second});
        // The entry is made in its place, its key moved into it once.
        Entry& entry = found.emplace_back();
        entry.prop.key = std::move(key->first);
        entry.prop.val.emplace<Nested>();
        entry.start = j;
        entry.end = c;
        j = c;
    }
    if (closing == 1) {
        return reading;
    }
    for (Keyed& k : keyed) {
        if (!quick || k.read) {
            continue;
        }
        Entry& e = found[k.at];
        if (auto val = quick::value(lines.subspan(e.start, e.end - e.start), e.prop.key, k.colon)) {
            e.prop.val = std::move(*val);
            k.read = true;
        } else {
            all_quick = false;
        }
    }
    if (!(all_quick && distinct_keys(found)) && !whole_block_stands(lines, closing, found)) {
        found.clear();
        found.push_back(Entry{Prop{"", nested(lines, 1, closing)}, 1, closing});
        return reading;
    }
    for (Keyed& k : keyed) {
        if (!k.read) {
            read_value(k);
        }
    }
    return reading;
}

std::optional<Reading> front_entries(std::string_view text, Way way) {
    // Only the lines up to the closing fence matter; the body of a long note is not split. Their list's
    // room is kept from note to note on the thread (every note's front matter comes here when a vault is
    // read).
    thread_local std::vector<std::string_view> lines;
    lines.clear();
    std::size_t from = 0;
    for (;;) {
        std::size_t nl = text.find('\n', from);
        std::string_view line =
            text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        lines.push_back(line);
        if (nl == std::string_view::npos || (lines.size() == 1 && !read_is_fence(line)) ||
            (lines.size() > 1 && read_is_fence(line))) {
            break;
        }
        from = nl + 1;
    }
    std::optional<Reading> reading = entries(lines, way);
    // A note whose front matter never closes gave every line: that much room is not kept.
    constexpr std::size_t kKeptLines = 1024;
    if (lines.capacity() > kKeptLines) std::vector<std::string_view>().swap(lines);
    return reading;
}

std::optional<Parsed> parse(std::string_view text, Way way) {
    auto reading = front_entries(text, way);
    if (!reading) {
        return std::nullopt;
    }
    Parsed parsed;
    parsed.body = reading->body;
    parsed.props.reserve(reading->entries.size());
    for (Entry& e : reading->entries) {
        parsed.props.push_back(std::move(e.prop));
    }
    return parsed;
}

}  // namespace ostrel_core::props
