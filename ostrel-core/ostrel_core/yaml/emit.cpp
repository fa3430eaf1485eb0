#include "ostrel_core/yaml/emit.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/yaml/documents.hpp"

namespace ostrel_core::yaml {

namespace {

// libyaml takes a key on one line only up to this many characters; a longer one is written after "?".
constexpr std::size_t simple_key_limit = 1000;

constexpr std::array<std::string_view, 27> words = {
    "true", "false", "True", "False", "TRUE", "FALSE", "null", "Null", "NULL", "y",   "Y",   "n", "N", "yes",
    "Yes",  "YES",   "no",   "No",    "NO",   "on",    "On",   "ON",   "off",  "Off", "OFF", "~", ""};

// Characters a reader would not take back as they are: C0 and C1 controls and DEL (the reader refuses
// them), U+FFFE and U+FFFF (refused too), the next line, line separator and paragraph separator (taken as
// line breaks) and the byte order mark (dropped at the start of a line). The length of the one at `i`, 0
// when there is none.
std::size_t unsafe_at(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    unsigned c = at(0);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return 2;
    if (c == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9)) return 3;
    if (c == 0xEF &&
        ((at(1) == 0xBB && at(2) == 0xBF) || (at(1) == 0xBF && (at(2) == 0xBE || at(2) == 0xBF)))) {
        return 3;
    }
    return 0;
}

// What a byte asks of a string that holds it: 1 quotes, 2 a closer look (it may start an unsafe character).
constexpr std::array<std::uint8_t, 256> quote_bytes = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t c = 0; c < 0x20; ++c) t[c] = 1;
    t[0x7F] = 1;
    for (char c : std::string_view(":{}[],#`\"'\\")) t[static_cast<unsigned char>(c)] = 1;
    t[0xC2] = 2;
    t[0xE2] = 2;
    t[0xEF] = 2;
    return t;
}();

constexpr std::size_t longest_word = 5;

void append_hex4(std::string& out, unsigned code) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(code >> 12) & 0xF];
    out += hex[(code >> 8) & 0xF];
    out += hex[(code >> 4) & 0xF];
    out += hex[code & 0xF];
}

void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                std::size_t n = unsafe_at(s, i);
                if (n == 0) {
                    out += c;
                    n = 1;
                } else {
                    text::Decoded d = text::decode_at(s, i);
                    if (d.cp == 0x85) {
                        out += "\\N";
                    } else if (d.cp == 0x2028) {
                        out += "\\L";
                    } else if (d.cp == 0x2029) {
                        out += "\\P";
                    } else {
                        append_hex4(out, static_cast<unsigned>(d.cp));
                    }
                }
                i += n;
                continue;
            }
        }
        ++i;
    }
    out += '"';
}

bool is_collection(const Node& n) {
    return n.kind == Node::Kind::List || n.kind == Node::Kind::Map;
}

bool non_empty_collection(const Node& n) {
    return (n.kind == Node::Kind::List && !n.items.empty()) ||
           (n.kind == Node::Kind::Map && !n.entries.empty());
}

// A size the text of `n` at `indent` seldom outgrows (escapes aside): reserved at once, a large text is not
// moved from one buffer to the next as it grows, and the pages of the buffers left behind are not touched.
std::size_t written_size_guess(const Node& n, std::size_t indent) {
    // A number's digits, or a string's quotes.
    std::size_t size = n.kind == Node::Kind::Int ? 20 : n.text.size() + 2;
    for (const Node& item : n.items) size += indent + 3 + written_size_guess(item, indent + 2);
    for (const Entry& e : n.entries) {
        size += indent + 3 + written_size_guess(e.key, indent + 2) + written_size_guess(e.value, indent + 2);
    }
    return size;
}

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}

    void document(const Node& doc) {
        out_ += "---";
        if (non_empty_collection(doc)) {
            newline(0);
            collection(doc, 0);
        } else {
            out_ += ' ';
            scalar(doc);
        }
    }

    // A non-empty collection's lines, from the start of the text.
    void lines(const Node& n) { collection(n, 0); }

  private:
    void newline(std::size_t indent) {
        out_ += '\n';
        out_.append(indent, ' ');
    }

    void scalar(const Node& n) {
        switch (n.kind) {
            case Node::Kind::Null:
            case Node::Kind::Bad:
                out_ += '~';
                break;
            case Node::Kind::Bool:
                out_ += n.flag ? "true" : "false";
                break;
            case Node::Kind::Int: {
                char buf[24];
                auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n.num);
                out_.append(buf, end);
                break;
            }
            case Node::Kind::Real:
                out_ += n.text.empty() ? std::string_view("~") : std::string_view(n.text);
                break;
            case Node::Kind::String:
                append_string(out_, n.text);
                break;
            case Node::Kind::List:
                out_ += "[]";
                break;
            case Node::Kind::Map:
                out_ += "{}";
                break;
        }
    }

    // A value after "-", "?", ":" of a complex key, or "---": a blank, then the value, a collection with
    // its first line right there and its further lines at `indent`.
    void inline_value(const Node& n, std::size_t indent) {
        out_ += ' ';
        if (non_empty_collection(n)) {
            collection(n, indent);
        } else {
            scalar(n);
        }
    }

    // A value after "key:": a collection starts on the next line at `indent`.
    void value(const Node& n, std::size_t indent) {
        if (non_empty_collection(n)) {
            newline(indent);
            collection(n, indent);
        } else {
            out_ += ' ';
            scalar(n);
        }
    }

    // A non-empty collection whose first line starts where the text ends and whose further lines start at
    // `indent`.
    void collection(const Node& n, std::size_t indent) {
        if (n.kind == Node::Kind::List) {
            for (std::size_t i = 0; i < n.items.size(); ++i) {
                if (i > 0) newline(indent);
                out_ += '-';
                inline_value(n.items[i], indent + 2);
            }
            return;
        }
        for (std::size_t i = 0; i < n.entries.size(); ++i) {
            if (i > 0) newline(indent);
            const Entry& e = n.entries[i];
            std::size_t start = out_.size();
            if (!is_collection(e.key)) {
                scalar(e.key);
                if (out_.size() - start <= simple_key_limit) {
                    out_ += ':';
                    value(e.value, indent + 2);
                    continue;
                }
                out_.resize(start);
            }
            out_ += '?';
            inline_value(e.key, indent + 2);
            newline(indent);
            out_ += ':';
            inline_value(e.value, indent + 2);
        }
    }

    std::string& out_;
};

}  // namespace

bool needs_quotes(std::string_view s) {
    if (s.empty() || s.front() == ' ' || s.back() == ' ') return true;
    switch (s.front()) {
        case '&':
        case '*':
        case '?':
        case '|':
        case '-':
        case '<':
        case '>':
        case '=':
        case '!':
        case '%':
        case '@':
        case '.':
            return true;
        default:
            break;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint8_t ask = quote_bytes[static_cast<unsigned char>(s[i])];
        if (ask == 1 || (ask == 2 && unsafe_at(s, i) != 0)) return true;
    }
    // The words all start with one of these.
    if (s.size() <= longest_word &&
        std::string_view("tfTFnNyYoO~").find(s.front()) != std::string_view::npos) {
        for (std::string_view w : words) {
            if (s == w) return true;
        }
    }
    if (s.starts_with("0x")) return true;
    // Whatever the reader would take for something other than a string: numbers of every form it knows.
    return plain_kind(s) != Node::Kind::String;
}

void append_string(std::string& out, std::string_view s) {
    if (!text::is_valid_utf8(s)) {
        // Only UTF-8 can be read back; a stray byte becomes U+FFFD rather than an unreadable file.
        append_quoted(out, text::lossy(s));
    } else if (needs_quotes(s)) {
        append_quoted(out, s);
    } else {
        out += s;
    }
}

std::string emit(const Node& doc) {
    std::string out;
    out.reserve(written_size_guess(doc, 0));
    Writer(out).document(doc);
    return out;
}

std::string emit_lines(const Node& collection) {
    std::string out;
    if (non_empty_collection(collection)) {
        out.reserve(written_size_guess(collection, 0));
        Writer(out).lines(collection);
        out += '\n';
    }
    return out;
}

}  // namespace ostrel_core::yaml
