// What the end-to-end tests of keys on the held keys' clock share (acts, boxes, typed for): a vault with one
// note, a.md, that another program may rewrite, the program started on the held clock, keys typed as a run
// of their own, and waits that only look at the screen.
//
// On the held keys' clock (QUONDEL_FAULTS=keyclock) keys sent in one write are one run typed at one moment,
// and `e2e::later` moves the clock on by a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace held_keys {

// Looks at the screen for `ms`, typing nothing.
void still(e2e::PtyApp& app, std::chrono::milliseconds ms);

// `keys` typed as a run of their own, a second after what was typed before.
std::string held(std::string_view keys);

// Whether the program came up on the terminal's whole screen.
bool running(e2e::PtyApp& app);

// A vault named "vault" with one note, a.md ("# A", "hello"), in a temporary folder tagged `tag`.
struct Note : e2e::TempVault {
    explicit Note(std::string_view tag, std::uint16_t cols = 80, std::uint16_t rows = 24);
    // The program on the held keys' clock, with the test faults `faults` too ("writes", "edit,writes").
    e2e::Launch held_launch(std::string_view faults = "") const;
    // a.md replaced whole by another program, which renames a new file over it.
    void replace(std::string_view bytes) const;

    std::uint16_t cols;
    std::uint16_t rows;
};

}  // namespace held_keys
