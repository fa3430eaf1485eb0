// End-to-end test support: starts quondel-tui (or another program) on a pseudo-terminal of a given size,
// types keys, sends signals and resizes, and reads the screen as a terminal shows it (libvterm: cells,
// styles, cursor, alternate screen). Waiting is by condition: read until the screen shows what is wanted or
// the program ends, with a time limit only as a safety net, which runs only while the program rests.
//
// By default the program runs as a job of a small stand-in shell with job control on the terminal, so a
// stop (SIGTSTP) stops it and `resume` continues it in the foreground as `fg` would; `own_session` makes the
// program lead its own session instead (no shell that could continue it).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// The path of the quondel-tui built with the tests.
std::string program();

struct Launch {
    std::vector<std::string> args;
    std::uint16_t cols = 80;
    std::uint16_t rows = 24;
    // HOME of the program; its settings live below it (XDG folders under it). Required: tests never touch
    // the user's own settings.
    std::string home;
    // Added to the small clean environment (PATH, HOME, the XDG folders, TERM, LANG; sanitizer options).
    std::vector<std::pair<std::string, std::string>> env;
    bool stdin_tty = true;         // false: standard input is /dev/null
    bool stdout_tty = true;        // false: standard output goes to a file (`out_text`)
    bool own_session = false;      // see the header comment
    std::string path = program();  // the program to start
    std::string cwd;               // empty: the test's own
};

// How the program ended: its exit status, or the signal that ended it.
struct Exit {
    int code = -1;
    int signal = 0;
    friend bool operator==(const Exit&, const Exit&) = default;
};
std::string describe(const Exit& e);

// One cell as the terminal shows it.
struct Cell {
    std::string text;  // " " for an empty cell
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;
    int fg = -1;  // an indexed colour (0–255); -1 the default; 1000 + rgb otherwise
    int bg = -1;
};

class Screen;

// A time limit that passes only while the programs under test rest: when it is reached while `working`
// says one still works (a thread of it or of a process it started runs or waits on the disk, or typed
// bytes are unread), it moves on in small steps, for at most two minutes more. A loaded machine slows the
// program, not the test's verdict; a program that hangs at rest still fails at the limit (and a tenth of a
// second).
class LimitOfRest {
  public:
    LimitOfRest(std::function<bool()> working, std::chrono::milliseconds limit);
    // What is left of the limit; zero or less once it passed.
    std::chrono::milliseconds left();

  private:
    std::function<bool()> working_;
    std::chrono::steady_clock::time_point end_;
    std::chrono::steady_clock::time_point most_;
    int rested_ = 0;  // times in a row the programs were seen resting once the limit was reached
};

class PtyApp {
  public:
    // Starts the program; fails the test (and gives none) when the pseudo-terminal or the process cannot be
    // made.
    static std::unique_ptr<PtyApp> start(const Launch& launch);
    ~PtyApp();  // a program still running is killed
    PtyApp(const PtyApp&) = delete;
    PtyApp& operator=(const PtyApp&) = delete;

    // Bytes typed on the terminal (keys as the terminal sends them).
    void type(std::string_view bytes);
    // A signal to the program.
    void signal(int sig);
    // The terminal's new size; the program gets SIGWINCH.
    void resize(std::uint16_t cols, std::uint16_t rows);
    // The terminal closes, as when its window is closed: the pseudo-terminal's other end goes, and the
    // program reads the end of its input and gets SIGHUP, in whichever order. Nothing more is read from
    // the screen after it.
    void hang_up();

    // Reads output until `done` holds for the screen, the program ended, or `limit` passed (a limit of
    // rest: `LimitOfRest`); true when `done` held. Once it holds, output still coming (the rest of that
    // frame) is read too, for at most half a second.
    bool wait_for(const std::function<bool(const Screen&)>& done, std::chrono::milliseconds limit = 20s);
    // The screen shows `text` somewhere (within one row).
    bool wait_text(std::string_view text, std::chrono::milliseconds limit = 20s);
    // Reads output for `span` of the wall clock, whatever the program does: a pause between keys, or a
    // time the program's own clock is to pass.
    void look(std::chrono::milliseconds span);
    // Reads output until none came for `quiet`: the screen has settled.
    void settle(std::chrono::milliseconds quiet = 100ms);
    // Reads output until the program has taken every byte typed and none of its threads runs (twice in a
    // row): what it was given is done with, however long a loaded machine took. False when that did not come
    // within `limit` (or the program ended).
    bool wait_idle(std::chrono::milliseconds limit = 20s);
    // Reads output until the program ended; none when it did not within 20 s of rest (`LimitOfRest`).
    std::optional<Exit> wait_exit();
    // The same within `limit` of the wall clock: a probe with 0, or a time the test gives the program.
    std::optional<Exit> wait_exit(std::chrono::milliseconds limit);
    // Waits until the program is stopped (job control); false when it did not stop within 20 s of rest.
    bool wait_stopped();
    // The same within `limit` of the wall clock.
    bool wait_stopped(std::chrono::milliseconds limit);
    // Continues a stopped program in the foreground, as `fg` does.
    void resume();

    // Whether any program started by this test process and not yet ended works now (`LimitOfRest`).
    static bool any_working();

    const Screen& screen() const { return *screen_; }
    pid_t pid() const { return pid_; }
    // The terminal's settings now, and as they were before the program started.
    termios tty_now() const;
    const termios& tty_before() const { return before_; }
    // What the program wrote to standard error (and to standard output when that is a file) so far.
    std::string err_text() const;
    std::string out_text() const;

  private:
    // Whether the program works now: typed bytes unread, or a thread of it or of a process it started runs
    // or waits on the disk.
    bool working() const;

    PtyApp() = default;
    // Reads output until the program ended or stopped (`stopped` true), or `left` says no time is left.
    void wait_end(bool stopped, const std::function<std::chrono::milliseconds()>& left);
    // Reads what is there within `wait` (0: only what is ready); false when nothing came.
    bool pump(std::chrono::milliseconds wait);
    void read_status(bool block);

    int master_ = -1;
    int slave_ = -1;
    int status_ = -1;   // the stand-in shell's reports
    int control_ = -1;  // to the stand-in shell
    pid_t child_ = -1;  // the process forked (the shell, or the program itself)
    pid_t pid_ = -1;    // the program
    bool stopped_ = false;
    std::optional<Exit> exit_;
    std::string dir_;  // holds the files of standard error and output
    termios before_{};
    std::unique_ptr<Screen> screen_;
};

// The screen of the terminal the program draws on.
class Screen {
  public:
    Screen(std::uint16_t cols, std::uint16_t rows);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void feed(std::string_view bytes);
    void resize(std::uint16_t cols, std::uint16_t rows);

    std::uint16_t cols() const { return cols_; }
    std::uint16_t rows() const { return rows_; }
    // A row's text, trailing blanks removed; the whole screen, rows joined with line feeds.
    std::string row(std::uint16_t y) const;
    std::string text() const;
    bool shows(std::string_view text) const;
    Cell cell(std::uint16_t x, std::uint16_t y) const;
    std::pair<std::uint16_t, std::uint16_t> cursor() const;  // column, row
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }
    int mouse() const { return mouse_; }  // the mouse reporting asked for (0: none)

  private:
    struct Vt;
    std::unique_ptr<Vt> vt_;
    std::uint16_t cols_;
    std::uint16_t rows_;
    bool cursor_visible_ = true;
    bool alt_screen_ = false;
    int mouse_ = 0;
};

// The terminal settings that matter to a user (modes and control characters), equal or not.
bool same_tty(const termios& a, const termios& b);

}  // namespace e2e
