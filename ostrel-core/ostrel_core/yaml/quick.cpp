#include "ostrel_core/yaml/quick.hpp"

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

// Whether every character is one the quick reader takes as it stands: printable ASCII, line feeds and UTF-8
// characters other than the C1 controls (the next line among them), the line and paragraph separators, the
// byte order mark and U+FFFE/U+FFFF. Tabs and carriage returns, whose rules are subtle, are left out too.
bool quick_chars(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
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
        Node root = block(0);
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

    Node block(std::size_t depth) {
        if (is_item(at_)) return list(ind_, depth);
        return map(ind_, at_, depth);
    }

    // The block list whose items start at indentation `n`.
    Node list(std::size_t n, std::size_t depth) {
        Node out = Node::list();
        if (depth > quick_depth) {
            fail();
            return out;
        }
        count();
        std::vector<Node>& items = items_[depth];
        while (!end_ && ind_ == n && is_item(at_)) {
            std::size_t q = skip_blanks(at_ + 1);
            if (q == eol_) {
                settle(eol_ + 1);
                if (!end_ && ind_ > n) {
                    items.push_back(block(depth + 1));
                } else {
                    count();
                    items.emplace_back();
                }
            } else if (is_item(q)) {
                fail();
            } else if (key_line(q)) {
                items.push_back(map(q - line_, q, depth + 1));
            } else {
                items.push_back(inline_value(q, n, depth + 1));
            }
            if (!end_ && ind_ > n) fail();
        }
        take(out.items, items);
        return out;
    }

    // The block map whose keys start at indentation `n`, the first one at `k`.
    Node map(std::size_t n, std::size_t k, std::size_t depth) {
        Node out = Node::map();
        if (depth > quick_depth) {
            fail();
            return out;
        }
        count();
        std::vector<Entry>& entries = entries_[depth];
        std::unordered_set<std::string> seen;
        for (;;) {
            std::size_t after = 0;
            Node key = key_at(k, after);
            if (!ok_ || !fresh(entries, key, seen)) {
                fail();
                entries.clear();
                return out;
            }
            std::size_t v = skip_blanks(after);
            Node value;
            if (v == eol_) {
                settle(eol_ + 1);
                if (!end_ && ind_ > n) {
                    value = block(depth + 1);
                } else if (!end_ && ind_ == n && is_item(at_)) {
                    value = list(n, depth + 1);
                } else {
                    count();
                }
            } else {
                value = inline_value(v, n, depth + 1);
            }
            entries.emplace_back(std::move(key), std::move(value));
            if (!end_ && (ind_ > n || (ind_ == n && is_item(at_)))) fail();
            if (end_ || ind_ < n) {
                take(out.entries, entries);
                return out;
            }
            k = at_;
        }
    }

    static bool fresh(const std::vector<Entry>& entries, const Node& key,
                      std::unordered_set<std::string>& seen) {
        if (entries.size() < quick_searched) {
            for (const Entry& e : entries) {
                if (same_key(e.key, key)) return false;
            }
            return true;
        }
        if (seen.empty()) {
            for (const Entry& e : entries) seen.insert(quick_key_id(e.key));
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

    // The key at `k`; `after` is set past its ":".
    Node key_at(std::size_t k, std::size_t& after) {
        if (s_[k] == '"' || s_[k] == '\'') {
            std::string t;
            std::size_t e = quoted(k, t);
            if (!ok_ || e >= eol_ || s_[e] != ':' || (e + 1 < eol_ && s_[e + 1] != ' ') ||
                e - k > quick_key_bytes) {
                fail();
                return {};
            }
            after = e + 1;
            count();
            return Node::string(std::move(t), true);
        }
        if (plain_start(k)) {
            for (std::size_t i = k; i < eol_ && i - k <= quick_key_bytes; ++i) {
                char c = s_[i];
                if (c == ':' && (i + 1 == eol_ || s_[i + 1] == ' ')) {
                    after = i + 1;
                    count();
                    return plain(std::string(s_.substr(k, trim_end(k, i) - k)));
                }
                if (c == '#' && s_[i - 1] == ' ') break;
            }
        }
        fail();
        return {};
    }

    // A value that starts at `v` and ends with the current line; a next line indented past `n` would
    // continue it, which is left to the full reader.
    Node inline_value(std::size_t v, std::size_t n, std::size_t depth) {
        Node out;
        std::size_t end = v;
        char c = s_[v];
        if (c == '[') {
            out = flow_list(v, end, depth);
        } else if (c == '{') {
            end = skip_blanks(v + 1);
            if (end == eol_ || s_[end] != '}') {
                fail();
                return out;
            }
            ++end;
            out = Node::map();
        } else if (c == '"' || c == '\'') {
            std::string t;
            end = quoted(v, t);
            out = Node::string(std::move(t), true);
        } else {
            out = plain_value(v, end);
        }
        count();
        if (!ok_) return out;
        finish_line(end);
        if (!end_ && ind_ > n) fail();
        return out;
    }

    Node plain_value(std::size_t v, std::size_t& end) {
        if (!plain_start(v)) {
            fail();
            return {};
        }
        for (std::size_t i = v; i < eol_; ++i) {
            char c = s_[i];
            if ((c == ':' && (i + 1 == eol_ || s_[i + 1] == ' ')) || (c == '#' && s_[i - 1] == ' ')) {
                fail();
                return {};
            }
        }
        end = eol_;
        return plain(std::string(s_.substr(v, trim_end(v, eol_) - v)));
    }

    // "[a, 'b', c]" on one line: scalars only, no trailing comma.
    Node flow_list(std::size_t v, std::size_t& end, std::size_t depth) {
        Node out = Node::list();
        if (depth > quick_depth) {
            fail();
            return out;
        }
        std::vector<Node>& items = items_[depth];
        std::size_t i = skip_blanks(v + 1);
        if (i < eol_ && s_[i] == ']') {
            end = i + 1;
            return out;
        }
        for (;;) {
            if (i == eol_) {
                fail();
                return out;
            }
            if (s_[i] == '"' || s_[i] == '\'') {
                std::string t;
                i = quoted(i, t);
                if (!ok_) return out;
                items.push_back(Node::string(std::move(t), true));
            } else {
                if (quick_indicator(s_[i])) {
                    fail();
                    return out;
                }
                std::size_t b = i;
                for (; i < eol_ && s_[i] != ',' && s_[i] != ']'; ++i) {
                    char c = s_[i];
                    if (c == '[' || c == '{' || c == '}' || c == ':' || c == '#') {
                        fail();
                        return out;
                    }
                }
                items.push_back(plain(std::string(s_.substr(b, trim_end(b, i) - b))));
            }
            count();
            i = skip_blanks(i);
            if (i == eol_ || (s_[i] != ']' && s_[i] != ',')) {
                fail();
                items.clear();
                return out;
            }
            if (s_[i] == ']') {
                end = i + 1;
                take(out.items, items);
                return out;
            }
            i = skip_blanks(i + 1);
            if (i < eol_ && s_[i] == ']') {
                fail();
                return out;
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
