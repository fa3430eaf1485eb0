// Fuzz entry point for the link and tag scanners: any bytes must give links that lie inside the text, and
// every derived reading of them must be total.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/table.hpp"
#include "ostrel_core/md/tags.hpp"
#include "ostrel_core/md/targets.hpp"
#include "ostrel_core/md/wiki.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel_core::md;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const Link& link : links(text)) {
        std::string_view t = link.text.view();
        // The start is compared first so that the subtraction cannot wrap: in a 10-byte text, a
        // link at 8 may hold at most 2 bytes.
        if (link.start > text.size() || t.size() > text.size() - link.start) __builtin_trap();
        // A borrowed text must point into the input at the link's start; an owned one has its own
        // storage, so its address is not compared.
        if (!link.text.is_owned() && t.data() != text.data() + link.start) __builtin_trap();
        if (link.markdown && link.embed) __builtin_trap();
        (void)wiki_parts(t);
        (void)url_path(t);
    }
    for (std::string_view tag : tags_in(text)) {
        // Size goes first, since front() on an empty view is undefined; a lone '#' fails too.
        if (tag.size() < 2 || tag.front() != '#' || tag.data() < text.data() ||
            tag.data() + tag.size() > text.data() + text.size()) {
            __builtin_trap();
        }
    }
    for (const InlineLink& l : inline_links(text)) {
        if (l.begin > l.end || l.end > text.size()) __builtin_trap();
    }
    for (const Cell& cell : row_cells(text)) {
        if (cell.start > text.size()) __builtin_trap();
        // Escapes are offsets into the cell's own text, not the row.
        for (std::size_t e : cell.escapes) {
            if (e >= cell.text.size() || cell.text[e] != '|') __builtin_trap();
        }
    }
    return 0;
}
