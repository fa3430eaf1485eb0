#include "ostrel_script/api/canvas_calls.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_script/api/named_calls.hpp"

namespace ostrel_script::api::canvas {

namespace {

using nlohmann::json;
namespace board = ostrel_core::canvas;

constexpr std::string_view new_canvas_text = "{\"nodes\":[],\"edges\":[]}";

// A board with the text it was read from, and whether that text is the board's own writing (`serialize`),
// as after a call wrote it.
struct Taken {
    Loaded loaded;
    bool written = false;
};

// The board a canvas call wrote or read last, with its text: the next call on a file that still holds that
// text (a script adding cards in a loop) takes the board over instead of reading it again. A text reads as
// one board whatever file it came from, so the text alone names it.
class KeptBoard {
  public:
    std::optional<Taken> take(std::string_view text) {
        std::lock_guard lock(mutex_);
        if (!kept_ || kept_->loaded.text != text) return std::nullopt;
        Taken taken = std::move(*kept_);
        kept_.reset();
        return taken;
    }
    // Keeps a board that equals what its text reads as.
    void keep(Taken taken) {
        std::optional<Taken> dropped;  // freed after the lock
        std::lock_guard lock(mutex_);
        dropped = std::exchange(kept_, std::move(taken));
    }

  private:
    std::mutex mutex_;
    std::optional<Taken> kept_;
};

KeptBoard& kept_board() {
    static KeptBoard store;
    return store;
}

Result<Taken> take_board(Lent& lent, const Path& path) {
    if (auto ok = of_kind(lent.core.vault, path, "canvas"); !ok) return std::unexpected(ok.error());
    auto text = doc_text(lent, path);
    if (!text) return std::unexpected(text.error());
    if (auto kept = kept_board().take(*text)) return std::move(*kept);
    auto doc = board::canvas_doc(*text);
    if (!doc) return std::unexpected(Error{"ValueError", quoted(path) + " could not be read as a canvas"});
    return Taken{Loaded{std::move(*doc), std::move(*text)}, false};
}

// Saves the board, to which cards and arrows were appended after the first `nodes` and `edges`; once
// written it is kept with its new text. A board read from its own writing is written by appending to that
// text.
Checked save_kept(Lent& lent, const Path& path, Taken taken, std::size_t nodes, std::size_t edges) {
    board::Doc& doc = taken.loaded.board;
    std::optional<std::string> written;
    if (taken.written) written = doc.serialize_after(taken.loaded.text, nodes, edges);
    if (!written) written = doc.serialize();
    if (auto saved = rewrite(lent, path, *written, taken.loaded.text); !saved) return saved;
    // The new cards' numbers become those written, as a reading of the file would give them.
    doc.settle();
    kept_board().keep(Taken{Loaded{std::move(doc), std::move(*written)}, true});
    return std::monostate{};
}

constexpr std::string_view bad_card = "canvas_add(): one of text, file and url, or a label alone for a group";

Result<json> call_canvas(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto taken = take_board(lent, *path);
    if (!taken) return std::unexpected(taken.error());
    json out = board_json(board::doc_value(taken->loaded.board));
    kept_board().keep(std::move(*taken));
    return out;
}

Result<json> call_create_canvas(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    if (!has_ext(*path, "canvas")) {
        return std::unexpected(Error{"ValueError", "create_canvas(): the path must end in .canvas"});
    }
    auto made = make(lent, *path, new_canvas_text);
    if (!made) return std::unexpected(made.error());
    return json(std::move(*made));
}

Result<json> call_canvas_add(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto taken = take_board(lent, *path);
    if (!taken) return std::unexpected(taken.error());
    board::Doc& doc = taken->loaded.board;
    const std::size_t nodes = doc.nodes.size();
    auto id = add(lent.core.vault, doc, args);
    if (!id) {
        kept_board().keep(std::move(*taken));  // as read: a refused card is not added
        return std::unexpected(id.error());
    }
    const std::size_t edges = doc.edges.size();  // before the board moves into the call
    if (auto saved = save_kept(lent, *path, std::move(*taken), nodes, edges); !saved) {
        return std::unexpected(saved.error());
    }
    return json(std::move(*id));
}

Result<json> call_canvas_connect(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto taken = take_board(lent, *path);
    if (!taken) return std::unexpected(taken.error());
    Loaded* loaded = &taken->loaded;
    auto from = args.str("from_card");
    if (!from) return std::unexpected(from.error());
    auto to = args.str("to_card");
    if (!to) return std::unexpected(to.error());
    const auto& nodes = loaded->board.nodes;
    for (const std::string* card : {&*from, &*to}) {
        if (std::none_of(nodes.begin(), nodes.end(), [&](const board::Node& n) { return n.id == *card; })) {
            return std::unexpected(
                Error{"ValueError", "canvas_connect(): " + quoted(*path) + " has no card '" + *card + "'"});
        }
    }
    board::Edge arrow;
    arrow.id = board::new_id();
    auto color = args.opt_str("color");
    if (!color) return std::unexpected(color.error());
    auto label = args.opt_str("label");
    if (!label) return std::unexpected(label.error());
    arrow.fromNode = *from;
    arrow.toNode = *to;
    arrow.color = *color;
    arrow.label = *label;
    const std::string made = arrow.id;
    const std::size_t edges = loaded->board.edges.size();
    loaded->board.edges.push_back(std::move(arrow));
    const std::size_t cards = nodes.size();  // before the board moves into the call
    if (auto saved = save_kept(lent, *path, std::move(*taken), cards, edges); !saved) {
        return std::unexpected(saved.error());
    }
    return json(made);
}

constexpr NamedCall canvas_calls[] = {
    {"canvas", call_canvas},
    {"create_canvas", call_create_canvas},
    {"canvas_add", call_canvas_add},
    {"canvas_connect", call_canvas_connect},
};

}  // namespace

std::optional<Result<json>> serve(Lent& lent, run::Call& call) {
    return serve_named(canvas_calls, lent, call);
}

Result<Loaded> load(Lent& lent, const Path& path) {
    auto taken = take_board(lent, path);
    if (!taken) return std::unexpected(taken.error());
    return std::move(taken->loaded);
}

Checked save(Lent& lent, const Path& path, const Loaded& loaded) {
    return rewrite(lent, path, loaded.board.serialize(), loaded.text);
}

Result<std::string> add(const Vault& vault, board::Doc& doc, const Args& args) {
    std::optional<std::string> given[5];  // text, url, label, color, file, read in this order
    const char* names[5] = {"text", "url", "label", "color", "file"};
    for (int i = 0; i < 5; ++i) {
        auto v = args.opt_str(names[i]);
        if (!v) return std::unexpected(v.error());
        given[i] = std::move(*v);
    }
    const auto& [text, url, label, color, file] = given;
    std::optional<Path> file_path;
    if (file) {
        auto p = rel_arg(*file);
        if (!p) return std::unexpected(p.error());
        if (auto ok = listed(vault, *p); !ok) return std::unexpected(ok.error());
        if (text || url) return std::unexpected(Error{"ValueError", std::string(bad_card)});
        file_path = std::move(*p);
    }
    std::string kind;
    float size[2] = {400, 400};
    if (file_path) {
        kind = "file";
    } else if (text && !url) {
        kind = "text";
        size[0] = 250;
        size[1] = 60;
    } else if (url && !text) {
        kind = "link";
    } else if (label && !text && !url) {
        kind = "group";
        size[1] = 300;
    } else {
        return std::unexpected(Error{"ValueError", std::string(bad_card)});
    }
    float place[2] = {0, 0};
    if (!doc.nodes.empty()) {
        place[0] = doc.nodes.front().x;
        place[1] = doc.nodes.front().y + doc.nodes.front().height;
        for (const board::Node& n : doc.nodes) {
            place[0] = std::min(place[0], n.x);
            place[1] = std::max(place[1], n.y + n.height);
        }
        place[1] += 40;
    }
    const char* measures[4] = {"x", "y", "width", "height"};
    float* targets[4] = {&place[0], &place[1], &size[0], &size[1]};
    for (int i = 0; i < 4; ++i) {
        auto v = args.opt_num(measures[i]);
        if (!v) return std::unexpected(v.error());
        if (*v) *targets[i] = static_cast<float>(**v);
    }
    board::Node card = board::Node::make(kind, {place[0], place[1]}, {size[0], size[1]});
    if (kind == "text") card.text = text;
    if (kind == "link") card.url = url;
    if (file_path) card.file = ostrel_core::paths::rel_str(*file_path);
    card.label = label;
    card.color = color;
    std::string id = card.id;
    doc.nodes.push_back(std::move(card));
    return id;
}

json board_json(const board::Value& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, board::Number>) {
                return std::visit([](auto n) { return json(n); }, v);
            } else if constexpr (std::is_same_v<T, board::Array>) {
                json out = json::array();
                for (const board::Value& item : v) out.push_back(board_json(item));
                return out;
            } else {
                json out = json::object();
                for (const board::Member& m : v) out[m.key] = board_json(m.value);
                return out;
            }
        },
        value.v);
}

}  // namespace ostrel_script::api::canvas
