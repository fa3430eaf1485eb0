// The status line: what mode the current tab is in, whether its file is saved, the scripts that run, the
// message area and, at the right edge, the current note's counts and the vault's name.
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/names.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "ostrel_tui/look/look.hpp"

namespace ostrel_tui::draw {

namespace {

using ostrel_core::i18n::fill;
using ostrel_core::i18n::tr;
using ostrel_core::i18n::visible;
using termkit::Modifier;
using termkit::Span;
using termkit::Style;

// The smallest room the message area keeps before the counts give way.
constexpr std::size_t message_room = 24;

std::string_view mode_word(const views::Model& model) {
    if (!model.editor) return "READ";
    switch (model.editor->mode) {
        case views::EditorMode::Normal:
            return "NORMAL";
        case views::EditorMode::Insert:
            return "INSERT";
        case views::EditorMode::Visual:
            return "VISUAL";
        case views::EditorMode::Search:
            return "SEARCH";
    }
    return "READ";
}

std::string_view file_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The message area's text and look, before it is fitted.
Span message(const views::Model& model) {
    const bool colours = model.colours;
    // What waits on screen says how to turn to it, ahead of any message; a failure is told after it, so
    // that nothing refused while the box waits goes untold.
    if (model.aside) {
        // In the editor Esc turns to the box only from normal mode: out of the others it is vim's own key.
        const bool normal = !model.editor || model.editor->mode == views::EditorMode::Normal;
        std::string text(normal ? tr("Keys go on into your text; Esc or a click turns to the box.")
                                : tr("Keys go on into your text; Esc twice turns to the box."));
        if (model.msg.alert && !model.msg.text.empty()) text += "  " + visible(model.msg.text);
        return {std::move(text), look::error(colours)};
    }
    if (!model.msg.text.empty()) {
        return {visible(model.msg.text), model.msg.alert ? look::error(colours) : look::bold()};
    }
    if (!model.watch_problem.empty()) return {visible(model.watch_problem), look::error(colours)};
    switch (model.prefix) {
        case views::Prefix::CtrlW:
            return {std::string(tr("Ctrl-w: h left, l right, w next, W previous, p last panel, c close tab")),
                    look::bold()};
        case views::Prefix::G:
            return {std::string(tr("g: g first, t next tab, T previous tab")), look::bold()};
        case views::Prefix::Z:
            return {std::string(tr(
                        "z: a fold, M fold all, R unfold all, z t b: the link to the middle, top, bottom")),
                    look::bold()};
        case views::Prefix::None:
            break;
    }
    return {std::string(tr(model.editor ? "F1 keys, Esc reading view" : "? keys")), look::dim()};
}

}  // namespace

termkit::Line status_line(const views::Model& model, std::uint16_t width) {
    termkit::Line line;
    line.spans.emplace_back(" " + std::string(tr(mode_word(model))) + " ",
                            Style{}.added(Modifier::Bold | Modifier::Reversed));
    if (model.editor) {
        const std::string& path = model.editor->path;
        if (std::ranges::find(model.held, path) != model.held.end()) {
            line.spans.emplace_back(" " + std::string(tr("● held")) + " ", look::error(model.colours));
        } else if (model.is_unsaved(path)) {
            line.spans.emplace_back(" " + std::string(tr("● unsaved")) + " ", look::bold());
        } else {
            line.spans.emplace_back(" " + std::string(tr("saved")) + " ", look::dim());
        }
    }
    const views::Tab* tab = model.current_tab();
    std::vector<const views::Run*> runs;
    for (const views::Run& run : model.running) {
        if (tab != nullptr && tab->kind == views::TabKind::Output && tab->path == run.path) continue;
        runs.push_back(&run);
    }
    if (!runs.empty()) {
        const views::Run& run = *runs.front();
        std::string text = " ▶ " + fill(tr(run.waits ? "Script waits for you: {}" : "Script running: {}"),
                                        {visible(file_name(run.path))});
        if (runs.size() > 1) text += " +" + std::to_string(runs.size() - 1);
        line.spans.emplace_back(text + " ", look::bold());
    }
    const std::size_t lead = line.width();

    const Span msg = message(model);
    std::string info;
    if (model.counts) {
        const views::Counts& c = *model.counts;
        using ostrel_core::i18n::counted;
        using ostrel_core::paths::thousands;
        const std::string backlinks =
            c.backlinks ? counted(*c.backlinks, "{} backlink", "{} backlinks") + "  " : "";
        const std::string counts =
            backlinks + counted(c.words, thousands(c.words), "{} word", "{} words") + "  " +
            counted(c.characters, thousands(c.characters), "{} character", "{} characters") + "  ";
        std::size_t threshold = message_room;
        if (model.aside || (!model.msg.text.empty() && model.msg.alert))
            threshold = std::max(threshold, columns(msg.text) + 3);
        const std::size_t used = lead + columns(counts);
        if (width >= used && width - used >= threshold) info = counts;
    }
    if (model.vault_open) info += visible(model.vault_name) + " ";

    const std::size_t info_w = columns(info);
    const std::size_t taken = lead + 1 + info_w;
    line.spans.emplace_back(" ");
    line.spans.emplace_back(cut(" " + msg.text + " ", width > taken ? width - taken : 0), msg.style);
    const std::size_t so_far = line.width();
    if (so_far + info_w < width) line.spans.emplace_back(std::string(width - so_far - info_w, ' '));
    if (!info.empty()) line.spans.emplace_back(info, look::dim());
    return line;
}

}  // namespace ostrel_tui::draw
