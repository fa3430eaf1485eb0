#include "ostrel_tui/theme/theme.hpp"

#include <array>
#include <cstdlib>
#include <string>

namespace ostrel_tui::theme {

Theme Theme::from_env() {
    const char* value = std::getenv("NO_COLOR");
    return Theme{value == nullptr || *value == '\0'};
}

termkit::Style Theme::callout(std::string_view name) const {
    termkit::Style style = termkit::Style{}.added(termkit::Modifier::Bold);
    if (!colours) return style;
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    struct Group {
        std::array<std::string_view, 6> names;
        termkit::Color colour;
    };
    static const Group groups[] = {
        {{"cite", "quote"}, termkit::Color::reset()},
        {{"bug", "fail", "error", "danger", "failure", "missing"}, termkit::Color::red},
        {{"tip", "hint", "done", "check", "success", "important"}, termkit::Color::green},
        {{"faq", "help", "warning", "caution", "question", "attention"}, termkit::Color::yellow},
        {{"example"}, termkit::Color::magenta},
    };
    for (const Group& g : groups) {
        for (std::string_view n : g.names) {
            if (!n.empty() && n == lower) return style.with_fg(g.colour);
        }
    }
    return style.with_fg(termkit::Color::blue);
}

}  // namespace ostrel_tui::theme
