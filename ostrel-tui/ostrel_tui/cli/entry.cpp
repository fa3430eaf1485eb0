/*
 * Carries out what the command line asked for and turns it into an exit status. Requested texts go
 * to standard output with status 0; a usage error or a failed session goes to standard error with
 * 2 or 1. Only a `Run` outcome starts the terminal session.
 */
#include "ostrel_tui/cli/entry.hpp"

#include <unistd.h>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/cli/command_line.hpp"
#include "ostrel_tui/cli/key_list.hpp"
#include "ostrel_tui/term/session.hpp"
#include "termkit/tty.hpp"

namespace ostrel_tui::cli {
namespace {

// The result of the write is dropped, so a failed write does not change the status `main` returns.
void put(int fd, std::string_view text) {
    (void)termkit::write_all(fd, text);
}

}  // namespace

// Builds the empty `Hosts` here, where its full type is included; the header only declares it.
std::uint8_t main(std::span<const std::string> args, std::string_view program) {
    return main(args, program, app::Hosts{});
}

std::uint8_t main(std::span<const std::string> args, std::string_view program, const app::Hosts& hosts) {
    const cli::Parsed parsed = cli::parse(args);
    if (std::holds_alternative<cli::Help>(parsed)) {
        put(STDOUT_FILENO, cli::help_text(program));
        return 0;
    }
    if (std::holds_alternative<cli::Version>(parsed)) {
        put(STDOUT_FILENO, cli::version_line(program));
        return 0;
    }
    if (std::holds_alternative<cli::KeyList>(parsed)) {
        put(STDOUT_FILENO, cli::key_list());
        return 0;
    }
    if (const auto* usage = std::get_if<cli::Usage>(&parsed)) {
        // The argument quoted in the message is the user's, and may hold terminal controls.
        put(STDERR_FILENO, std::string(program) + ": " + ostrel_core::i18n::visible(usage->message) + "\n\n" +
                               cli::help_text(program) + "\n");
        return 2;
    }
    // `std::get` cannot throw here: the four other outcomes have all returned above.
    auto ran = term::run(std::get<cli::Run>(parsed).dir, hosts);
    if (!ran) {
        put(STDERR_FILENO, std::string(program) + ": " + ostrel_core::i18n::visible(ran.error()) + "\n");
        return 1;
    }
    return 0;
}

}  // namespace ostrel_tui::cli
