/*
 * Turns YAML text into one `Node` tree per document. `documents` first offers the text to the
 * quick reader and falls back to `Loader`, which pulls parser events and builds open collections
 * on a stack of frames. Finished values go into the frame above them, and anchored ones are also
 * stored for later aliases. Aliases of collections stay marks until the document ends, while their
 * full size is counted at once against the limit. Plain scalars get their type from `plain_kind`,
 * which both `Loader` and `plain` rely on.
 */
#include "ostrel_core/yaml/documents.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ostrel_core/yaml/quick.hpp"

namespace ostrel_core::yaml {

namespace {

bool digits(std::string_view s, bool (*ok)(char)) {
    // Empty text fails, so that "0x", "0o" or a lone sign is not taken as a number.
    if (s.empty()) return false;
    for (char c : s) {
        if (!ok(c)) return false;
    }
    return true;
}

bool is_dec(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_oct(char c) {
    return c >= '0' && c <= '7';
}

// Reads decimal with an optional sign, "0x" hex or "0o" octal: "0x1F" is 31 and "0o17" is 15. A
// sign before a prefix gives none, a leading zero stays decimal ("012" is 12), and a value outside
// the signed 64-bit range gives none.
std::optional<std::int64_t> as_integer(std::string_view s) {
    int base = 10;
    std::string_view body = s;
    if (s.starts_with("0x")) {
        base = 16;
        body.remove_prefix(2);
        // The digits are checked first because `from_chars` would accept a minus sign after the
        // prefix.
        if (!digits(body, is_hex)) return std::nullopt;
    } else if (s.starts_with("0o")) {
        base = 8;
        body.remove_prefix(2);
        if (!digits(body, is_oct)) return std::nullopt;
    } else {
        std::string_view unsigned_part = body;
        if (!unsigned_part.empty() && (unsigned_part[0] == '+' || unsigned_part[0] == '-')) {
            unsigned_part.remove_prefix(1);
        }
        if (!digits(unsigned_part, is_dec)) return std::nullopt;
        // `from_chars` takes a minus sign but no plus. The digit check above made sure that there
        // is a first character.
        if (body[0] == '+') body.remove_prefix(1);
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, base);
    if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
    return value;
}

// Folds only `a`, so `b` must be given in lower case.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

bool is_real(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    // The dot is optional before "inf" and "nan" but not allowed before "infinity", which is
    // compared with `s` instead.
    std::string_view word = s.starts_with('.') ? s.substr(1) : s;
    if (ascii_iequal(word, "inf") || ascii_iequal(word, "nan") || ascii_iequal(s, "infinity")) return true;
    std::size_t i = 0;
    std::size_t whole = 0;
    while (i < s.size() && is_dec(s[i])) ++i, ++whole;
    std::size_t frac = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_dec(s[i])) ++i, ++frac;
    }
    // Digits on one side of the dot are enough: "1." and ".5" pass, "." does not.
    if (whole == 0 && frac == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < s.size() && is_dec(s[i])) ++i, ++exp;
        // An exponent needs at least one digit, so "1e" is not a number.
        if (exp == 0) return false;
    }
    return i == s.size();
}

constexpr std::string_view str_tag = "tag:yaml.org,2002:str";

// A finished anchored value, ready to be copied for its aliases.
// Aliases of collections stay marks (a bad value with `flag` set and the anchor in `num`) until the
// document is read, so that a text asking for too many copies is refused before any is made.
struct Anchored {
    Node node;
    std::size_t count = 0;   // values in it once copied out
    std::size_t height = 0;  // collections on its longest path down
    // The marks inside `node` have been replaced, so further aliases only copy it.
    bool expanded = false;
};

Node alias_mark(std::uint32_t anchor) {
    Node n = Node::bad();
    n.flag = true;
    n.num = anchor;
    return n;
}

bool is_alias_mark(const Node& n) {
    return n.kind == Node::Kind::Bad && n.flag;
}

// One collection that is still open; the innermost is at the top of the stack.
struct Frame {
    Node node;
    std::uint32_t anchor = 0;
    // The running total just after this collection itself was counted.
    std::size_t count_at_start = 0;
    std::size_t height = 0;   // of the deepest child collection
    std::optional<Node> key;  // Map: the key waiting for its value
    // Stays empty until `new_key` meets a scalar key in a map that has reached its search limit.
    std::unordered_set<std::string> scalar_keys;
};

class Loader {
  public:
    explicit Loader(std::string_view text) : parser_(text) {}

    errors::Result<std::vector<Node>> run() {
        std::vector<Node> docs;
        for (;;) {
            auto ev = parser_.next();
            // An error anywhere gives up the whole text, including the documents already finished.
            if (!ev) return std::unexpected(ev.error());
            switch (ev->kind) {
                case EventKind::StreamStart:
                case EventKind::DocumentStart:
                    break;
                case EventKind::StreamEnd:
                    return docs;
                case EventKind::DocumentEnd:
                    if (marks_) expand(done_);
                    docs.push_back(std::move(done_));
                    // The value was moved out, so the next document starts from a fresh node.
                    done_ = Node{};
                    break;
                case EventKind::MappingStart:
                case EventKind::SequenceStart: {
                    // Counting comes before building, so a text over the limit stops without
                    // storing the value.
                    if (auto bad = count(1, *ev)) return std::unexpected(*bad);
                    Frame f;
                    f.node = ev->kind == EventKind::MappingStart ? Node::map() : Node::list();
                    f.anchor = ev->anchor;
                    f.count_at_start = total_;
                    stack_.push_back(std::move(f));
                    break;
                }
                case EventKind::MappingEnd:
                case EventKind::SequenceEnd: {
                    Frame f = std::move(stack_.back());
                    stack_.pop_back();
                    std::size_t height = f.height + 1;
                    // The difference leaves out the collection itself, hence the 1: for a list of
                    // two scalars the total goes from 1 to 3, which gives 3 values. The node is
                    // stored before `add` moves it away, and only now that it is finished, so an
                    // alias never resolves to an open collection.
                    if (f.anchor != 0) remember(f.anchor, f.node, total_ - f.count_at_start + 1, height);
                    if (auto bad = add(std::move(f.node), height, *ev)) return std::unexpected(*bad);
                    break;
                }
                case EventKind::Scalar: {
                    if (auto bad = count(1, *ev)) return std::unexpected(*bad);
                    Node n = scalar(*ev);
                    if (ev->anchor != 0) remember(ev->anchor, n, 1, 0);
                    if (auto bad = add(std::move(n), 0, *ev)) return std::unexpected(*bad);
                    break;
                }
                case EventKind::Alias: {
                    auto found = anchors_.find(ev->anchor);
                    if (ev->anchor == 0 || found == anchors_.end()) {
                        return std::unexpected(
                            fault("an alias refers to an anchor that is not defined", *ev));
                    }
                    const Anchored& a = found->second;
                    // The nesting inside the copy lies below the collections open here: an alias
                    // within 3 open ones to a value of height 2 reaches depth 5.
                    if (stack_.size() + a.height > max_depth) {
                        return std::unexpected(fault("the YAML is nested too deeply", *ev));
                    }
                    // Adds the size of the full copy although only a mark is stored. If `a` holds
                    // 3 values, a list of two aliases to it counts 1 + 3 + 3 = 7, so repeated
                    // doubling reaches the limit before any memory is spent on it.
                    if (auto bad = count(a.count, *ev)) return std::unexpected(*bad);
                    // A scalar is cheap and holds no marks, so it is copied right away.
                    Node copy = a.height == 0 ? a.node : alias_mark(ev->anchor);
                    marks_ = marks_ || a.height != 0;
                    if (auto bad = add(std::move(copy), a.height, *ev)) return std::unexpected(*bad);
                    break;
                }
            }
        }
    }

  private:
    static errors::Error fault(std::string problem, const Event& ev) {
        return failure(std::move(problem), {.line = ev.line, .column = ev.column, .index = ev.index});
    }

    std::optional<errors::Error> count(std::size_t n, const Event& ev) {
        // The total runs on across documents, so the limit holds for the whole text.
        total_ += n;
        if (total_ > max_nodes)
            return fault("the YAML holds too many values once its aliases are copied", ev);
        return std::nullopt;
    }

    // Replaces the alias marks in `n` by copies of what they refer to (an anchor refers only to values
    // finished before it, so this ends).
    void expand(Node& n) {
        // The stored value is expanded first and only once; each mark then becomes a plain copy of
        // it. No anchor is added meanwhile, so the reference into the table stays valid.
        if (is_alias_mark(n)) {
            Anchored& a = anchors_.at(static_cast<std::uint32_t>(n.num));
            if (!a.expanded) {
                expand(a.node);
                a.expanded = true;
            }
            n = a.node;
            return;
        }
        for (Node& item : n.items) expand(item);
        for (Entry& e : n.entries) {
            // Keys are walked too, because an alias to a collection can stand as a key.
            expand(e.key);
            expand(e.value);
        }
    }

    void remember(std::uint32_t anchor, const Node& node, std::size_t count, std::size_t height) {
        anchors_.insert_or_assign(anchor, Anchored{node, count, height});
    }

    static Node scalar(Event& ev) {
        if (ev.style != Style::Plain) {
            // Any style but plain gives a string, whatever the text looks like: a quoted 12 stays
            // text. The flag is set for the two quoted styles only.
            bool quoted = ev.style == Style::SingleQuoted || ev.style == Style::DoubleQuoted;
            return Node::string(std::move(ev.text), quoted);
        }
        // "!" and "!!str" make a plain scalar a string; other tags are not looked at.
        if (ev.tag && (*ev.tag == "!" || *ev.tag == str_tag)) return Node::string(std::move(ev.text));
        return plain(std::move(ev.text));
    }

    // Puts a finished value into the collection being read, or makes it the document.
    std::optional<errors::Error> add(Node&& node, std::size_t height, const Event& ev) {
        // With no collection open, the value is the root of the document.
        if (stack_.empty()) {
            done_ = std::move(node);
            return std::nullopt;
        }
        Frame& f = stack_.back();
        // The height of an alias counts like that of a collection written out in its place.
        f.height = std::max(f.height, height);
        if (f.node.kind == Node::Kind::List) {
            f.node.items.push_back(std::move(node));
            return std::nullopt;
        }
        // Keys and values arrive in turn: with no key waiting, this value is the key, and the next
        // one completes the entry.
        if (!f.key) {
            if (!new_key(f, node)) return fault("a key appears twice in one map", ev);
            f.key = std::move(node);
            return std::nullopt;
        }
        f.node.entries.emplace_back(std::move(*f.key), std::move(node));
        f.key.reset();
        return std::nullopt;
    }

    // Tells whether `key` is new in the map and, in a large map, records it. Keys that are not
    // scalars are compared one by one at any size.
    static bool new_key(Frame& f, const Node& key) {
        // Small maps are searched; a set of the scalar keys is kept once a map grows past a few entries.
        constexpr std::size_t searched = 16;
        if (!key.is_scalar() || f.node.entries.size() < searched) {
            for (const Entry& e : f.node.entries) {
                if (same_key(e.key, key)) return false;
            }
            return true;
        }
        // The first scalar key after the limit brings in the earlier ones; later ones are added by
        // the insert below, so the set stays complete.
        if (f.scalar_keys.empty()) {
            for (const Entry& e : f.node.entries) {
                if (e.key.is_scalar()) f.scalar_keys.insert(key_id(e.key));
            }
        }
        return f.scalar_keys.insert(key_id(key)).second;
    }

    // The kind comes first so that the integer 1 and the string "1" differ. Integers are written
    // from their value, which makes 0x10 and 16 the same key.
    static std::string key_id(const Node& key) {
        std::string id(1, static_cast<char>('0' + static_cast<int>(key.kind)));
        id += key.kind == Node::Kind::Int    ? std::to_string(key.num)
              : key.kind == Node::Kind::Bool ? std::string(key.flag ? "1" : "0")
                                             : key.text;
        return id;
    }

    Parser parser_;
    std::vector<Frame> stack_;
    Node done_;
    std::size_t total_ = 0;
    bool marks_ = false;
    std::unordered_map<std::uint32_t, Anchored> anchors_;
};

}  // namespace

// Gives the kind of an unquoted scalar by its spelling. Null and the booleans count in lower case
// only, so "True" and "NULL" are strings.
Node::Kind plain_kind(std::string_view text) {
    if (text.empty()) return Node::Kind::Null;
    char c = text.front();
    switch (c) {
        case '~':
            if (text.size() == 1) return Node::Kind::Null;
            break;
        case 'n':
            if (text == "null") return Node::Kind::Null;
            break;
        case 't':
        case 'f':
            if (text == "true" || text == "false") return Node::Kind::Bool;
            break;
        default:
            break;
    }
    // Numbers begin with a digit, a sign, a dot, or the i or n of inf and nan.
    if (!is_dec(c) && c != '+' && c != '-' && c != '.' && c != 'i' && c != 'I' && c != 'n' && c != 'N') {
        return Node::Kind::String;
    }
    // A letter first: only the words of infinity and not-a-number (many keys and names start with "n").
    if (!is_dec(c) && c != '+' && c != '-' && c != '.') {
        // "inf", "nan", "infinity" in any case.
        return (text.size() == 3 || text.size() == 8) && is_real(text) ? Node::Kind::Real
                                                                       : Node::Kind::String;
    }
    // Integers are tried first because `is_real` accepts their digits as well. One too large for
    // 64 bits, such as 9223372036854775808, falls through and becomes a real.
    if (as_integer(text)) return Node::Kind::Int;
    if (is_real(text)) return Node::Kind::Real;
    return Node::Kind::String;
}

Node plain(std::string text) {
    switch (plain_kind(text)) {
        case Node::Kind::Null:
            return Node::null();
        case Node::Kind::Bool:
            return Node::boolean(text == "true");
        case Node::Kind::Int:
            // The kind is Int only when `as_integer` gave a value, so there is one to read here.
            return Node::integer(*as_integer(text));
        case Node::Kind::Real:
            // A real keeps its text as written and is not converted.
            return Node::real(std::move(text));
        default:
            return Node::string(std::move(text));
    }
}

errors::Result<std::vector<Node>> documents(std::string_view text) {
    // A result of the quick reader is the one document of the text; none sends the text through
    // the events.
    if (std::optional<Node> quick = quick_document(text)) {
        std::vector<Node> out;
        out.push_back(std::move(*quick));
        return out;
    }
    return Loader(text).run();
}

errors::Result<std::vector<Node>> documents_from_events(std::string_view text) {
    // Goes through the events even for a text that the quick reader would take.
    return Loader(text).run();
}

}  // namespace ostrel_core::yaml
