#include "e2e/palette.hpp"

#include <gtest/gtest.h>

namespace e2e {

namespace {

bool palette_shows(PtyApp& app, std::string_view step, std::string_view text) {
    if (app.wait_text(text)) return true;
    ADD_FAILURE() << step << " \"" << text << "\" did not show\n" << app.screen().text() << app.err_text();
    return false;
}

}  // namespace

bool palette_command(PtyApp& app, std::string_view typed, std::string_view row, std::string_view then) {
    app.type(":");
    if (!palette_shows(app, "the palette", "Command palette")) return false;
    return palette_command_typed(app, typed, row, then);
}

bool palette_command_typed(PtyApp& app, std::string_view typed, std::string_view row, std::string_view then) {
    const auto shows = [&app](std::string_view step, std::string_view text) {
        return palette_shows(app, step, text);
    };
    app.type(typed);
    if (!shows("the command's row", row)) return false;
    // Where `row` is the query itself it shows before the rows do: Enter waits until the screen settles.
    app.settle();
    app.type("\r");
    return shows("after the command", then);
}

}  // namespace e2e
