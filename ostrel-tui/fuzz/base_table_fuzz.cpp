// Fuzz entry point for base tables as text: the first bytes choose a width, a first column and how many
// columns the table has; the rest, split at 0x1F, are the headings, the group labels, the cells and the
// summaries, any bytes. Laid out from a column and with every column fitted, the lines must hold no
// control character, the base tab's lines must stay within the width, and every cut must fit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/base/cut.hpp"
#include "ostrel_tui/base/frame.hpp"
#include "ostrel_tui/read/page.hpp"

namespace base_table_fuzz {

namespace table = ostrel_core::bases::table;

void check(bool ok) {
    if (!ok) std::abort();
}

void clean(const termkit::Line& line) {
    for (const unsigned char c : ostrel_tui::read::row_text(line)) check(c >= 0x20 && c != 0x7f);
}

}  // namespace base_table_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace base_table_fuzz;
    using namespace ostrel_tui::base;
    if (size < 3) return 0;
    const std::size_t w = data[0] % 100;
    const std::size_t first = data[1] % 8;
    const std::size_t columns = data[2] % 6;
    std::vector<std::string> texts;
    std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    for (;;) {
        const std::size_t at = rest.find('\x1f');
        texts.emplace_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    std::size_t next = 0;
    const auto take = [&] { return texts[next++ % texts.size()]; };

    const std::string cut_text = take();
    check(width(cut(shown(cut_text), w)) <= w);

    Made m;
    m.table.views = {take(), take()};
    m.table.view = texts.size() % 2;
    m.table.view_type = texts.size() % 3 == 0 ? "kanban" : "table";
    m.table.errors = {take()};
    for (std::size_t c = 0; c < columns; ++c) m.table.heads.push_back(take());
    for (std::size_t g = 0; g < 1 + texts.size() % 3; ++g) {
        table::Part part;
        if (g > 0 || texts.size() % 2 == 0) part.title = take();
        for (std::size_t r = 0; r < texts.size() % 4; ++r) {
            table::Row row;
            for (std::size_t c = 0; c < columns; ++c) {
                const std::string t = take();
                const std::size_t kind = t.size() % 4;
                if (kind == 0) row.cells.push_back({t, std::nullopt, {table::Look::Plain{}}});
                if (kind == 1) row.cells.push_back({t, std::nullopt, {table::Look::Link{}}});
                if (kind == 2) row.cells.push_back({t, std::nullopt, {table::Look::Check{t.empty()}}});
                if (kind == 3) row.cells.push_back({t, std::nullopt, {table::Look::List{{t, take()}}}});
            }
            part.rows.push_back(std::move(row));
            ++m.table.total;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            part.summaries.push_back(c % 2 == 0 ? std::optional<std::string>(take()) : std::nullopt);
        }
        m.table.parts.push_back(std::move(part));
    }
    m.layout = layout(m.table);

    const Frame tab = frame(m, true, w, first, false);
    for (const termkit::Line& line : tab.head) {
        clean(line);
        check(width(ostrel_tui::read::row_text(line)) <= tab.width);
    }
    for (const termkit::Line& line : tab.lines(m, false, 0, m.layout.lines.size(), true, 0)) {
        clean(line);
        // "No results" is the one line that is not cut.
        if (m.table.total > 0) check(width(ostrel_tui::read::row_text(line)) <= tab.width);
    }
    const Embedded e = embedded(m, true, w);
    for (const termkit::Line& line : e.lines) clean(line);
    for (const auto& [line, path] : e.rows) check(line < e.lines.size());
    return 0;
}
