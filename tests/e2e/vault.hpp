// A temporary vault for end-to-end tests: a folder of its own holding the vault and the program's home,
// removed with everything in it when the test is done; files written into the vault and read back, and a
// wait until a file (or anything else) holds what the test expects, for writes the program makes later.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "e2e/pty_app.hpp"

namespace e2e {

class TempVault {
  public:
    // A new folder /tmp/quondel-<tag>-XXXXXX with an empty vault folder `name` in it.
    explicit TempVault(std::string_view tag = "vault", std::string_view name = "garden");
    ~TempVault();
    TempVault(const TempVault&) = delete;
    TempVault& operator=(const TempVault&) = delete;

    // Writes a file of the vault byte for byte, making its folders; `rel` is relative to the vault.
    void write(const std::filesystem::path& rel, std::string_view bytes) const;
    // A file of the vault, relative to it, byte for byte; empty when it cannot be read.
    std::string read(const std::filesystem::path& rel) const;
    // Waits until the file holds `want`; false when it did not within `limit`.
    bool file_becomes(const std::filesystem::path& rel, std::string_view want,
                      std::chrono::milliseconds limit = 10s) const;

    // The output of `git <args>` run in the vault with the program's home and no system or global git
    // settings; "<failed>" when git failed.
    std::string git(const std::string& args) const;
    // The same in `at`.
    std::string git_at(const std::filesystem::path& at, const std::string& args) const;

    // The program started on this vault with the home of this folder (cols × rows).
    Launch launch(std::uint16_t cols = 100, std::uint16_t rows = 30) const;
    // The program's home folder.
    std::filesystem::path home() const { return dir / "home"; }

    std::filesystem::path dir;    // the temporary folder
    std::filesystem::path vault;  // the vault inside it
};

// The whole file byte for byte; empty when it cannot be read.
std::string slurp(const std::filesystem::path& file);

// Types q and expects the program to end with status 0 (what it wrote on standard error shown if not).
void quit_cleanly(PtyApp& app);

// Polls `check` every 20 ms until it holds; false when it did not within `limit`, which runs only while the
// programs under test rest (`LimitOfRest`).
bool becomes(const std::function<bool()>& check, std::chrono::milliseconds limit = 10s);

// What the program puts up by itself (a question, a sign-in prompt, a notice) takes only keys of a run of
// typing begun once it was on screen, and an answer only from a key typed alone: reads the screen for
// longer than the gap between two keys of a run.
void keep_still(PtyApp& app);

// Answers what the program put up by itself with `key`, typed alone once it was on screen,
// until `done` holds. A slow machine may take the key in late: the key is typed again only once the program
// read it and rests, and `done` is asked again after the wait for the next try too; the key is never typed
// once it holds, or it would act on what came next. Whether `done` came to hold within `tries` keys.
bool answer(PtyApp& app, std::string_view key, const std::function<bool()>& done, int tries = 8);

// Leaves for the reading view with nothing open that shows `open`: an Esc at a time, each once the screen
// showed what the last one did (two read at once are one Alt key, and a q typed after them quits nothing).
// Whether the reading view came.
bool to_reading_view(PtyApp& app, std::string_view open = {});

// With QUONDEL_FAULTS=keyclock, the clock the program times keys and boxes on stands still but for this
// key (F35), which moves it on by a second. Keys sent in one write are one run of typing; a `later` between
// them makes the keys after it a run of their own, typed a second later, however slow the machine is.
inline constexpr std::string_view later = "\x1b[57398u";

// With the held keys' clock: answers what is up with `key` typed alone a second after the last key (and
// after the box was drawn), then a second more passes, in which the answer acts, until `done` holds; tried
// again only when `done` did not come to hold within 5 s. Whether it did within `tries` keys.
bool answer_held(PtyApp& app, std::string_view key, const std::function<bool()>& done, int tries = 3);

// Types `keys` one byte at a time, one every `every` (a typist going on, or a key held down as a terminal
// repeats it), reading the screen meanwhile; `each`, when given, sees the screen after every key.
void type_on(PtyApp& app, std::string_view keys, std::chrono::milliseconds every,
             const std::function<void(const Screen&)>& each = {});

}  // namespace e2e
