/*
 * Sets up a builder with the vault, the canvas's path and the reader for other files, then lets
 * `Builder::canvas` draw the parsed board under the title and note. Text that does not parse ends
 * in one error row instead. The builder only borrows the vault, by pointer and through the
 * `resolves` lambda, so it must not outlive this call; the page is moved out at the end.
 */
#include "ostrel_tui/read/canvas_page.hpp"

#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

Page canvas_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
                 std::string_view text, std::size_t width, const theme::Theme& theme,
                 const OpenText& open_text) {
    namespace i18n = ostrel_core::i18n;
    const ostrel_core::vault::Vault& vault = core.vault;
    Builder b(width, theme.colours);
    b.resolves = [&vault](std::string_view note) { return vault.resolve(note).has_value(); };
    b.vault = &vault;
    b.file = path;
    b.open_text = open_text;

    const Piece title = piece(termkit::to_valid_utf8(path.stem()), look::bold());
    b.emit({&title, 1}, {}, {});
    const Piece note = piece(i18n::tr("Outline of a canvas — its layout is not shown."), look::dim());
    b.emit({&note, 1}, {}, {});
    if (!b.blank()) b.blank_row();

    // An empty result means the text could not be read as a canvas. A board that parses but has no
    // cards takes the first branch and gets its own row there.
    if (const std::optional<ostrel_core::canvas::Doc> doc = ostrel_core::canvas::canvas_doc(text)) {
        b.canvas(*doc);
    } else {
        const Piece p = piece(i18n::tr("This canvas could not be read. It is left as it is."),
                              look::error(theme.colours));
        b.emit({&p, 1}, {}, {});
    }
    return std::move(b).take();
}

}  // namespace ostrel_tui::read
