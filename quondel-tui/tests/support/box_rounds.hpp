// The rounds of the typing stress test's box driver (typing_stress_boxes_test.cpp): each brings one box of
// the program's table up the way a user meets it, types at a random moment after it (0–3 s) as if it were
// not there (a palette command's name, a quick switcher query, vim commands or words full of r, o, a, c, n,
// P and y, ended with Enter where the box takes only its own keys), then closes it the way a user does
// once they saw it. A round whose box does not come fails: it never passes by doing nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace box_rounds {

using Clock = std::chrono::steady_clock;

// The note's editor mode, as the status line names it ("NORMAL", "INSERT"); empty when none shows.
std::string mode(const e2e::Screen& s);
bool shows_any(const e2e::Screen& s, std::initializer_list<std::string_view> texts);
std::size_t times(const std::string& text, const std::string& part);

// The vault the driver works in: its notes and scripts, and what the rounds check is unchanged.
struct Files {
    static constexpr std::string_view b = "# b\n";
    static constexpr std::string_view props = "---\ntags: carry\n---\n# Props\n";
    // A script's consent: moving b.md to the trash changes the vault.
    static constexpr std::string_view wants = "import vault\nvault.trash('b.md')\nprint('trashed')\n";
    // A script's questions, an ask or a pick.
    static constexpr std::string_view asks =
        "import vault\nname = vault.ask('Carry on?', default='yarrow')\nprint('Answered ' + name)\n";
    static constexpr std::string_view picks =
        "import vault\nname = vault.pick('Which one?', ['carry', 'oral'])\nprint('Answered ' + name)\n";
    // The notes and scripts, and the other agent program's settings, whose provider is the model server
    // at `port`.
    static void write(const e2e::TempVault& v, unsigned port);
    // A vault in the list beside the one typed in (a picker's row removes it), and a git sign-in no remote
    // uses (a settings row forgets it), added to settings.json.
    static constexpr std::string_view other_vault = "other-vault";
    static constexpr std::string_view signed_in_at = "signin.example.org";
    static void known(const e2e::TempVault& v);
};

// Where the user types: over a box that takes only its own keys (words end with Enter), or on a page a
// script's run or the agent asks on, whose reading keys act as they would without the question. There the
// run holds the answer's y, never first (a y typed alone opens the answers): moving keys, or words whose
// other letters do nothing on the page (most words would run its commands), ended with Enter.
enum class Typing : std::uint8_t { Keys, Page };

struct BoxTypist {
    BoxTypist(const e2e::TempVault& vault, unsigned seed) : v(vault), rng(seed), start(Clock::now()) {}

    void still(std::chrono::milliseconds ms);
    void log_line(const std::string& line);
    std::string words(int n);

    // What the user types as if nothing had come up, after a random 0–3 s: a palette command, a switcher
    // query, vim commands or words (`Typing::Keys`), or moving keys or words with y (`Typing::Page`).
    void types_as_if_nothing_came(Typing how = Typing::Keys);
    // Closes the user's pickers and the answers a y opened, an Esc at a time once the screen showed the
    // last one's work.
    void close_pickers();
    // Whether `shown` came within `limit`; a failure naming the round and the screen if not.
    bool came(std::string_view name, std::string_view shown,
              std::chrono::milliseconds limit = std::chrono::seconds(10));
    // `close` typed alone, once the box was seen a moment, until `shown` is gone.
    void close_with(std::string_view shown, std::string_view close);
    // Leaves what is open for the reading view of the note in front.
    void to_reading();
    // The palette's command `typed`, its row `row` taken, until `then` shows.
    bool command(std::string_view typed, std::string_view row, std::string_view then);
    // The settings picker on the row found by typing `typed`, taken with Enter, its prompt set to `text`.
    bool set_field(std::string_view typed, std::string_view row, std::string_view text);
    void close_settings();
    // Back in the note's editor, typing.md, in normal mode.
    void back_to_note();

    void git_round();
    void question_round(std::size_t round);
    void name_round();
    void at_b();
    void own_box_round(std::string_view name, std::string_view open, std::string_view shown,
                       std::string_view close);
    void line_round(std::string_view name, std::string_view open, std::string_view shown);
    void quit_round();
    void remove_prop_round();
    void restore_round();
    void plain_http_round(unsigned port);
    void told_round();
    void script_consent_round();
    void script_ask_round();
    void agent_round();
    // An act of the list of acts under a script's question (question.py): `key` (s stops, r runs again, x
    // closes the page) typed inside a run of the page's moving keys; nothing is stopped, run again or
    // closed, and then s typed alone stops it.
    void page_act_round(std::string_view key);
    // An act of the list of acts on a picker's row or a prompt's Done, typed on from the palette's Enter
    // that opened its picker, in one run of keys: `keys` after the palette opened (the picker's command,
    // Enter, the row's name, Enter, and the secret and Enter for a prompt). Nothing is removed, forgotten or
    // sent: the settings still hold `kept` and not `never`, and the line says why.
    void row_act_round(std::string_view keys, std::string_view told, std::string_view kept,
                       std::string_view never = {});
    // What settings.json holds now.
    std::string settings() const;

    const e2e::TempVault& v;
    std::unique_ptr<e2e::PtyApp> app;
    std::mt19937 rng;
    Clock::time_point start;
    std::string log;
    std::string base = "# Typing\n\n";
    std::string typed;
    // Messages the driver sent the agent on purpose: each is one request, and nothing else may reach it.
    std::size_t sent = 0;
};

}  // namespace box_rounds
