// Fuzz entry point for canvas boards over arbitrary bytes: every board read must write out, read back to
// the same board, write out again byte for byte, match its value tree, and give an outline.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/canvas/json_read.hpp"
#include "ostrel_core/canvas/outline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace canvas = ostrel_core::canvas;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<canvas::Doc> board = canvas::canvas_doc(text);
    if (!board) return 0;
    const std::string once = board->serialize();
    std::optional<canvas::Doc> again = canvas::Doc::parse(once);
    if (!again || !(*again == *board)) std::abort();
    if (again->serialize() != once) std::abort();
    std::optional<canvas::Value> tree = canvas::read_json(once);
    if (!tree || !(*tree == canvas::doc_value(*board))) std::abort();
    canvas::Outline shown = canvas::outline(*board);
    if (shown.arrows.size() != board->edges.size() || shown.entries.size() != board->nodes.size())
        std::abort();
    return 0;
}
