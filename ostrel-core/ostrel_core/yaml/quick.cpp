#include "ostrel_core/yaml/quick.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/yaml/documents.hpp"

namespace ostrel_core::yaml {

namespace {

// Deeper nesting is left to the full reader, which knows the exact limit and says so.
constexpr std::size_t quick_depth = 64;
// The full reader takes a key on one line only up to 1024 characters; longer keys are left to it.
constexpr std::size_t quick_key_bytes = 1000;
// Small maps are searched for a repeated key; larger ones keep a set of their keys.
constexpr std::size_t quick_searched = 16;

// Whether none of the eight bytes of `w` is other than printable ASCII or a line feed. Each test is exact
// byte by byte: no sum carries into the next byte.
bool quick_word(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high = 0x8080808080808080;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    auto zero_bytes = [&](std::uint64_t x) { return ~(((x & low7) + low7) | x) & high; };
    std::uint64_t control = ~((w & low7) + 0x60 * ones) & high;  // below 0x20, for ASCII bytes
    std::uint64_t line_feed = zero_bytes(w ^ (0x0A * ones));
    std::uint64_t del = zero_bytes(w ^ (0x7F * ones));
    return ((w & high) | (control & ~line_feed) | del) == 0;
}

// Whether every character is one the quick reader takes as it stands: printable ASCII, line feeds and UTF-8
// characters other than the C1 controls (the next line among them), the line and paragraph separators, the
// byte order mark and U+FFFE/U+FFFF. Tabs and carriage returns, whose rules are subtle, are left out too.
bool quick_chars(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // Most text is printable ASCII and line feeds: it is looked at eight bytes at a time.
        if (s.size() - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if (quick_word(w)) {
                i += 8;
                continue;
            }
        }
        auto c = static_cast<unsigned char>(s[i]);
        if ((c >= 0x20 && c < 0x7F) || c == '\n') {
            ++i;
            continue;
        }
        if (c < 0x80) return false;
        text::Decoded d = text::decode_at(s, i);
        if (!d.valid || d.cp < 0xA0 || d.cp == 0x2028 || d.cp == 0x2029 || d.cp == 0xFEFF || d.cp == 0xFFFE ||
            d.cp == 0xFFFF) {
            return false;
        }
        i += d.len;
    }
    return true;
}

bool quick_indicator(char c) {
    switch (c) {
        case '-':
        case '?':
        case ':':
        case ',':
        case '[':
        case ']':
        case '{':
        case '}':
        case '#':
        case '&':
        case '*':
        case '!':
        case '|':
        case '>':
        case '\'':
        case '"':
        case '%':
        case '@':
        case '`':
            return true;
        default:
            return false;
    }
}

int quick_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string quick_key_id(const Node& key) {
    std::string id(1, static_cast<char>('0' + static_cast<int>(key.kind)));
    if (key.kind == Node::Kind::Int) {
        id += std::to_string(key.num);
    } else if (key.kind == Node::Kind::Bool) {
        id += key.flag ? '1' : '0';
    } else {
        id += key.text;
    }
    return id;
}

// Reads line by line. `ok_` turns false on the first thing outside the quick form, and everything read so
// far is then thrown away.
class QuickReader {
  public:
    explicit QuickReader(std::string_view text) : s_(text) {}

    std::optional<Node> document() {
        if (!quick_chars(s_)) return std::nullopt;
        settle(0);
        if (end_) return std::nullopt;
        std::optional<Node> root(std::in_place);
        block(0, *root);
        if (!ok_ || !end_) return std::nullopt;
        return root;
    }

  private:
    void fail() {
        ok_ = false;
        end_ = true;
    }

    void count() {
        if (++nodes_ > max_nodes) fail();
    }

    // Moves to the first line from `pos` (a line start, or past the text) with more than blanks on it.
    void settle(std::size_t pos) {
        while (pos < s_.size()) {
            std::size_t i = pos;
            while (i < s_.size() && s_[i] == ' ') ++i;
            if (i < s_.size() && s_[i] != '\n') {
                line_ = pos;
                ind_ = i - pos;
                at_ = i;
                const void* nl = std::memchr(s_.data() + i, '\n', s_.size() - i);
                eol_ = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - s_.data())
                                     : s_.size();
                std::string_view rest = s_.substr(i, 3);
                // Comment lines, and the markers of documents.
                if (s_[i] == '#' || (ind_ == 0 && (rest == "---" || rest == "..."))) fail();
                return;
            }
            pos = i + 1;
        }
        end_ = true;
    }

    // Ends the current line at `pos` (only blanks may follow) and moves to the next.
    void finish_line(std::size_t pos) {
        while (pos < eol_ && s_[pos] == ' ') ++pos;
        if (pos != eol_) {
            fail();
            return;
        }
        settle(eol_ + 1);
    }

    bool is_item(std::size_t pos) const { return s_[pos] == '-' && (pos + 1 == eol_ || s_[pos + 1] == ' '); }

    bool plain_start(std::size_t pos) const {
        char c = s_[pos];
        if (!quick_indicator(c)) return true;
        return c == '-' && pos + 1 < eol_ && s_[pos + 1] != ' ';
    }

    std::size_t skip_blanks(std::size_t pos) const {
        while (pos < eol_ && s_[pos] == ' ') ++pos;
        return pos;
    }

    std::size_t trim_end(std::size_t from, std::size_t to) const {
        while (to > from && s_[to - 1] == ' ') --to;
        return to;
    }

    // The collections and scalars below are read into `out`, a null value made in place where it is kept.
    void block(std::size_t depth, Node& out) {
        if (is_item(at_)) {
            list(ind_, depth, out);
        } else {
            map(ind_, at_, depth, out);
        }
    }

    // The block list whose items start at indentation `n`.
    void list(std::size_t n, std::size_t depth, Node& out) {
        out.kind = Node::Kind::List;
        if (depth > quick_depth) {
            fail();
            return;
        }
        count();
        std::vector<Node>& items = items_[depth];
        while (!end_ && ind_ == n && is_item(at_)) {
            std::size_t q = skip_blanks(at_ + 1);
            if (q == eol_) {
                settle(eol_ + 1);
                if (!end_ && ind_ > n) {
                    block(depth + 1, items.emplace_back());
                } else {
                    count();
                    items.emplace_back();
                }
            } else if (is_item(q)) {
                fail();
            } else if (key_line(q)) {
                map(q - line_, q, depth + 1, items.emplace_back());
            } else {
                inline_value(q, n, depth + 1, items.emplace_back());
            }
            if (!end_ && ind_ > n) fail();
        }
        take(out.items, items);
    }

    // The block map whose keys start at indentation `n`, the first one at `k`.
    void map(std::size_t n, std::size_t k, std::size_t depth, Node& out) {
        out.kind = Node::Kind::Map;
        if (depth > quick_depth) {
            fail();
            return;
        }
        count();
        std::vector<Entry>& entries = entries_[depth];
        std::unordered_set<std::string> seen;
        for (;;) {
            std::size_t after = 0;
            Entry& e = entries.emplace_back();
            key_at(k, after, e.key);
            if (!ok_ || !fresh(entries, seen)) {
                fail();
                entries.clear();
                return;
            }
            std::size_t v = skip_blanks(after);
            if (v == eol_) {
                settle(eol_ + 1);
                if (!end_ && ind_ > n) {
                    block(depth + 1, e.value);
                } else if (!end_ && ind_ == n && is_item(at_)) {
                    list(n, depth + 1, e.value);
                } else {
                    count();
                }
            } else {
                inline_value(v, n, depth + 1, e.value);
            }
            if (!end_ && (ind_ > n || (ind_ == n && is_item(at_)))) fail();
            if (end_ || ind_ < n) {
                take(out.entries, entries);
                return;
            }
            k = at_;
        }
    }

    // Whether the last key of `entries` differs from the others.
    static bool fresh(const std::vector<Entry>& entries, std::unordered_set<std::string>& seen) {
        const Node& key = entries.back().key;
        std::size_t before = entries.size() - 1;
        if (before < quick_searched) {
            for (std::size_t i = 0; i < before; ++i) {
                if (same_key(entries[i].key, key)) return false;
            }
            return true;
        }
        if (seen.empty()) {
            for (std::size_t i = 0; i < before; ++i) seen.insert(quick_key_id(entries[i].key));
        }
        return seen.insert(quick_key_id(key)).second;
    }

    // Moves what was gathered into a collection of its exact size, leaving `gathered` empty for the next
    // collection at its depth.
    template <typename T>
    static void take(std::vector<T>& into, std::vector<T>& gathered) {
        into.reserve(gathered.size());
        for (T& x : gathered) into.push_back(std::move(x));
        gathered.clear();
    }

    // Whether a key and its ":" start at `q`.
    bool key_line(std::size_t q) {
        if (s_[q] == '"' || s_[q] == '\'') {
            std::string scratch;
            std::size_t e = quoted(q, scratch);
            return ok_ && e < eol_ && s_[e] == ':';
        }
        for (std::size_t i = q; i < eol_; ++i) {
            if (s_[i] == ':' && (i + 1 == eol_ || s_[i + 1] == ' ')) return true;
            if (s_[i] == '#' && i > q && s_[i - 1] == ' ') return false;
        }
        return false;
    }

    // The key at `k` into `out`; `after` is set past its ":".
    void key_at(std::size_t k, std::size_t& after, Node& out) {
        if (s_[k] == '"' || s_[k] == '\'') {
            std::size_t e = quoted(k, out.text);
            if (!ok_ || e >= eol_ || s_[e] != ':' || (e + 1 < eol_ && s_[e + 1] != ' ') ||
                e - k > quick_key_bytes) {
                fail();
                return;
            }
            after = e + 1;
            count();
            out.kind = Node::Kind::String;
            out.flag = true;
            return;
        }
        if (plain_start(k)) {
            for (std::size_t i = k; i < eol_ && i - k <= quick_key_bytes; ++i) {
                char c = s_[i];
                if (c == ':' && (i + 1 == eol_ || s_[i + 1] == ' ')) {
                    after = i + 1;
                    count();
                    plain_into(s_.substr(k, trim_end(k, i) - k), out);
                    return;
                }
                if (c == '#' && s_[i - 1] == ' ') break;
            }
        }
        fail();
    }

    // The plain scalar `t` into `out`: most are strings, written straight into the node.
    static void plain_into(std::string_view t, Node& out) {
        Node::Kind kind = plain_kind(t);
        if (kind == Node::Kind::String || kind == Node::Kind::Real) {
            out.kind = kind;
            out.text.assign(t);
        } else {
            out = plain(std::string(t));
        }
    }

    // A value that starts at `v` and ends with the current line; a next line indented past `n` would
    // continue it, which is left to the full reader.
    void inline_value(std::size_t v, std::size_t n, std::size_t depth, Node& out) {
        std::size_t end = v;
        char c = s_[v];
        if (c == '[') {
            flow_list(v, end, depth, out);
        } else if (c == '{') {
            end = skip_blanks(v + 1);
            if (end == eol_ || s_[end] != '}') {
                fail();
                return;
            }
            ++end;
            out.kind = Node::Kind::Map;
        } else if (c == '"' || c == '\'') {
            end = quoted(v, out.text);
            out.kind = Node::Kind::String;
            out.flag = true;
        } else {
            plain_value(v, end, out);
        }
        count();
        if (!ok_) return;
        finish_line(end);
        if (!end_ && ind_ > n) fail();
    }

    void plain_value(std::size_t v, std::size_t& end, Node& out) {
        if (!plain_start(v)) {
            fail();
            return;
        }
        for (std::size_t i = v; i < eol_; ++i) {
            char c = s_[i];
            if ((c == ':' && (i + 1 == eol_ || s_[i + 1] == ' ')) || (c == '#' && s_[i - 1] == ' ')) {
                fail();
                return;
            }
        }
        end = eol_;
        plain_into(s_.substr(v, trim_end(v, eol_) - v), out);
    }

    // "[a, 'b', c]" on one line: scalars only, no trailing comma.
    void flow_list(std::size_t v, std::size_t& end, std::size_t depth, Node& out) {
        out.kind = Node::Kind::List;
        if (depth > quick_depth) {
            fail();
            return;
        }
        std::vector<Node>& items = items_[depth];
        std::size_t i = skip_blanks(v + 1);
        if (i < eol_ && s_[i] == ']') {
            end = i + 1;
            return;
        }
        for (;;) {
            if (i == eol_) {
                fail();
                return;
            }
            if (s_[i] == '"' || s_[i] == '\'') {
                Node& item = items.emplace_back();
                i = quoted(i, item.text);
                if (!ok_) return;
                item.kind = Node::Kind::String;
                item.flag = true;
            } else {
                if (quick_indicator(s_[i])) {
                    fail();
                    return;
                }
                std::size_t b = i;
                for (; i < eol_ && s_[i] != ',' && s_[i] != ']'; ++i) {
                    char c = s_[i];
                    if (c == '[' || c == '{' || c == '}' || c == ':' || c == '#') {
                        fail();
                        return;
                    }
                }
                plain_into(s_.substr(b, trim_end(b, i) - b), items.emplace_back());
            }
            count();
            i = skip_blanks(i);
            if (i == eol_ || (s_[i] != ']' && s_[i] != ',')) {
                fail();
                items.clear();
                return;
            }
            if (s_[i] == ']') {
                end = i + 1;
                take(out.items, items);
                return;
            }
            i = skip_blanks(i + 1);
            if (i < eol_ && s_[i] == ']') {
                fail();
                return;
            }
        }
    }

    // The quoted scalar at `q` (its quotes on the current line) appended to `out`; gives the position past
    // the closing quote.
    std::size_t quoted(std::size_t q, std::string& out) {
        const char* data = s_.data();
        std::size_t i = q + 1;
        if (s_[q] == '\'') {
            for (;;) {
                const void* hit = std::memchr(data + i, '\'', eol_ - i);
                if (hit == nullptr) break;
                auto j = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
                out.append(data + i, j - i);
                if (j + 1 < eol_ && s_[j + 1] == '\'') {
                    out += '\'';
                    i = j + 2;
                    continue;
                }
                return j + 1;
            }
            fail();
            return eol_;
        }
        for (; i < eol_; ++i) {
            char c = s_[i];
            if (c == '"') return i + 1;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i == eol_ || !escape(i, out)) break;
        }
        fail();
        return eol_;
    }

    // The escape whose letter is at `i` (moved to its last character); false for one left to the full reader.
    bool escape(std::size_t& i, std::string& out) {
        int digits = 0;
        switch (s_[i]) {
            case '0':
                return false;
            case 'a':
                out += '\a';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'v':
                out += '\v';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 'e':
                out += '\x1B';
                return true;
            case ' ':
            case '"':
            case '/':
            case '\\':
                out += s_[i];
                return true;
            case 'N':
                text::append_utf8(out, 0x85);
                return true;
            case '_':
                text::append_utf8(out, 0xA0);
                return true;
            case 'L':
                text::append_utf8(out, 0x2028);
                return true;
            case 'P':
                text::append_utf8(out, 0x2029);
                return true;
            case 'x':
                digits = 2;
                break;
            case 'u':
                digits = 4;
                break;
            case 'U':
                digits = 8;
                break;
            default:
                return false;
        }
        char32_t cp = 0;
        for (int k = 0; k < digits; ++k) {
            if (i + 1 >= eol_) return false;
            int h = quick_hex(s_[++i]);
            if (h < 0) return false;
            cp = cp * 16 + static_cast<char32_t>(h);
        }
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        text::append_utf8(out, cp);
        return true;
    }

    std::string_view s_;
    // The items and entries of the collections being read, one list per depth.
    std::vector<std::vector<Node>> items_ = std::vector<std::vector<Node>>(quick_depth + 1);
    std::vector<std::vector<Entry>> entries_ = std::vector<std::vector<Entry>>(quick_depth + 1);
    bool ok_ = true;
    bool end_ = false;      // no line is left (or the reading gave up)
    std::size_t line_ = 0;  // the current line: where it starts,
    std::size_t ind_ = 0;   // its indentation,
    std::size_t at_ = 0;    // where its content starts
    std::size_t eol_ = 0;   // and where it ends (its line feed or the end of the text)
    std::size_t nodes_ = 0;
};

}  // namespace

std::optional<Node> quick_document(std::string_view text) {
    return QuickReader(text).document();
}

}  // namespace ostrel_core::yaml
