#include "ostrel_core/yaml/emit.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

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

// The same by bits, for a first pass over a string: 1 quotes, 2 a byte outside ASCII.
constexpr std::array<std::uint8_t, 256> byte_kinds = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t c = 0; c < 0x80; ++c) t[c] = quote_bytes[c];
    for (std::size_t c = 0x80; c < 0x100; ++c) t[c] = 2;
    return t;
}();

constexpr std::size_t longest_word = 5;

// The text being written: sized at once to a guess of its length and filled through a cursor, so that a byte
// costs a store rather than a call into the string, and grown (doubling) only when the guess falls short.
class Sink {
  public:
    Sink(std::string& out, std::size_t guess) : out_(out) {
        std::size_t at = out_.size();
        out_.resize(at + std::max<std::size_t>(guess, 16));
        at_ = out_.data() + at;
        end_ = out_.data() + out_.size();
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    // The string keeps what was written, and only that.
    ~Sink() { out_.resize(size()); }

    void put(char c) {
        need(1);
        *at_++ = c;
    }
    void put(std::string_view s) {
        need(s.size());
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
    }
    void fill(std::size_t n, char c) {
        need(n);
        std::memset(at_, c, n);
        at_ += n;
    }
    std::size_t size() const { return static_cast<std::size_t>(at_ - out_.data()); }
    // Drops what was written past `n` bytes.
    void cut(std::size_t n) { at_ = out_.data() + n; }

  private:
    void need(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
    }
    void grow(std::size_t n) {
        std::size_t at = size();
        out_.resize(std::max(out_.size() * 2, at + n));
        at_ = out_.data() + at;
        end_ = out_.data() + out_.size();
    }

    std::string& out_;
    char* at_;
    char* end_;
};

void append_hex4(Sink& out, unsigned code) {
    static constexpr char hex[] = "0123456789abcdef";
    out.put("\\u");
    out.put(hex[(code >> 12) & 0xF]);
    out.put(hex[(code >> 8) & 0xF]);
    out.put(hex[(code >> 4) & 0xF]);
    out.put(hex[code & 0xF]);
}

void append_quoted(Sink& out, std::string_view s) {
    out.put('"');
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        switch (c) {
            case '"':
                out.put("\\\"");
                break;
            case '\\':
                out.put("\\\\");
                break;
            case '\b':
                out.put("\\b");
                break;
            case '\t':
                out.put("\\t");
                break;
            case '\n':
                out.put("\\n");
                break;
            case '\f':
                out.put("\\f");
                break;
            case '\r':
                out.put("\\r");
                break;
            default: {
                std::size_t n = unsafe_at(s, i);
                if (n == 0) {
                    out.put(c);
                    n = 1;
                } else {
                    text::Decoded d = text::decode_at(s, i);
                    if (d.cp == 0x85) {
                        out.put("\\N");
                    } else if (d.cp == 0x2028) {
                        out.put("\\L");
                    } else if (d.cp == 0x2029) {
                        out.put("\\P");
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
    out.put('"');
}

// Whether the string's first character, or the whole string, could be read back as something other than a
// string: the part of `needs_quotes` that does not look at every byte.
bool quoted_by_form(std::string_view s) {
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
    if (s.size() <= longest_word) {
        for (std::string_view w : words) {
            if (w.size() == s.size() && w.front() == s.front() && w == s) return true;
        }
    }
    if (s.size() >= 2 && s[0] == '0' && s[1] == 'x') return true;
    // Whatever the reader would take for something other than a string: numbers of every form it knows.
    // The null and boolean words were met above; numbers start with a digit, a sign or a letter of inf/nan.
    char c = s.front();
    if ((c < '0' || c > '9') && c != '+' && c != 'i' && c != 'I' && c != 'n' && c != 'N') return false;
    return plain_kind(s) != Node::Kind::String;
}

void write_string(Sink& out, std::string_view s) {
    // Most strings are ASCII: one pass over their bytes says both that they are UTF-8 and whether a byte
    // asks for quotes.
    std::uint8_t seen = 0;
    for (char c : s) seen |= byte_kinds[static_cast<unsigned char>(c)];
    bool quote = (seen & 1) != 0 || s.empty() || s.front() == ' ' || s.back() == ' ';
    if ((seen & 2) != 0) {
        if (!text::is_valid_utf8(s)) {
            // Only UTF-8 can be read back; a stray byte becomes U+FFFD rather than an unreadable file, and
            // the text is written as that text is, quoted or not, so that writing it again gives the same.
            write_string(out, text::lossy(s));
            return;
        }
        quote = needs_quotes(s);
    } else if (!quote) {
        quote = quoted_by_form(s);
    }
    if (quote) {
        append_quoted(out, s);
    } else {
        out.put(s);
    }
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
    explicit Writer(Sink& out) : out_(out) {}

    void document(const Node& doc) {
        out_.put("---");
        if (non_empty_collection(doc)) {
            newline(0);
            collection(doc, 0);
        } else {
            out_.put(' ');
            scalar(doc);
        }
    }

    // A non-empty collection's lines, from the start of the text.
    void lines(const Node& n) { collection(n, 0); }

  private:
    void newline(std::size_t indent) {
        out_.put('\n');
        out_.fill(indent, ' ');
    }

    void scalar(const Node& n) {
        switch (n.kind) {
            case Node::Kind::Null:
            case Node::Kind::Bad:
                out_.put('~');
                break;
            case Node::Kind::Bool:
                out_.put(n.flag ? "true" : "false");
                break;
            case Node::Kind::Int: {
                char buf[24];
                auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n.num);
                out_.put(std::string_view(buf, static_cast<std::size_t>(end - buf)));
                break;
            }
            case Node::Kind::Real:
                out_.put(n.text.empty() ? std::string_view("~") : std::string_view(n.text));
                break;
            case Node::Kind::String:
                write_string(out_, n.text);
                break;
            case Node::Kind::List:
                out_.put("[]");
                break;
            case Node::Kind::Map:
                out_.put("{}");
                break;
        }
    }

    // A value after "-", "?", ":" of a complex key, or "---": a blank, then the value, a collection with
    // its first line right there and its further lines at `indent`.
    void inline_value(const Node& n, std::size_t indent) {
        out_.put(' ');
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
            out_.put(' ');
            scalar(n);
        }
    }

    // A non-empty collection whose first line starts where the text ends and whose further lines start at
    // `indent`.
    void collection(const Node& n, std::size_t indent) {
        if (n.kind == Node::Kind::List) {
            for (std::size_t i = 0; i < n.items.size(); ++i) {
                if (i > 0) newline(indent);
                out_.put('-');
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
                    out_.put(':');
                    value(e.value, indent + 2);
                    continue;
                }
                out_.cut(start);
            }
            out_.put('?');
            inline_value(e.key, indent + 2);
            newline(indent);
            out_.put(':');
            inline_value(e.value, indent + 2);
        }
    }

    Sink& out_;
};

}  // namespace

bool needs_quotes(std::string_view s) {
    if (s.empty() || s.front() == ' ' || s.back() == ' ') return true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint8_t ask = quote_bytes[static_cast<unsigned char>(s[i])];
        if (ask == 1 || (ask == 2 && unsafe_at(s, i) != 0)) return true;
    }
    return quoted_by_form(s);
}

void append_string(std::string& out, std::string_view s) {
    Sink sink(out, s.size() + 2);
    write_string(sink, s);
}

std::string emit(const Node& doc) {
    std::string out;
    {
        Sink sink(out, written_size_guess(doc, 0) + 4);
        Writer(sink).document(doc);
    }
    return out;
}

std::string emit_lines(const Node& collection) {
    std::string out;
    if (non_empty_collection(collection)) {
        Sink sink(out, written_size_guess(collection, 0) + 1);
        Writer(sink).lines(collection);
        sink.put('\n');
    }
    return out;
}

}  // namespace ostrel_core::yaml
