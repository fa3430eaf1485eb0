#include "ostrel_core/settings/json_out.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::settings {

namespace {

// Whether a byte needs an escape: the quote, the backslash and the control characters below 0x20.
bool needs_escape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// The length of the longest start of `text`, in whole words of eight bytes, with no byte that needs an escape
// and no byte of a multi-byte character: most texts are plain ASCII and are looked at a word at a time.
std::size_t plain_words(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + i, 8);
        const std::uint64_t quote = w ^ (ones * '"');
        const std::uint64_t slash = w ^ (ones * '\\');
        // A byte below 0x20, equal to the quote or the backslash sets its high bit here; so does a high byte.
        const std::uint64_t look =
            ((w - ones * 0x20) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash)) & ~w;
        if (((look | w) & highs) != 0) break;
    }
    return i;
}

}  // namespace

void JsonOut::open(char bracket) {
    out_ += bracket;
    levels_.push_back(Level{bracket == '{' ? '}' : ']', false});
}

void JsonOut::close() {
    Level level = levels_.back();
    levels_.pop_back();
    if (level.any) {
        out_ += '\n';
        out_.append(2 * (depth_ + levels_.size()), ' ');
    }
    out_ += level.close;
}

void JsonOut::member() {
    Level& level = levels_.back();
    out_ += level.any ? ",\n" : "\n";
    level.any = true;
    out_.append(2 * (depth_ + levels_.size()), ' ');
}

void JsonOut::key(std::string_view name) {
    member();
    string(name);
    out_ += ": ";
}

void JsonOut::item() {
    member();
}

void JsonOut::string(std::string_view text) {
    const std::size_t plain = plain_words(text);
    if (!text::is_valid_utf8(text.substr(plain))) {
        // Broken UTF-8 can only come from a caller's text; nlohmann's replacement rules are kept exactly.
        out_ +=
            nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out_ += '"';
    std::size_t run = 0;
    for (std::size_t i = plain; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!needs_escape(c)) continue;
        out_.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                out_ += "\\u00";
                out_ += kHex[c >> 4];
                out_ += kHex[c & 0xF];
            }
        }
    }
    out_.append(text.data() + run, text.size() - run);
    out_ += '"';
}

void JsonOut::number(std::uint64_t n) {
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void JsonOut::number(std::int64_t n) {
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void JsonOut::number(double d) {
    // nlohmann's shortest form with its ".0" for whole numbers and null for what JSON cannot hold.
    out_ += nlohmann::json(d).dump();
}

void JsonOut::value(const nlohmann::json& v) {
    using Type = nlohmann::json::value_t;
    switch (v.type()) {
        case Type::object:
            open_object();
            for (const auto& [k, member] : v.get_ref<const nlohmann::json::object_t&>()) {
                key(k);
                value(member);
            }
            close();
            return;
        case Type::array:
            open_array();
            for (const auto& element : v) {
                item();
                value(element);
            }
            close();
            return;
        case Type::string:
            string(v.get_ref<const std::string&>());
            return;
        case Type::boolean:
            boolean(v.get<bool>());
            return;
        case Type::number_integer:
            number(v.get<std::int64_t>());
            return;
        case Type::number_unsigned:
            number(v.get<std::uint64_t>());
            return;
        case Type::number_float:
            number(v.get<double>());
            return;
        case Type::null:
            null();
            return;
        case Type::binary:
        case Type::discarded:
            break;
    }
    out_ += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool nests_deeper_than(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace ostrel_core::settings
