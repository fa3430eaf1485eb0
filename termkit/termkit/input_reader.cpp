/*
 * Waits for terminal input, window size changes and an optional wake-up descriptor, and hands out
 * events one at a time. Bytes read from the input go through the decoder into a queue; waiting
 * happens only while that queue is empty. The signal handler just writes a byte to a pipe, and the
 * size is asked for later, in the polling loop. The handler and its descriptor are process-wide,
 * so this serves one open reader at a time.
 */
#include "termkit/input_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "termkit/tty.hpp"

namespace termkit {
namespace {

// Write end of the open reader's pipe, or -1 when there is none. It is global because a signal
// handler gets no context argument.
std::atomic<int> winch_fd{-1};

extern "C" void on_winch(int) {
    // The handler may run between a failed call and the check of its errno, so the value is put
    // back.
    const int saved = errno;
    const int fd = winch_fd.load();
    if (fd >= 0) {
        const char byte = 'w';
        (void)!::write(fd, &byte, 1);  // a full pipe already holds a wake-up
    }
    errno = saved;
}

// Milliseconds to wait for `d`, rounded up: a wait rounded down ends before its time and polls again.
long ceil_ms(std::chrono::steady_clock::duration d) {
    return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

}  // namespace

// Owns the pipe and the signal registration. in_fd and size_fd are borrowed: the destructor leaves
// them open.
struct InputReader::State {
    int in_fd = -1;
    int size_fd = -1;
    int pipe_read = -1;
    int pipe_write = -1;
    struct sigaction old_action {};
    InputDecoder decoder;
    std::vector<Event> decoded;
    std::deque<Event> queue;
    // When the decoder's wait (a lone ESC, a stalled paste) ends; kept across polls that a wake-up ends
    // early, so that they do not stretch it.
    std::optional<std::chrono::steady_clock::time_point> decoder_until;

    ~State() {
        // Cleared before the pipe is closed, so that a late signal cannot write to a closed or
        // reused descriptor number.
        winch_fd.store(-1);
        ::sigaction(SIGWINCH, &old_action, nullptr);
        ::close(pipe_read);
        ::close(pipe_write);
    }
};

InputReader::InputReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
InputReader::InputReader(InputReader&&) noexcept = default;
InputReader& InputReader::operator=(InputReader&&) noexcept = default;
InputReader::~InputReader() = default;

std::expected<InputReader, Error> InputReader::open(int in_fd, int size_fd) {
    int fds[2];
    // Non-blocking on both ends: the handler must not hang on a full pipe, and the drain loop in
    // poll ends when the pipe is empty.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return std::unexpected(Error::from_errno(errno));
    auto state = std::make_unique<State>();
    state->in_fd = in_fd;
    state->size_fd = size_fd;
    state->pipe_read = fds[0];
    state->pipe_write = fds[1];
    struct sigaction action {};
    action.sa_handler = on_winch;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Set before the handler is installed, so that the first signal already finds the pipe.
    winch_fd.store(fds[1]);
    if (::sigaction(SIGWINCH, &action, &state->old_action) != 0) {
        const int e = errno;
        winch_fd.store(-1);
        state->old_action.sa_handler = SIG_DFL;
        return std::unexpected(Error::from_errno(e));
    }
    return InputReader(std::move(state));
}

std::expected<Event, Error> InputReader::read() {
    while (true) {
        auto got = poll(std::chrono::milliseconds(-1));
        if (!got) return std::unexpected(got.error());
        if (*got) return std::move(**got);
    }
}

std::expected<std::optional<Event>, Error> InputReader::poll(std::chrono::milliseconds timeout) {
    return poll(timeout, -1);
}

// Takes an event that an earlier read already decoded, without waiting or touching a descriptor.
std::optional<Event> InputReader::take_decoded() {
    State& s = *state_;
    if (s.queue.empty()) return std::nullopt;
    Event e = std::move(s.queue.front());
    s.queue.pop_front();
    return e;
}

std::expected<std::optional<Event>, Error> InputReader::poll(std::chrono::milliseconds timeout, int wake_fd) {
    State& s = *state_;
    using Clock = std::chrono::steady_clock;
    const bool limited = timeout.count() >= 0;
    const Clock::time_point deadline = Clock::now() + (limited ? timeout : std::chrono::milliseconds(0));
    while (s.queue.empty()) {
        // The decoder's own timeout (a lone ESC, a paste that stalls) and the caller's.
        long decoder_wait = -1;
        if (s.decoder.pending() || s.decoder.in_paste()) {
            if (!s.decoder_until)
                s.decoder_until = Clock::now() + (s.decoder.pending() ? esc_timeout : paste_timeout);
            decoder_wait = std::max<long>(0, ceil_ms(*s.decoder_until - Clock::now()));
        } else {
            s.decoder_until.reset();
        }
        long caller_left = -1;
        if (limited) {
            caller_left = std::max<long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        }
        long wait = decoder_wait;
        // The shorter wait wins, and -1 means no limit: decoder 30 and caller 10 give 10, decoder
        // 30 and caller -1 give 30.
        if (caller_left >= 0 && (wait < 0 || caller_left < wait)) wait = caller_left;
        pollfd fds[3] = {{s.in_fd, POLLIN, 0}, {s.pipe_read, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int n = ::poll(fds, wake_fd >= 0 ? 3 : 2, static_cast<int>(wait));
        if (n < 0) {
            // SA_RESTART does not cover poll, so a resize lands here; the next round finds the
            // byte in the pipe.
            if (errno == EINTR) continue;
            return std::unexpected(Error::from_errno(errno));
        }
        if (n == 0) {
            // The caller's time ran out first: held bytes and decoder_until stay for the next
            // call. On a tie the decoder is served.
            if (decoder_wait < 0 || (caller_left >= 0 && caller_left < decoder_wait)) return std::nullopt;
            s.decoder_until.reset();
            if (s.decoder.pending()) {
                s.decoder.flush_timeout(s.decoded);
            } else {
                s.decoder.finish_paste(s.decoded);
            }
            for (Event& e : s.decoded) s.queue.push_back(std::move(e));
            s.decoded.clear();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            // Emptied before the size is read: a signal arriving afterwards leaves a new byte, so
            // the last size is not missed. Several signals may merge into one event.
            while (::read(s.pipe_read, drain, sizeof drain) > 0) {
            }
            if (auto size = terminal_size(s.size_fd))
                s.queue.push_back(ResizeEvent{size->width, size->height});
        }
        // Hang-up and error also lead to read, which delivers remaining bytes or tells the end
        // from a failure.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            const ssize_t got = ::read(s.in_fd, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (got < 0) return std::unexpected(Error::from_errno(errno));
            if (got == 0) return std::unexpected(input_ended());
            s.decoder.feed(std::string_view(buf, static_cast<std::size_t>(got)), s.decoded);
            for (Event& e : s.decoded) s.queue.push_back(std::move(e));
            s.decoded.clear();
            // Bytes that ended the decoder's wait start the next one afresh.
            s.decoder_until.reset();
        }
        // Queued events go first. wake_fd is not read here, so it stays ready until the caller
        // drains it.
        if (wake_fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) && s.queue.empty())
            return std::nullopt;
    }
    Event e = std::move(s.queue.front());
    s.queue.pop_front();
    return e;
}

Error input_ended() {
    return Error{0, "the terminal's input ended"};
}

bool terminal_gone(const Error& e) {
    return e == input_ended();
}

}  // namespace termkit
