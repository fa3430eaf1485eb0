// Fuzz entry point for fitting texts: the first two bytes choose a width and a number of rows, the rest is
// the text, any bytes. A cut, every wrapped line and the fitted rows must stay within what was asked,
// and a cut must be a start of the text, whole clusters, with at most "…" after it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ostrel_tui/draw/fit.hpp"
#include "termkit/unicode.hpp"

namespace fit_fuzz {

void check(bool ok) {
    if (!ok) std::abort();
}

// Whether `at` is where a grapheme cluster of the text starts (or its end).
bool on_boundary(std::string_view text, std::size_t at) {
    std::size_t pos = 0;
    while (pos < at) pos = termkit::cluster_end(text, pos);
    return pos == at;
}

}  // namespace fit_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fit_fuzz;
    using namespace ostrel_tui::draw;
    if (size < 2) return 0;
    const std::size_t width = data[0] % 64;
    const std::size_t rows = data[1] % 16;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::string c = cut(text, width);
    check(columns(c) <= width);
    if (c.size() != text.size() || c != text) {
        check(width == 0 ? c.empty() : c.ends_with("…"));
        if (!c.empty()) c.resize(c.size() - std::string_view("…").size());
        check(text.starts_with(c));
        check(on_boundary(text, c.size()));
    }

    for (const std::string& line : wrap_words(text, width)) check(columns(line) <= width);

    std::size_t used = 0;
    for (const std::string& line : text_of(text, width, rows)) {
        const std::size_t w = columns(line);
        check(w == 0 || width > 0);
        used += w == 0 ? 1 : (w + width - 1) / width;
    }
    check(used <= rows);
    return 0;
}
