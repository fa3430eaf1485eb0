/*
 * Reads and builds small YAML values for the code that handles bases. Lookups and scalar texts
 * report unusable input as none instead of failing, so callers can chain them and fall back. The
 * one-line form emits the value first and then condenses that text in a single pass.
 */
#include "ostrel_core/bases/yaml_values.hpp"

#include <charconv>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/yaml/emit.hpp"

namespace ostrel_core::bases {

using yaml::Node;

const Node* yget(const Node& map, std::string_view key) {
    if (!map.is_map()) return nullptr;
    return map.find(key);
}

std::optional<std::string> ytext(const Node& value) {
    switch (value.kind) {
        case Node::Kind::String:
        case Node::Kind::Real:
            return value.text;
        case Node::Kind::Int: {
            // 24 characters hold any 64-bit integer in decimal, sign included, so the error code
            // needs no check.
            char buf[24];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.num);
            return std::string(buf, end);
        }
        case Node::Kind::Bool:
            return std::string(value.flag ? "true" : "false");
        case Node::Kind::Null:
            return std::string("null");
        default:
            return std::nullopt;
    }
}

Node ystring(std::string_view text) {
    return Node::string(std::string(text));
}

Node list_yaml(std::span<const std::string> texts) {
    Node list = Node::list();
    list.items.reserve(texts.size());
    for (const std::string& t : texts) list.items.push_back(ystring(t));
    return list;
}

std::string one_line(const Node& value) {
    std::string written = yaml::emit(value);
    std::string_view rest = written;
    if (rest.starts_with("---")) rest.remove_prefix(3);
    std::string out;
    std::size_t chars = 0;
    bool gap = false;
    for (std::size_t at = 0; at < rest.size();) {
        text::Decoded d = text::decode_at(rest, at);
        if (d.valid && text::is_white_space(d.cp)) {
            // A blank is only noted here and written before the next character, so leading and
            // trailing white space never reaches `out`.
            gap = !out.empty();
        } else {
            if (gap) {
                // The joining blank counts towards the 60 as well, and stopping here leaves no
                // blank before the ellipsis.
                if (++chars > 60) break;
                out += ' ';
                gap = false;
            }
            if (++chars > 60) break;
            out.append(rest.substr(at, d.len));
        }
        at += d.len;
    }
    // The count reaches 61 only when more text was waiting, so a text of exactly 60 characters
    // gets no ellipsis.
    if (chars > 60) out += "\xE2\x80\xA6";
    return out;
}

}  // namespace ostrel_core::bases
