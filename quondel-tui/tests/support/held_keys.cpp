/*
 * Builds launches that always carry the keyclock fault, and changes the note's file under the
 * running program.
 */
#include "support/held_keys.hpp"

#include <filesystem>

namespace held_keys {

void still(e2e::PtyApp& app, std::chrono::milliseconds ms) {
    app.look(ms);
}

std::string held(std::string_view keys) {
    return std::string(e2e::later) + std::string(keys);
}

bool running(e2e::PtyApp& app) {
    // The alternate screen may still be blank, so a character other than a line break must be
    // there too.
    return app.wait_for([](const e2e::Screen& s) {
        return s.alt_screen() && s.text().find_first_not_of('\n') != std::string::npos;
    });
}

Note::Note(std::string_view tag, std::uint16_t cols_, std::uint16_t rows_)
    : TempVault(tag, "vault"), cols(cols_), rows(rows_) {
    write("a.md", "# A\n\nhello\n");
}

e2e::Launch Note::held_launch(std::string_view faults) const {
    e2e::Launch l = launch(cols, rows);
    l.env.emplace_back("QUONDEL_FAULTS",
                       faults.empty() ? std::string("keyclock") : std::string(faults) + ",keyclock");
    return l;
}

void Note::replace(std::string_view bytes) const {
    // Written whole under another name first: the rename then puts it at a.md in one step, never
    // half written.
    write(".a.md.other", bytes);
    std::filesystem::rename(vault / ".a.md.other", vault / "a.md");
}

}  // namespace held_keys
