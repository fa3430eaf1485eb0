// The calls on a vault's `.canvas` boards: canvas, create_canvas, canvas_add and canvas_connect. A board is
// read from the UI's open text or the file, changed, and written back only while the file still holds the
// text it was read from; what the board model does not know of a board stays in it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_script/api/writing.hpp"

namespace ostrel_script::api::canvas {

// The outcome of a canvas call; none when the name is none of them.
std::optional<Result<nlohmann::json>> serve(Lent& lent, run::Call& call);

// A board and the text it was read from.
struct Loaded {
    ostrel_core::canvas::Doc board;
    std::string text;
};

// The board at the path: another file of the vault with the extension "canvas" (any case) whose text is a
// board; otherwise its error.
Result<Loaded> load(Lent& lent, const Path& path);
// Writes the board (two blanks of indentation, no final line end) in place of the text it was read from.
Checked save(Lent& lent, const Path& path, const Loaded& loaded);
// Adds the card the arguments of canvas_add describe to the board; gives its id.
Result<std::string> add(const Vault& vault, ostrel_core::canvas::Doc& board, const Args& args);
// The board as the script sees it.
nlohmann::json board_json(const ostrel_core::canvas::Value& value);

}  // namespace ostrel_script::api::canvas
