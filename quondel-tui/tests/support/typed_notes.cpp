/*
 * Types the quick switcher's and the editor's keys, settling between steps so that each meets the
 * screen it is for.
 */
#include "support/typed_notes.hpp"

#include <gtest/gtest.h>

namespace typed_notes {

void open(e2e::PtyApp& app, const std::string& name) {
    app.type("\x0f");
    app.settle();
    app.type(name);
    app.settle();
    app.type("\r");
    ASSERT_TRUE(app.wait_for([&](const e2e::Screen& s) { return s.row(1).find(name) != std::string::npos; }))
        << app.screen().text();
    app.settle();
}

void edit(e2e::PtyApp& app, const std::string& name) {
    // A fatal failure returns only from open(); unchecked, the editing keys would go to another
    // page.
    ASSERT_NO_FATAL_FAILURE(open(app, name));
    app.type("e");
    app.settle();
    app.type("ggA");
}

}  // namespace typed_notes
