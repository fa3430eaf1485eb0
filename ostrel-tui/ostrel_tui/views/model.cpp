/*
 * Answers the views' questions about the model, such as whether a box holds the keys or a folder
 * has changes, without altering it.
 */
#include "ostrel_tui/views/model.hpp"

#include <algorithm>
#include <variant>

namespace ostrel_tui::views {

bool shows_file(TabKind kind) {
    switch (kind) {
        case TabKind::Note:
        case TabKind::Canvas:
        case TabKind::Base:
        case TabKind::File:
        case TabKind::Script:
            return true;
        default:
            return false;
    }
}

bool Model::is_running(std::string_view path) const {
    return std::ranges::any_of(running, [&](const Run& r) { return r.path == path; });
}

namespace {

// The quit question, and the changed-on-disk question unless it stands aside, take the keys over all else.
bool asked_over(const Model& m) {
    return m.quit != QuitState::None || (m.changed_on_disk && !m.aside);
}

}  // namespace

// Differs from `boxed` when a question is pending: this is then false and `boxed` true, even with
// an overlay up.
bool Model::overlay_keys() const {
    return !std::holds_alternative<std::monostate>(overlay) && !overlay_aside() && !asked_over(*this);
}

bool Model::boxed() const {
    return asked_over(*this) || (!std::holds_alternative<std::monostate>(overlay) && !overlay_aside());
}

std::optional<std::uint8_t> Changes::kind(std::string_view path) const {
    const auto it = kinds.find(path);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
}

bool Changes::within(std::string_view folder) const {
    std::string prefix(folder);
    if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
    // Keys with the prefix sort together, so the first key not below it decides: `notes` becomes
    // `notes/`, which `notes-old/a.md` does not match. An empty folder gives an empty prefix,
    // which matches as soon as `kinds` has an entry.
    const auto it = kinds.lower_bound(prefix);
    return it != kinds.end() && it->first.starts_with(prefix);
}

termkit::Style tinted(termkit::Style style, bool colours) {
    if (!colours) {
        style.fg.reset();
        style.bg.reset();
        style.underline_color.reset();
    }
    return style;
}

}  // namespace ostrel_tui::views
