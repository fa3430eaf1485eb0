/*
 * Reads the terminal on a detached thread and sends what it reads into the channel, until a read
 * fails or the receiver is gone.
 */
#include "ostrel_tui/term/input.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

namespace ostrel_tui::term {
namespace {

void read_input(termkit::InputReader reader, Sender sender) {
    // An exception leaving a thread's function would terminate the program, so both handlers turn
    // it into a final message instead.
    try {
        while (true) {
            auto event = reader.read();
            if (!event) {
                (void)sender.send(InputFailed{std::move(event.error())});
                return;
            }
            if (!sender.send(Input{std::move(*event)})) return;
        }
    } catch (const std::exception& e) {
        (void)sender.send(
            InputFailed{termkit::Error{0, std::string("reading the terminal failed: ") + e.what()}});
    } catch (...) {
        (void)sender.send(InputFailed{termkit::Error{0, "reading the terminal failed"}});
    }
}

}  // namespace

void start_input(termkit::InputReader reader, Sender sender) {
    try {
        // The thread owns the reader and the sender, so this sender stays counted until the thread
        // ends.
        std::thread(read_input, std::move(reader), std::move(sender)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

}  // namespace ostrel_tui::term
