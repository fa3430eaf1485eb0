#include "ostrel_tui/app/frame.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/views/dialog.hpp"
#include "ostrel_tui/views/fit.hpp"

namespace ostrel_tui::draw {

namespace {

namespace i18n = ostrel_core::i18n;
using termkit::Modifier;
using termkit::Rect;
using termkit::Span;
using termkit::Style;

void tab_row(const app::App& app, termkit::Buffer& buf, Rect screen) {
    const auto& ws = app.core.workspace;
    std::uint16_t x = screen.x;
    for (std::size_t i = 0; i < ws.tabs.size() && x < screen.right(); ++i) {
        const std::string title =
            " " + i18n::visible(ostrel_core::workspace::tab_title(ws.tabs[i].tab)) + " ";
        const Style style = i == ws.current ? Style{}.added(Modifier::Reversed) : Style{};
        const auto room = static_cast<std::size_t>(screen.right() - x);
        const termkit::Position end = buf.put_span(x, screen.y, Span(cut(title, room), style));
        x = static_cast<std::uint16_t>(std::min<int>(end.x + 1, screen.right()));
    }
}

void message_row(const app::App& app, termkit::Buffer& buf, Rect screen) {
    if (!app.msg) return;
    const Style style = app.msg->lasting ? Style{}.added(Modifier::Bold) : Style{};
    buf.put_span(screen.x, static_cast<std::uint16_t>(screen.bottom() - 1),
                 Span(cut(app.msg->text, screen.width), style));
}

// A box with a title, its lines wrapped to its width, and a hint.
void question(termkit::Buffer& buf, Rect screen, std::string_view title,
              const std::vector<std::string>& lines, std::string_view hint) {
    const std::uint16_t width = std::min<std::uint16_t>(screen.width, 72);
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        for (std::string& row : wrap_words(line, width > 6 ? width - 6u : 1u)) rows.push_back(std::move(row));
    }
    const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(rows.size() + 2, screen.height));
    const Rect inner = dialog(buf, screen, width, height, title, hint, Style{});
    for (std::size_t i = 0; i < rows.size() && i < inner.height; ++i) {
        buf.put_span(inner.x, static_cast<std::uint16_t>(inner.y + i), Span(rows[i]), inner.width);
    }
}

}  // namespace

void draw(app::App& app, termkit::Buffer& buf) {
    app.quit_drawn.reset();
    app.conflict_drawn.reset();
    buf.reset();
    const Rect screen = buf.area();
    if (screen.width < min_width || screen.height < min_height) return;
    tab_row(app, buf, screen);
    message_row(app, buf, screen);

    if (app.quit_kind) {
        std::vector<std::string> lines;
        for (const std::string& told : app.quit_told) lines.push_back(i18n::visible(told));
        for (const ostrel_core::paths::Path& file : app.quit_loss.files)
            lines.push_back(i18n::visible(file.bytes()));
        lines.push_back("q  " + std::string(i18n::tr("Try again: save all, and quit if that works")));
        lines.push_back("y  " + std::string(i18n::tr("Quit anyway: what could not be saved is lost")));
        question(buf, screen, "Quit held back (something could not be saved)", lines, "");
        app.quit_drawn = app.quit_stamp;
        return;
    }
    const auto& held = app.core.vault.held;
    if (!held.empty() && !app.overlay) {
        question(buf, screen, "File changed on disk", {i18n::visible(held.front().bytes())}, "");
        app.conflict_drawn = held.front();
    }
}

}  // namespace ostrel_tui::draw
