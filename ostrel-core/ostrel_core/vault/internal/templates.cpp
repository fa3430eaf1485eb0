/*
 * Works on a note's text as a list of lines: a template's properties are merged into the note's by
 * key, and its body is then inserted at a line. The properties go in first, because writing them
 * can move the note's body down, and the insert position is worked out against the resulting text.
 * A template whose properties cannot be parsed skips the merge and goes in whole.
 */
#include "ostrel_core/vault/internal/templates.hpp"

#include <vector>

#include "ostrel_core/props/read.hpp"
#include "ostrel_core/props/write.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault::files {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
        out.append(text, at, hit - at);
        out += to;
        // The search goes on behind the hit in the original text, so a `to` that itself holds
        // `from` is not replaced again. An empty `from` would hit the same place forever.
        at = hit + from.size();
    }
    if (at == 0) {
        return;
    }
    out.append(text, at);
    text = std::move(out);
}

namespace {

std::string joined_from(const std::vector<std::string_view>& lines, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (i > from) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

// The template's property merged into the note's value of the same key.
void merge_into(props::Val& note, const props::Val& tmpl) {
    if (auto* s = std::get_if<props::Scalar>(&note)) {
        // A blank scalar takes the template's value whole, even a list; a filled one is kept.
        if (text::is_blank(s->text)) {
            note = tmpl;
        }
        return;
    }
    auto* list = std::get_if<props::List>(&note);
    const auto* more = std::get_if<props::List>(&tmpl);
    if (list == nullptr || more == nullptr) {
        return;
    }
    for (const props::Item& item : more->items) {
        bool present = false;
        // The growing list is checked, so an item the template repeats is added once: [a] merged
        // with [b, b, a] gives [a, b].
        for (const props::Item& have : list->items) {
            present = present || have.text == item.text;
        }
        if (!present) {
            list->items.push_back(item);
        }
    }
}

}  // namespace

std::string fill_template(std::string_view text, std::string_view title, std::string_view date,
                          std::string_view time) {
    std::string out(text);
    replace_all(out, "{{title}}", title);
    replace_all(out, "{{date}}", date);
    replace_all(out, "{{time}}", time);
    return out;
}

std::string insert_lines(std::string_view text, std::optional<std::size_t> line, std::string_view inserted) {
    std::vector<std::string_view> lines = props::split_lines(text);
    std::vector<std::string_view> more = props::split_lines(inserted);
    std::size_t at = line && *line < lines.size() ? *line : lines.size();
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
    return joined_from(lines, 0);
}

std::string with_template(std::string_view text, std::optional<std::size_t> line, std::string_view tmpl) {
    auto from_tmpl = props::parse(tmpl);
    if (!from_tmpl) {
        return insert_lines(text, line, tmpl);
    }
    std::string body = joined_from(props::split_lines(tmpl), from_tmpl->body);

    auto from_note = props::parse(text);
    std::vector<props::Prop> merged = from_note ? std::move(from_note->props) : std::vector<props::Prop>{};
    const std::size_t old_body = from_note ? from_note->body : 0;
    for (const props::Prop& p : from_tmpl->props) {
        props::Prop* have = nullptr;
        for (props::Prop& q : merged) {
            if (q.key == p.key) {
                have = &q;
                break;
            }
        }
        if (have == nullptr) {
            merged.push_back(p);
        } else {
            merge_into(have->val, p.val);
        }
    }
    std::string result = props::replace(text, merged);
    if (text::is_blank(body)) {
        return result;
    }
    auto now = props::parse(result);
    const std::size_t n = now ? now->body : 0;
    std::optional<std::size_t> at;
    if (line) {
        // A line inside the old front matter would split the properties, so the start of the body
        // is used instead.
        if (*line < old_body) {
            at = n;
        } else {
            at = *line + (n > old_body ? n - old_body : 0);
        }
    }
    return insert_lines(result, at, body);
}
}  // namespace ostrel_core::vault::files
