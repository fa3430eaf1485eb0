#include "ostrel_core/props/edit.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ostrel_core/props/read.hpp"
#include "ostrel_core/props/write.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/yaml/shape.hpp"

namespace ostrel_core::props {

namespace {

bool is_fence(std::string_view line) {
    return text::trim_end(line) == "---";
}

// Whether a value read back is the one meant. Quotes are the writer's choice (a value that needs them gets
// them), so only the texts count.
bool same_value(const Val& back, const Val& meant) {
    if (back.index() != meant.index()) {
        return false;
    }
    if (const auto* s = std::get_if<Scalar>(&back)) {
        return s->text == std::get<Scalar>(meant).text;
    }
    if (const auto* l = std::get_if<List>(&back)) {
        const List& m = std::get<List>(meant);
        return std::equal(l->items.begin(), l->items.end(), m.items.begin(), m.items.end(),
                          [](const Item& a, const Item& b) { return a.text == b.text; });
    }
    return back == meant;
}

// Whether `text` reads back as exactly `props`: the same keys in the same order with the same values. The
// property at `changed` may come back nested: comment lines of an old list stay below a new value, and
// indented they make it read as nested. Without properties, the text must have no front matter at all (a
// body beginning with "---" would otherwise become one).
bool reads_back(std::string_view text, const std::vector<Prop>& props, std::size_t changed) {
    std::vector<std::string_view> lines = split_lines(text);
    auto reading = entries(lines);
    const std::vector<Entry> none;
    const std::vector<Entry>& got = reading ? reading->entries : none;
    if (got.size() != props.size()) {
        return false;
    }
    for (std::size_t i = 0; i < props.size(); ++i) {
        const Prop& back = got[i].prop;
        if (back.key != props[i].key) {
            return false;
        }
        if (!same_value(back.val, props[i].val) &&
            !(i == changed && std::holds_alternative<Nested>(back.val))) {
            return false;
        }
    }
    return true;
}

}  // namespace

Mapping mapping(std::string_view text, std::string_view key) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos || !is_fence(text.substr(0, nl))) {
        return {};
    }
    std::string gathered;
    std::size_t from = nl + 1;
    for (;;) {
        std::size_t end = text.find('\n', from);
        std::string_view line =
            text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        if (is_fence(line)) {
            break;
        }
        if (end == std::string_view::npos) {
            return {};
        }
        gathered += line;
        gathered += '\n';
        from = end + 1;
    }
    auto docs = yaml::load(gathered);
    if (!docs || docs->size() > 1) {
        return {false, 0, false};
    }
    if (docs->empty() || (*docs)[0].kind == yaml::Shape::Kind::Null) {
        return {};
    }
    const yaml::Shape& doc = (*docs)[0];
    if (doc.kind != yaml::Shape::Kind::Mapping) {
        return {false, 0, false};
    }
    return {true, doc.key_count, doc.has_key(key)};
}

std::optional<std::string> edit(std::string_view text, std::string_view key, const Decide& decide) {
    std::vector<std::string_view> lines = split_lines(text);
    auto reading = entries(lines);
    const std::vector<Entry> none;
    const std::vector<Entry>& old = reading ? reading->entries : none;

    const Entry* found = nullptr;
    for (const Entry& e : old) {
        if (e.prop.key.empty()) {
            return std::nullopt;
        }
        if (found == nullptr && e.prop.key == key) {
            found = &e;
        }
    }
    if (found != nullptr && std::holds_alternative<Nested>(found->prop.val)) {
        return std::nullopt;
    }
    Decision decision = decide(found != nullptr ? &found->prop.val : nullptr);
    if (decision.kind == Decision::Kind::Keep) {
        return std::nullopt;
    }
    const bool removing = decision.kind == Decision::Kind::Remove;
    if (removing && found == nullptr) {
        return std::nullopt;
    }
    if (!removing && std::holds_alternative<Nested>(decision.val)) {
        return std::nullopt;
    }

    std::vector<Prop> props;
    props.reserve(old.size() + 1);
    std::size_t changed = SIZE_MAX;  // the index of the set property in `props`
    for (const Entry& e : old) {
        if (&e != found) {
            props.push_back(e.prop);
        } else if (!removing) {
            changed = props.size();
            props.push_back(Prop{e.prop.key, decision.val});
        }
    }
    if (found == nullptr) {
        changed = props.size();
        props.push_back(Prop{std::string(key), std::move(decision.val)});
    }

    std::string result = reading ? replace_in(lines, *reading, props) : prepend(text, props);
    if (result == text) {
        return std::nullopt;
    }
    std::size_t expected = old.size();
    if (removing) {
        --expected;
    } else if (found == nullptr) {
        ++expected;
    }
    Mapping check = mapping(result, key);
    if (!check.is_mapping || check.keys != expected || check.has_key == removing) {
        return std::nullopt;
    }
    if (!reads_back(result, props, changed)) {
        return std::nullopt;
    }
    return result;
}

}  // namespace ostrel_core::props
