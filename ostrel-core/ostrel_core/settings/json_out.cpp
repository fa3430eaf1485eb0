#include "ostrel_core/settings/json_out.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "ostrel_core/text/json_escape.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::settings {

namespace {

// Whether a byte needs an escape: the quote, the backslash and the control characters below 0x20.
bool needs_escape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// The bytes of the word of eight at `at` that ask for a closer look, each as its high bit: one that needs an
// escape (below 0x20, the quote, the backslash) or one of a multi-byte character. No such byte goes unmarked;
// a byte after one may be marked too (a borrow's), and is looked at alone. Most texts are plain ASCII and
// pass a word at a time.
std::uint64_t marked(const char* at) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t w = 0;
    std::memcpy(&w, at, 8);
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t slash = w ^ (ones * '\\');
    const std::uint64_t look =
        ((w - ones * 0x20) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash)) & ~w;
    return (look | w) & highs;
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
    const std::size_t start = out_.size();
    const char* data = text.data();
    out_ += '"';
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 8 <= text.size()) {
            const std::uint64_t marks = marked(data + i);
            if (marks == 0) {
                i += 8;
                continue;
            }
            // The first marked byte in the text's order.
            const int skip = std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                                        : std::countl_zero(marks);
            i += static_cast<std::size_t>(skip) / 8;
        }
        auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80) {
            text::Decoded d = text::decode_at(text, i);
            if (!d.valid) {
                // Broken UTF-8 can only come from a caller's text; nlohmann's replacement rules are kept
                // exactly.
                out_.resize(start);
                out_ += nlohmann::json(std::string(text))
                            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                return;
            }
            i += d.len;
            continue;
        }
        if (!needs_escape(c)) {
            ++i;
            continue;
        }
        out_.append(data + run, i - run);
        run = ++i;
        text::append_json_escape(out_, c);
    }
    out_.append(data + run, text.size() - run);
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
    const char* data = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            // A string ends at the next quote after an even run of backslashes (each backslash starts an
            // escape); the run cannot reach back past the opening quote.
            for (;;) {
                const void* quote = std::memchr(data + i + 1, '"', text.size() - i - 1);
                if (quote == nullptr) return false;
                i = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
                std::size_t run = 0;
                while (data[i - 1 - run] == '\\') ++run;
                if (run % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace ostrel_core::settings
