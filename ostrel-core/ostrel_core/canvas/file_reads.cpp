/*
 * Decides by the kind of path whether a text can be loaded, asking the board or base parser
 * through a replaceable pair of functions. The parsed result is thrown away; only success counts.
 */
#include "ostrel_core/canvas/file_reads.hpp"

#include <cstddef>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::canvas {

namespace {

Readers current{board_parses, base_reads};

bool blank(std::string_view text) {
    return text::is_blank(text);
}

}  // namespace

bool board_parses(std::string_view text) {
    return Doc::parse(text).has_value();
}

bool base_reads(std::string_view text) {
    return !bases::Base::parse(text).error;
}

bool file_reads(const paths::Path& path, std::string_view text) {
    if (paths::is_script(path)) return true;
    // Blank text is accepted before the reader is asked, matching `canvas_doc`, which reads it as
    // an empty board.
    if (paths::is_canvas(path)) return blank(text) || readers().board(text);
    return readers().base(text);
}

const Readers& readers() {
    return current;
}

// The readers in use are saved before being replaced, so nested objects must end in reverse order.
UseReaders::UseReaders(Readers readers) : previous_(current) {
    current = readers;
}

UseReaders::~UseReaders() {
    current = previous_;
}

}  // namespace ostrel_core::canvas
