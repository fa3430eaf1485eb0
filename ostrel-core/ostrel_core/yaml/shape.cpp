/*
 * Reduces each document of a YAML stream to a Shape: the kind of its root, the text of a string
 * root, and the distinct keys of a root mapping, with no tree of values built. Loader::run pulls
 * parser events one by one; node_event keeps a stack of open collections and builds a comparable
 * text form for those that are keys or carry an anchor. An alias splices in the form stored for
 * its anchor, so a key reached through one equals the same key written out.
 */
#include "ostrel_core/yaml/shape.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ostrel_core::yaml {

// Compares by text alone, so 1 and "1" as root keys both match "1". Keys that are collections are
// not in the list and never match.
bool Shape::has_key(std::string_view key) const {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

namespace shape_file {

constexpr std::string_view null_tag = "tag:yaml.org,2002:null";
constexpr std::string_view str_tag = "tag:yaml.org,2002:str";

bool plain_null(std::string_view text) {
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// The comparable form of a node: scalars by their text whatever their style, collections by their
// contents in order. Length prefixes keep texts from running into each other.
std::string scalar_form(std::string_view text) {
    // ["ab", c] becomes "[s2:abs1:c]" and [a, bc] becomes "[s1:as2:bc]"; without the lengths both
    // would read alike.
    std::string form = "s" + std::to_string(text.size()) + ":";
    form += text;
    return form;
}

// What an alias stands for. The scalar text lets an alias used as a root key be listed under the
// text it refers to.
struct Anchored {
    std::string form;
    std::optional<std::string> scalar;  // the text, when the anchored node is a scalar
};

// The form being written for an open collection that is a key, is anchored, or both; anchor 0
// means none.
struct Recording {
    std::string form;
    std::uint32_t anchor = 0;
    bool key = false;
};

struct Frame {
    bool mapping = false;
    // Flips after each finished child of a mapping, so keys and values alternate; a sequence
    // ignores it.
    bool expect_key = true;
    std::unordered_set<std::string> identities;
    std::vector<std::size_t> recordings;  // recordings that end with this collection
};

class Loader {
  public:
    explicit Loader(std::string_view text) : parser_(text) {}

    // The first error drops the documents already read. A stream without documents gives an empty
    // vector.
    errors::Result<std::vector<Shape>> run() {
        std::vector<Shape> docs;
        for (;;) {
            auto ev = parser_.next();
            if (!ev) {
                return std::unexpected(ev.error());
            }
            switch (ev->kind) {
                case EventKind::StreamStart:
                    break;
                case EventKind::StreamEnd:
                    return docs;
                case EventKind::DocumentStart:
                    start_document();
                    break;
                case EventKind::DocumentEnd:
                    docs.push_back(std::move(shape_));
                    break;
                default:
                    if (auto bad = node_event(*ev)) {
                        return std::unexpected(*bad);
                    }
                    break;
            }
        }
    }

  private:
    // Anchors are cleared, so an alias cannot reach into an earlier document. The spent_ total is
    // left alone: the key limit covers the whole stream.
    void start_document() {
        shape_ = Shape{};
        stack_.clear();
        recordings_.clear();
        active_.clear();
        anchors_.clear();
        rooted_ = false;
    }

    // Adds the piece to every open recording and charges it once for each: 5 bytes inside two
    // nested recordings cost 10, and outside any they cost nothing. The limit is tested before the
    // append, which bounds what repeated aliases can expand to.
    std::optional<errors::Error> grow(const Event& ev, std::string_view piece) {
        for (std::size_t r : active_) {
            spent_ += piece.size();
            if (spent_ > max_key_bytes) {
                return failure("the YAML's keys are too large to compare",
                               {.line = ev.line, .column = ev.column});
            }
            recordings_[r].form += piece;
        }
        return std::nullopt;
    }

    bool is_key_position() const {
        return !stack_.empty() && stack_.back().mapping && stack_.back().expect_key;
    }

    // Records a finished key of the innermost mapping, or notes that a value finished.
    void finished_node(std::optional<std::string> identity, const std::optional<std::string>& scalar) {
        if (stack_.empty()) {
            return;
        }
        Frame& top = stack_.back();
        if (!top.mapping) {
            return;
        }
        if (top.expect_key && identity) {
            bool fresh = top.identities.insert(*identity).second;
            // With one frame left, the key belongs to the root mapping. A repeated key is not
            // counted again, and a collection key raises key_count without entering keys.
            if (fresh && stack_.size() == 1) {
                ++shape_.key_count;
                if (scalar) {
                    shape_.keys.push_back(*scalar);
                }
            }
        }
        top.expect_key = !top.expect_key;
    }

    // Only the first call in a document has an effect, so nested nodes may call it freely.
    void root(Shape::Kind kind, std::string text = {}) {
        if (!rooted_) {
            rooted_ = true;
            shape_.kind = kind;
            shape_.text = std::move(text);
        }
    }

    std::optional<errors::Error> node_event(const Event& ev) {
        switch (ev.kind) {
            case EventKind::Scalar: {
                if (stack_.empty()) {
                    // A tag outranks the spelling: plain null tagged as a string stays a String.
                    // Untagged text is not resolved further, so 12 gives String "12".
                    if (ev.tag && *ev.tag == null_tag) {
                        root(Shape::Kind::Null);
                    } else if (ev.tag && *ev.tag != str_tag) {
                        root(Shape::Kind::Other);
                    } else if (!ev.tag && ev.style == Style::Plain && plain_null(ev.text)) {
                        root(Shape::Kind::Null);
                    } else {
                        root(Shape::Kind::String, ev.text);
                    }
                }
                std::string form = scalar_form(ev.text);
                if (auto bad = grow(ev, form)) {
                    return bad;
                }
                if (ev.anchor != 0) {
                    anchors_[ev.anchor] = Anchored{form, ev.text};
                }
                bool key = is_key_position();
                finished_node(key ? std::optional<std::string>(std::move(form)) : std::nullopt, ev.text);
                return std::nullopt;
            }
            case EventKind::Alias: {
                auto found = anchors_.find(ev.anchor);
                if (ev.anchor == 0 || found == anchors_.end()) {
                    return failure("unknown anchor " + ev.text, {.line = ev.line, .column = ev.column});
                }
                root(Shape::Kind::Other);
                // Copy first: growing a recording may not touch the anchor table, but keep the two apart.
                Anchored target = found->second;
                if (auto bad = grow(ev, target.form)) {
                    return bad;
                }
                bool key = is_key_position();
                finished_node(key ? std::optional<std::string>(std::move(target.form)) : std::nullopt,
                              target.scalar);
                return std::nullopt;
            }
            case EventKind::MappingStart:
            case EventKind::SequenceStart: {
                bool mapping = ev.kind == EventKind::MappingStart;
                root(mapping ? Shape::Kind::Mapping : Shape::Kind::Other);
                // A root mapping with a foreign tag is reported as Other, though its keys are
                // still gathered.
                if (mapping && stack_.empty() && ev.tag && *ev.tag != "tag:yaml.org,2002:map") {
                    shape_.kind = Shape::Kind::Other;
                }
                Frame frame;
                frame.mapping = mapping;
                // Asked before the new frame is pushed; afterwards it would look at the collection
                // itself instead of its parent.
                bool key = is_key_position();
                if (key || ev.anchor != 0) {
                    recordings_.push_back(Recording{{}, ev.anchor, key});
                    frame.recordings.push_back(recordings_.size() - 1);
                    // Made active before grow, so the opening bracket lands in this recording as
                    // well as in the enclosing ones.
                    active_.push_back(recordings_.size() - 1);
                }
                if (auto bad = grow(ev, mapping ? "{" : "[")) {
                    return bad;
                }
                stack_.push_back(std::move(frame));
                return std::nullopt;
            }
            case EventKind::MappingEnd:
            case EventKind::SequenceEnd: {
                // Must run while the recording is still active, or its form would lack the closing
                // bracket.
                if (auto bad = grow(ev, ev.kind == EventKind::MappingEnd ? "}" : "]")) {
                    return bad;
                }
                std::vector<std::size_t> ending = std::move(stack_.back().recordings);
                // Popped before finished_node, which has to see the parent's frame. This relies on
                // the parser pairing each end event with a start.
                stack_.pop_back();
                std::optional<std::string> identity;
                for (std::size_t r : ending) {
                    active_.erase(std::find(active_.begin(), active_.end(), r));
                    Recording& rec = recordings_[r];
                    if (rec.anchor != 0) {
                        // Collections enter the table only here, at their end, and the form is
                        // copied before the key branch below moves it away.
                        anchors_[rec.anchor] = Anchored{rec.form, std::nullopt};
                    }
                    if (rec.key) {
                        identity = std::move(rec.form);
                    }
                    rec.form.clear();
                }
                finished_node(std::move(identity), std::nullopt);
                return std::nullopt;
            }
            default:
                return std::nullopt;
        }
    }

    Parser parser_;
    Shape shape_;
    bool rooted_ = false;
    std::vector<Frame> stack_;
    std::vector<Recording> recordings_;
    // Indexes into recordings_ of those still open; indexes stay valid when that vector
    // reallocates.
    std::vector<std::size_t> active_;
    std::unordered_map<std::uint32_t, Anchored> anchors_;
    std::size_t spent_ = 0;
};

}  // namespace shape_file

errors::Result<std::vector<Shape>> load(std::string_view text) {
    return shape_file::Loader(text).run();
}

}  // namespace ostrel_core::yaml
