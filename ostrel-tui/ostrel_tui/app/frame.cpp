/*
 * Draws one frame of the app: a snapshot of it is turned into a model, and the views' draw lays
 * that out, calling back into this code for the reading page and the blocking questions. What was
 * really put on screen travels back through a Drawn record, from which the app learns which
 * question the user has seen. Those marks are cleared before drawing, so a question left out of
 * this frame leaves no mark behind.
 */
#include "ostrel_tui/app/frame.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/model_of.hpp"
#include "ostrel_tui/views/dialog.hpp"
#include "ostrel_tui/views/fit.hpp"
#include "ostrel_tui/views/frame.hpp"

namespace ostrel_tui::draw {

namespace {

namespace i18n = ostrel_core::i18n;
using termkit::Rect;
using termkit::Span;
using termkit::Style;

// A box with a title, its lines wrapped to its width, and a hint.
void question(termkit::Buffer& buf, Rect screen, std::string_view title,
              const std::vector<std::string>& lines, std::string_view hint) {
    const std::uint16_t width = std::min<std::uint16_t>(screen.width, 72);
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        // Six columns are kept off the text: a 72-wide box wraps at 66. At 6 or fewer the unsigned
        // subtraction would give 0 or wrap round to a huge number, hence the 1.
        for (std::string& row : wrap_words(line, width > 6 ? width - 6u : 1u)) rows.push_back(std::move(row));
    }
    // The clamp runs in size_t before the cast, so a long list is cut to the screen's height, not
    // truncated to 16 bits.
    const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(rows.size() + 2, screen.height));
    const Rect inner = dialog(buf, screen, width, height, title, hint, Style{});
    for (std::size_t i = 0; i < rows.size() && i < inner.height; ++i) {
        buf.put_span(inner.x, static_cast<std::uint16_t>(inner.y + i), Span(rows[i]), inner.width);
    }
}

// The quit question, or else the changed-on-disk question, each recorded as drawn.
void questions(app::App& app, Frame& frame, Rect screen, views::Drawn& drawn) {
    if (app.quit_kind) {
        std::vector<std::string> lines;
        for (const std::string& told : app.quit_told) lines.push_back(i18n::visible(told));
        for (const ostrel_core::paths::Path& file : app.quit_loss.files)
            lines.push_back(i18n::visible(file.bytes()));
        lines.push_back("q  " + std::string(i18n::tr("Try again: save all, and quit if that works")));
        lines.push_back("y  " + std::string(i18n::tr("Quit anyway: what could not be saved is lost")));
        question(frame.buf, screen, "Quit held back (something could not be saved)", lines, "");
        drawn.quit_stamp = app.quit_stamp;
        return;
    }
    const auto& held = app.core.vault.held;
    // An open overlay holds this question back, and of several held files the first is asked
    // about.
    if (!held.empty() && !app.overlay) {
        question(frame.buf, screen, "File changed on disk", {i18n::visible(held.front().bytes())}, "");
        // The raw bytes are recorded, not the visible form, since draw() makes a path of them
        // again.
        drawn.changed_on_disk = held.front().bytes();
    }
}

// The current tab's reading page from its view's top row.
void main_page(app::App& app, Frame& frame, Rect area) {
    const std::shared_ptr<const read::Page> page = app.page();
    if (!page || area.is_empty()) return;
    const auto& ws = app.core.workspace;
    std::size_t top = 0;
    if (ws.current < ws.tabs.size()) {
        if (auto v = app.views.find(ws.tabs[ws.current].id); v != app.views.end()) top = v->second.top;
    }
    // With top 95 of 100 rows, five are drawn; a top past the end draws none.
    for (std::size_t i = 0; i < area.height && top + i < page->rows.size(); ++i) {
        frame.buf.put_line(area.x, static_cast<std::uint16_t>(area.y + i), page->rows[top + i], area.width);
    }
}

}  // namespace

void draw(app::App& app, termkit::Buffer& buf) {
    app.quit_drawn.reset();
    app.conflict_drawn.reset();
    const views::Model model = app::model_of(app);
    Frame frame{buf, buf.area(), std::nullopt};
    Painters painters;
    painters.main = [&](Frame& f, Rect area) { main_page(app, f, area); };
    painters.questions = [&](Frame& f, Rect screen, views::Drawn& drawn) {
        questions(app, f, screen, drawn);
    };
    const views::Drawn drawn = draw(frame, model, painters);
    app.quit_drawn = drawn.quit_stamp;
    // Without help on screen the last known scroll limit stays.
    if (drawn.help) app.help_max = drawn.help_max_scroll;
    if (drawn.changed_on_disk) app.conflict_drawn = ostrel_core::paths::Path(*drawn.changed_on_disk);
}

}  // namespace ostrel_tui::draw
