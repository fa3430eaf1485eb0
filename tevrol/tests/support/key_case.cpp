/*
 * Plays a case's keys on a fresh editor, whose view is set before the first key, then compares the
 * mode and the marked text, cursor included.
 */
#include "support/key_case.hpp"

#include <gtest/gtest.h>

namespace tevrol::testing {

void check(const KeyCase& c) {
    check(c, 0, 0);
}

void check(const KeyCase& c, std::uint16_t width, std::uint16_t height, std::size_t top, std::size_t sub) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\" keys \"" + c.keys + "\"");
    Editor e(c.text);
    e.state.view.area = {0, 0, width, height};
    e.state.view.top_row = top;
    e.state.view.top_subrow = sub;
    e.type(c.keys);
    EXPECT_EQ(e.text(), c.want);
    EXPECT_EQ(state::mode::name(e.state.mode), state::mode::name(c.mode));
}

}  // namespace tevrol::testing
