#include "ostrel_tui/draw/tabs.hpp"

#include <algorithm>
#include <cctype>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/targets.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "tevrol/fatal.hpp"

namespace ostrel_tui::draw {

using termkit::Modifier;
using termkit::Span;
using termkit::Style;
using views::TabKind;

std::string tab_text(const views::Model& model, std::size_t index) {
    if (index >= model.tabs.size()) tevrol::fatal("tab_text: no tab at that index");
    const views::Tab& tab = model.tabs[index];
    std::string out = " " + ostrel_core::i18n::visible(tab.title);
    if (views::shows_file(tab.kind) && model.is_unsaved(tab.path)) {
        out += " ●";
    } else if (tab.kind == TabKind::Output && model.is_running(tab.path)) {
        out += " …";
    }
    out += ' ';
    return out;
}

std::vector<TabCol> tab_cols(const views::Model& model) {
    std::vector<TabCol> cols;
    cols.reserve(model.tabs.size());
    std::size_t x = 0;
    for (std::size_t i = 0; i < model.tabs.size(); ++i) {
        const std::size_t start = x + (i > 0 ? 1 : 0);
        x = start + columns(tab_text(model, i));
        cols.push_back({start, x});
    }
    return cols;
}

std::size_t tab_offset(const views::Model& model, std::span<const TabCol> cols, std::uint16_t bar_width) {
    if (model.current >= cols.size()) return 0;
    const std::size_t end = cols[model.current].end;
    return end > bar_width ? end - bar_width : 0;
}

std::optional<std::size_t> tab_at(const views::Model& model, termkit::Rect bar, std::uint16_t column) {
    if (column < bar.x || column >= bar.right()) return std::nullopt;
    const std::vector<TabCol> cols = tab_cols(model);
    const std::size_t c = std::size_t{column} - bar.x + tab_offset(model, cols, bar.width);
    const auto hit = std::ranges::upper_bound(cols, c, {}, &TabCol::end);
    if (hit == cols.end() || hit->start > c) return std::nullopt;
    return static_cast<std::size_t>(hit - cols.begin());
}

std::string_view kind_of(const views::Tab& tab) {
    switch (tab.kind) {
        case TabKind::New:
            return "New tab";
        case TabKind::Note:
            return "Note";
        case TabKind::Canvas:
            return "Canvas";
        case TabKind::Base:
            return "Base";
        case TabKind::File: {
            if (ostrel_core::md::is_image(tab.path)) return "Image";
            std::string lower = tab.path;
            std::ranges::transform(lower, lower.begin(),
                                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower.ends_with(".pdf")) return "PDF";
            if (ostrel_core::md::is_media(tab.path)) return "Audio";
            return "Attachment";
        }
        case TabKind::Script:
            return "Script";
        case TabKind::Output:
            return "Output of a script";
        case TabKind::Changes:
            return "Changes of a file";
        case TabKind::Agent:
            return "Agent";
        case TabKind::Graph:
            return "Graph view";
        case TabKind::Web:
            return "Web page";
    }
    return "New tab";
}

termkit::Line views_line(std::span<const ViewItem> items, bool focused, std::uint16_t width) {
    const Style dim = Style{}.added(Modifier::Dim);
    Style active = Style{}.added(Modifier::Bold);
    if (focused) active = active.added(Modifier::Reversed);

    std::size_t needed = 0;
    for (const ViewItem& item : items) needed += columns(ostrel_core::i18n::tr(item.label)) + 3;

    termkit::Line line;
    if (needed <= width) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) line.spans.emplace_back("·", dim);
            line.spans.emplace_back(" " + std::string(ostrel_core::i18n::tr(items[i].label)) + " ",
                                    items[i].active ? active : dim);
        }
        return line;
    }
    const std::size_t others = items.empty() ? 0 : 2 * (items.size() - 1) + 4;
    const std::size_t room = width > others ? width - others : 0;
    for (const ViewItem& item : items) {
        if (item.active) {
            line.spans.emplace_back(
                " " + std::string(item.symbol) + " " + cut(ostrel_core::i18n::tr(item.label), room) + " ",
                active);
        } else {
            line.spans.emplace_back(" " + std::string(item.symbol), dim);
        }
    }
    return line;
}

}  // namespace ostrel_tui::draw
