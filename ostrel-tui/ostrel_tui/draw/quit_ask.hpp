// The quit question: asked when a quit is held back because not all could be kept. It names what went
// wrong and exactly what quitting now would lose, fitted into a box or, on a small screen, the whole
// screen; the frame records its stamp only when the user could see at least one line of the losses, and
// the shell takes "quit anyway" only after that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::draw {

// The sentence of losses: the long one for a roomy question, the short one when that does not fit.
enum class LossForm : std::uint8_t { Long, Short };
std::string quit_loss(const views::Losses& losses, LossForm form);

// One row of the question.
struct QuitRow {
    enum class Kind : std::uint8_t { Title, Text, Dim, Keys };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::pair<std::string, std::string>> keys;  // Keys: (key, label) pairs
    std::size_t gap = 0;                                    // Keys: blanks between two pairs
    friend bool operator==(const QuitRow&, const QuitRow&) = default;
};

// The first `n` lines; when lines were dropped and n > 0 the last one kept ends in "…", cut to `width`.
std::vector<std::string> quit_rows(std::vector<std::string> lines, std::size_t n, std::size_t width);

// The keys with their labels cut to fit beside their key in `width` columns.
std::vector<std::pair<std::string, std::string>> quit_keys(
    const std::vector<std::pair<std::string, std::string>>& keys, std::size_t width);

// The question laid out for a screen: boxed or the whole screen, the room for rows, the text width, the
// rows, and whether a loss line is among rows that all fit (the question then counts as seen).
struct QuitLayout {
    bool boxed = false;
    std::size_t room = 0;
    std::size_t width = 0;
    std::vector<QuitRow> rows;
    bool seen = false;
};
QuitLayout quit_layout(const views::Model& model, std::uint16_t width, std::uint16_t height);

// Draws the question over the screen; true when it counts as seen.
bool quit_ask(Frame& frame, const views::Model& model, termkit::Rect screen);

}  // namespace ostrel_tui::draw
