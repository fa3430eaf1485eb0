// Reads input events from the terminal: bytes through the input decoder, and a resize event with the
// new size whenever SIGWINCH arrives (through a self-pipe, so a blocked read wakes up). A program blocks in
// `read` on a thread of its own, or waits in `poll` beside a file descriptor its other threads wake it by.
#pragma once

#include <chrono>
#include <deque>
#include <expected>
#include <memory>
#include <optional>

#include "termkit/error.hpp"
#include "termkit/event.hpp"
#include "termkit/input_decoder.hpp"

namespace termkit {

class InputReader {
  public:
    // How long a lone ESC waits for the rest of a sequence before it is the Esc key: short, so that Esc
    // followed quickly by a key is not taken for Alt and that key.
    static constexpr std::chrono::milliseconds esc_timeout{25};
    // How long a paste waits for more bytes before what came is delivered as the paste.
    static constexpr std::chrono::milliseconds paste_timeout{5000};

    // Reads from `in_fd` and reads sizes from `size_fd` (neither owned). Installs the SIGWINCH handler;
    // one reader at a time.
    [[nodiscard]] static std::expected<InputReader, Error> open(int in_fd, int size_fd);
    InputReader(InputReader&&) noexcept;
    InputReader& operator=(InputReader&&) noexcept;
    ~InputReader();  // the previous SIGWINCH handler comes back

    // Blocks until an event comes. End of input is an error ("the terminal's input ended").
    [[nodiscard]] std::expected<Event, Error> read();
    // Waits at most `timeout` (negative: without limit); none when no event came.
    [[nodiscard]] std::expected<std::optional<Event>, Error> poll(std::chrono::milliseconds timeout);
    // `poll` that also ends, with none, once `wake_fd` is readable (it is not read here).
    [[nodiscard]] std::expected<std::optional<Event>, Error> poll(std::chrono::milliseconds timeout,
                                                                  int wake_fd);
    // An event decoded already from bytes read earlier, without reading; none when there is none.
    std::optional<Event> take_decoded();

  private:
    struct State;
    explicit InputReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The error of reading a terminal whose input ended.
Error input_ended();
// Whether a reading error says the terminal went away (a terminal hung up reads as ended).
bool terminal_gone(const Error& e);

}  // namespace termkit
