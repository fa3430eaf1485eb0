/*
 * Turns properties into front matter lines and merges a changed set of properties into a note that
 * already has some. `replace` splits the text and reads its entries; `replace_in` then pairs the
 * wanted properties with old entries and copies, patches or regenerates their lines. Lines are
 * held without their "\n" but with any "\r", and are joined at the end. What may be copied is
 * decided by comparing with the values in the reading, so the lines and the reading must belong to
 * the same text.
 */
#include "ostrel_core/props/write.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>

#include "ostrel_core/props/read.hpp"
#include "ostrel_core/props/scalar.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::props {

using ostrel_core::text::trim_end;
using ostrel_core::text::trim_start;

std::string key_out(std::string_view key) {
    // `needs_quote` lets a ":" inside a word pass, so a key such as "a:b" has to be caught here.
    bool quote = needs_quote(key) || key.find(':') != std::string_view::npos;
    return scalar(key, quote);
}

std::vector<std::string> entry_lines(std::string_view key, const Prop& prop, std::string_view suffix) {
    std::vector<std::string> lines;
    if (const auto* list = std::get_if<List>(&prop.val)) {
        // An empty list needs "[]", because a bare "key:" is how an empty unquoted scalar is
        // written below.
        if (list->items.empty()) {
            lines.push_back(std::string(key) + ": []");
            return lines;
        }
        lines.push_back(std::string(key) + ":");
        for (const Item& item : list->items) {
            lines.push_back("  - " + scalar(item.text, item.quoted));
        }
        return lines;
    }
    // A nested value brings its complete lines, so neither `key` nor `suffix` is put in.
    if (const auto* nested = std::get_if<Nested>(&prop.val)) {
        return nested->lines;
    }
    const Scalar& s = std::get<Scalar>(prop.val);
    // Only an empty, unquoted text without a suffix becomes a bare "key:". With a suffix the empty
    // text is written as "" in front of it.
    if (s.quoted || !s.text.empty() || !suffix.empty()) {
        std::string line(key);
        line += ": ";
        line += scalar(s.text, s.quoted || s.text.empty());
        line += suffix;
        lines.push_back(std::move(line));
    } else {
        lines.push_back(std::string(key) + ":");
    }
    return lines;
}

namespace {

std::string joined(std::span<const std::string> lines) {
    std::string text;
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size() + 1;
    }
    text.reserve(size);
    // The "\n" goes between lines only, so a final line feed appears only when the last line is
    // empty.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

bool write_is_comment(std::string_view line) {
    return trim_start(line).starts_with('#');
}

std::string_view without_cr(std::string_view line) {
    while (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// Lines this writer makes; in a note with Windows line ends each gets a "\r" (lines that already end in
// one, such as a nested value's own lines, are not given a second).
struct Out {
    std::vector<std::string> lines;
    bool crlf = false;

    // For lines taken from the note, which already carry their own "\r" if they had one.
    void copy(std::string_view line) { lines.emplace_back(line); }
    void make(std::string line) {
        if (crlf && !line.ends_with('\r')) {
            line += '\r';
        }
        lines.push_back(std::move(line));
    }
    void make_all(std::vector<std::string> made) {
        for (std::string& line : made) {
            make(std::move(line));
        }
    }
};

// The comment at the end of a one-line scalar entry that survives a change of its value, with the white
// space before it; empty when there is none or the line does not read back as the old value.
std::string kept_comment(std::string_view line, std::string_view key, const Scalar& old) {
    auto found = key_of(line);
    if (!found) {
        return {};
    }
    std::size_t after_colon = found->second + 1;
    std::string_view rest = line.substr(after_colon);
    std::string_view r = trim_start(rest);
    if (r.empty()) {
        return {};
    }
    // Offsets in `r` must be shifted back to offsets in `line`. In "due: 5 # soon" the colon is at
    // 3 and the value at 5; " #" is at 1 in `r`, so `end` is 6 and the suffix is " # soon".
    std::size_t r_at = after_colon + (rest.size() - r.size());
    std::size_t end = 0;
    // A "#" inside quotes belongs to the value, so the search for a comment starts after the
    // closing quote.
    if (r[0] == '"' || r[0] == '\'') {
        auto len = quoted_len(r);
        if (!len) {
            return {};
        }
        end = r_at + *len;
    } else if (r[0] == '#') {
        // The value is empty and only a comment follows, so the suffix starts right after the
        // colon.
        end = after_colon;
    } else {
        std::size_t at = r.find(" #");
        if (at == std::string_view::npos) {
            at = r.find("\t#");
        }
        if (at == std::string_view::npos) {
            return {};
        }
        end = r_at + at;
    }
    std::string_view suffix = line.substr(end);
    if (!trim_start(suffix).starts_with('#')) {
        return {};
    }
    // Checks the cut by reading the part before it again: unless that gives the old value, the
    // suffix could hold part of the value and is dropped.
    auto value = yaml_value(line.substr(0, end), key, true);
    if (!value || *value != Val{old}) {
        return {};
    }
    return std::string(suffix);
}

// A changed list whose old items each stood alone on one line: the key line, then the old line of each
// item that stays and a new line for each new item. None when the lines cannot be kept that way.
std::optional<std::vector<std::string>> kept_list(std::span<const std::string_view> entry, const List& old,
                                                  const List& now, bool crlf) {
    std::vector<std::size_t> at = list_lines(entry);
    // A list written as "[a, b]" on the key line has no item lines and ends here. An empty new
    // list does too, as it must be written as "[]".
    if (now.items.empty() || at.empty() || at.size() != old.items.size()) {
        return std::nullopt;
    }
    // Reads each item line alone under a made-up key. An item that runs on over a second line
    // gives a different value here, so the whole list is regenerated instead of losing the
    // continuation.
    for (std::size_t k = 0; k < at.size(); ++k) {
        std::string text = "k:\n";
        text += entry[at[k]];
        auto value = yaml_value(text, "k", false);
        if (!value || *value != Val{List{{old.items[k]}}}) {
            return std::nullopt;
        }
    }
    // New items take the indentation of the first old item, so that they line up with the lines
    // that stay.
    std::string_view first = entry[at[0]];
    std::string indent(first.substr(0, first.size() - trim_start(first).size()));
    // Equal items share a queue, so each old line is used at most once and duplicates take theirs
    // in the old order.
    std::unordered_map<Item, std::deque<std::size_t>> lines_of;
    for (std::size_t k = 0; k < at.size(); ++k) {
        lines_of[old.items[k]].push_back(at[k]);
    }
    Out out{{}, crlf};
    out.copy(entry[0]);
    for (const Item& item : now.items) {
        auto it = lines_of.find(item);
        if (it != lines_of.end() && !it->second.empty()) {
            // The whole line is copied, so a comment at its end moves with the item when the list
            // is reordered.
            out.copy(entry[it->second.front()]);
            it->second.pop_front();
        } else {
            out.make(indent + "- " + scalar(item.text, item.quoted));
        }
    }
    return std::move(out.lines);
}

}  // namespace

std::vector<std::size_t> list_lines(std::span<const std::string_view> entry) {
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i < entry.size(); ++i) {
        if (trim_start(entry[i]).starts_with('-')) {
            at.push_back(i);
        }
    }
    return at;
}

std::string write(std::span<const Prop> props) {
    if (props.empty()) {
        return {};
    }
    std::vector<std::string> lines{"---"};
    for (const Prop& p : props) {
        for (std::string& line : entry_lines(key_out(p.key), p, "")) {
            lines.push_back(std::move(line));
        }
    }
    lines.emplace_back("---");
    return joined(lines);
}

std::string prepend(std::string_view text, std::span<const Prop> props) {
    std::string written = write(props);
    // Empty only when there are no properties; otherwise at least the two fences are there.
    if (written.empty()) {
        std::size_t start = text.find_first_not_of('\n');
        return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
    }
    written += '\n';
    written += text;
    return written;
}

std::string replace_in(std::span<const std::string_view> lines, const Reading& reading,
                       std::span<const Prop> props) {
    // `body` is the index of the first line after the closing fence, so this is the fence itself.
    // It must be at least 1, or the subtraction wraps around.
    const std::size_t closing = reading.body - 1;
    // The opening fence alone decides whether newly made lines get a "\r".
    Out out{{}, lines[0].ends_with('\r')};

    // Marks the lines that belong to an entry. The rest, such as comments and blank lines between
    // properties, are copied separately.
    std::vector<bool> covered(closing, false);
    for (const Entry& e : reading.entries) {
        for (std::size_t i = e.start; i < e.end && i < closing; ++i) {
            covered[i] = true;
        }
    }
    // Without properties the block goes away, fences included, unless a comment line outside the
    // entries remains. In that case the code below keeps the fences and the uncovered lines.
    if (props.empty()) {
        bool comment = false;
        for (std::size_t i = 1; i < closing; ++i) {
            comment = comment || (!covered[i] && write_is_comment(lines[i]));
        }
        if (!comment) {
            std::string body;
            for (std::size_t i = reading.body; i < lines.size(); ++i) {
                if (i > reading.body) {
                    body += '\n';
                }
                body += lines[i];
            }
            return body;
        }
    }

    // Old entries by key; stray lines (empty key, nested value) by their lines.
    std::unordered_map<std::string, std::deque<std::size_t>> by_key;
    // An ordered map, since the standard library has no hash for a vector of strings.
    std::map<std::vector<std::string>, std::deque<std::size_t>> by_lines;
    auto raw = [](const Prop& p) { return p.key.empty() && std::holds_alternative<Nested>(p.val); };
    for (std::size_t i = 0; i < reading.entries.size(); ++i) {
        const Prop& p = reading.entries[i].prop;
        if (raw(p)) {
            by_lines[std::get<Nested>(p.val).lines].push_back(i);
        } else {
            by_key[p.key].push_back(i);
        }
    }

    out.copy(lines[0]);
    std::size_t cursor = 1;
    auto copy_uncovered = [&](std::size_t to) {
        for (; cursor < to; ++cursor) {
            if (!covered[cursor]) {
                out.copy(lines[cursor]);
            }
        }
    };
    for (const Prop& p : props) {
        std::deque<std::size_t>* queue = nullptr;
        if (raw(p)) {
            auto it = by_lines.find(std::get<Nested>(p.val).lines);
            queue = it == by_lines.end() ? nullptr : &it->second;
        } else {
            auto it = by_key.find(p.key);
            queue = it == by_key.end() ? nullptr : &it->second;
        }
        // A new key, or one more duplicate than the note had, is written right after the property
        // before it. Uncovered lines not yet reached come later.
        if (queue == nullptr || queue->empty()) {
            out.make_all(entry_lines(key_out(p.key), p, ""));
            continue;
        }
        // Entries with the same key are used up in their old order.
        const Entry& e = reading.entries[queue->front()];
        queue->pop_front();
        const std::size_t s = e.start;
        const std::size_t t = e.end;
        copy_uncovered(s);
        if (e.prop.val == p.val) {
            for (std::size_t i = s; i < t; ++i) {
                out.copy(lines[i]);
            }
            continue;
        }
        // The "\r" is taken off so that it does not end up in the kept comment; `make` adds it
        // again.
        std::string_view line = without_cr(lines[s]);
        const auto* old_scalar = std::get_if<Scalar>(&e.prop.val);
        const auto* old_list = std::get_if<List>(&e.prop.val);
        const auto* new_list = std::get_if<List>(&p.val);
        std::string suffix;
        if (t - s == 1 && old_scalar != nullptr && std::holds_alternative<Scalar>(p.val)) {
            suffix = kept_comment(line, p.key, *old_scalar);
        }
        std::optional<std::vector<std::string>> kept;
        if (old_list != nullptr && new_list != nullptr) {
            kept = kept_list(lines.subspan(s, t - s), *old_list, *new_list, out.crlf);
        }
        if (kept) {
            // `kept_list` has already handled the line ends, so these lines bypass `make`.
            for (std::string& l : *kept) {
                out.lines.push_back(std::move(l));
            }
        } else {
            // Keeps the key as the note spells it, including its quotes, and falls back to the
            // generated form when the line has no readable key.
            auto found = key_of(line);
            std::string key = found ? std::string(trim_end(line.substr(0, found->second))) : key_out(p.key);
            out.make_all(entry_lines(key, p, suffix));
        }
        // `kept_list` copies only the key line and item lines, so whole-line comments are added
        // here. This also happens when the list has become another kind of value.
        if (old_list != nullptr) {
            // Comment lines inside the old list block follow the new list.
            for (std::size_t i = s; i < t; ++i) {
                if (write_is_comment(lines[i])) {
                    out.copy(lines[i]);
                }
            }
        }
    }
    // Copies the uncovered lines that are left before the fence. Entries of removed properties are
    // covered and were never copied, which is how they disappear.
    copy_uncovered(closing);
    for (std::size_t i = closing; i < lines.size(); ++i) {
        out.copy(lines[i]);
    }
    return joined(out.lines);
}

// `lines` holds views into `text`, which must stay alive until the result is built.
std::string replace(std::string_view text, std::span<const Prop> props) {
    std::vector<std::string_view> lines = split_lines(text);
    auto reading = entries(lines);
    if (!reading) {
        return prepend(text, props);
    }
    return replace_in(lines, *reading, props);
}

}  // namespace ostrel_core::props
