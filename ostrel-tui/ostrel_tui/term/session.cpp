#include "ostrel_tui/term/session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/service/install.hpp"
#include "ostrel_script/host/scripts.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/term/events.hpp"
#include "ostrel_tui/term/input.hpp"
#include "ostrel_tui/term/loop.hpp"
#include "ostrel_tui/term/signals.hpp"
#include "ostrel_tui/term/stage.hpp"
#include "ostrel_tui/term/term.hpp"
#include "ostrel_tui/theme/theme.hpp"
#include "termkit/input_reader.hpp"
#include "termkit/tty.hpp"

namespace ostrel_tui::term {
namespace {

using ostrel_core::paths::Path;
using Effect = ostrel_core::effects::Effect;

// Where the App of the run stays until the process ends (see the end of `run`).
std::atomic<app::App*> left_at_exit{nullptr};

std::function<void(app::App&)>& after_start() {
    static std::function<void(app::App&)> hook;
    return hook;
}

// The terminal whose settings change: standard input when it is one, else the process's own terminal.
std::expected<int, std::string> tty_fd() {
    if (::isatty(STDIN_FILENO)) return STDIN_FILENO;
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(std::generic_category().message(errno));
    return fd;
}

std::string in_quotes(std::string_view path) {
    return "\u201c" + ostrel_core::text::lossy(path) + "\u201d";
}

void put_err(std::string_view line) {
    (void)termkit::write_all(STDERR_FILENO, std::string(line) + "\n");
}

}  // namespace

void set_after_start(std::function<void(app::App&)> hook) {
    after_start() = std::move(hook);
}

std::expected<void, std::string> run(const std::optional<std::string>& dir, const app::Hosts& hosts) {
    // 1. Nothing is touched (terminal, settings, vault) when the output is no terminal.
    if (!::isatty(STDOUT_FILENO))
        return std::unexpected(std::string("the output is no terminal: start it in one (over SSH: ssh -t)"));
    // Writes to a script runner that died must fail with an error, not end the program.
    ::signal(SIGPIPE, SIG_IGN);

    // 2. The channel and the wake function.
    auto [sender, receiver] = channel();
    set_wake(sender);

    // 3. The signals and their thread.
    if (auto registered = start_signals(sender); !registered)
        return std::unexpected("could not register terminal signal handlers: " + registered.error());

    // 4. The vault folder, made absolute.
    std::optional<Path> folder;
    if (dir) {
        struct stat st {};
        if (dir->empty() || ::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return std::unexpected(in_quotes(*dir) + " is no folder");
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(*dir), ec);
        folder = ec ? Path(*dir) : Path(absolute.native());
    }

    // 5. The terminal.
    auto tty = tty_fd();
    if (!tty) return std::unexpected(tty.error());
    set_terminal(*tty, STDOUT_FILENO);
    install_fatal_paths();
    auto entered = Term::enter(STDOUT_FILENO);
    if (!entered) return std::unexpected(entered.error().message);
    std::optional<Term> term(std::move(*entered));
    auto size = term->size();
    if (!size) return std::unexpected(size.error().message);

    // 6.–8. The core, the theme and the App at the terminal's size.
    ostrel_core::app::Core core;
    core.wake = wake;
    // A key typed while a host serves a busy script ends the host's pump early: the loop handles it first.
    core.input_waiting = [fd = *tty] {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    };
    // The script host goes in first, the git service last after the agent; a test may bring its own git.
    app::Hosts installed = hosts;
    installed.script = [](ostrel_core::app::Core& c) { ostrel_script::install(c); };
    if (!installed.git) installed.git = [](ostrel_core::app::Core& c) { ostrel_git::install(c); };
    auto owned = std::make_unique<app::App>(std::move(core), theme::Theme::from_env(), installed);
    app::App& app = *owned;
    app.size = *size;

    // 9. The start: settings, the vault and its session; of the notes only those the first frame shows.
    auto [warning, effects] = app.core.start_on(folder, app.docs, ostrel_core::note::Reads::Later);
    if (hosts.started) hosts.started(app.core);

    // 11. A folder given that did not open as a vault ends the session before the loop.
    if (folder && !app.core.is_open(*folder)) {
        term.reset();
        if (warning) put_err(ostrel_core::i18n::visible(*warning));
        for (const Effect& e : effects) {
            if (const auto* f = e.as<ostrel_core::effects::Failed>()) return std::unexpected(f->text);
        }
        return std::unexpected(in_quotes(ostrel_core::paths::path_bytes(*folder)) +
                               " could not be opened as a vault");
    }

    // 12. The settings warning (also shown again on standard error at the end), then the start's effects.
    if (warning) app.take_in({Effect::failed(std::nullopt, *warning)});
    app.take_in(std::move(effects));
    // The first frame, then every note: no input is taken before they are all read. A frame that could
    // not be written is written again by the loop, which reports what stops it.
    if (!app.core.vault.unread.empty()) {
        (void)term->frame(app);
        app.read_rest();
    }
    if (after_start()) after_start()(app);

    // 13. From here on the four ending signals hang up through the App.
    {
        auto lock = lock_stage();
        stage().running = true;
    }

    // 14. The input: read by the loop while it waits, or by a thread of its own where the channel cannot
    // wake a waiting read.
    auto reader = termkit::InputReader::open(*tty, STDOUT_FILENO);
    std::expected<void, std::string> looped;
    if (!reader) {
        looped = std::unexpected(reader.error().message);
    } else {
        if (!receiver.read_input(std::move(*reader))) start_input(std::move(*reader), sender);
        // 15. The loop; the senders of this frame go so that only the threads' and the wake's remain.
        const Sender self = sender;
        { auto dropped = std::move(sender); }
        looped = run_loop(app, *term, receiver, self, [] { return std::chrono::steady_clock::now(); });
    }

    // The end: keep what can be kept, give the terminal back, then speak.
    app.hangup();
    term.reset();
    clear_wake();
    // The App (the whole vault in memory) is not taken apart: everything is kept by now, the process ends
    // right after, and freeing tens of thousands of notes would only delay the exit a hang-up waits for.
    left_at_exit.store(owned.release());
    if (warning) put_err(ostrel_core::i18n::visible(*warning));
    for (const std::string& line : app.copies_left()) put_err(line);
    if (app.losses) {
        if (!looped) return std::unexpected(looped.error() + "; " + *app.losses);
        return std::unexpected(*app.losses);
    }
    return looped;
}

}  // namespace ostrel_tui::term
