/*
 * Input goes from read() through lines_ to read_line(), one line at a time. Output from send(),
 * send_line(), print() and last_word() ends in send_unlocked(), which copies it through one static
 * buffer. lock_ guards that buffer and printed_, so the *_unlocked methods need it held by their
 * caller; reading takes no lock. send() and send_line() do not flush printed_, so a caller that
 * wants printed text to come first calls flush_printed() before them.
 */
#include "quondel_script/wire.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace quondel_script {

std::optional<std::string> Wire::read_line() {
    while (true) {
        if (std::optional<std::string> line = lines_.next()) return line;
        if (ended_) return lines_.rest();
        char buffer[65536];
        const ssize_t got = ::read(fds_.in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended_ = true;
            if (got < 0) return std::nullopt;
            continue;
        }
        lines_.add(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

void Wire::send(const ostrel_script::proto::FromWorker& message) const {
    send_line(ostrel_script::proto::line_of(message));
}

void Wire::send_line(std::string_view line) const {
    const std::lock_guard held(lock_);
    send_unlocked(line);
}

namespace {

// Written only under the wire's lock (or by a dying process).
alignas(64) char out_bytes[Wire::kOutBufferSize];

}  // namespace

const void* Wire::out_buffer() {
    return out_bytes;
}

void Wire::send_unlocked(std::string_view line) const {
    // Through the one buffer, piece by piece; what a write leaves moves to its front.
    std::size_t held = 0;
    while (!line.empty() || held != 0) {
        const std::size_t taken = std::min(line.size(), sizeof out_bytes - held);
        std::memcpy(out_bytes + held, line.data(), taken);
        held += taken;
        line.remove_prefix(taken);
        const ssize_t wrote = ::write(fds_.out, out_bytes, held);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) ::_exit(1);
        held -= static_cast<std::size_t>(wrote);
        // After a short write the rest moves to the front: with 65536 held and 4096 written, 61440
        // stay and the next pass tops up 4096.
        std::memmove(out_bytes, out_bytes + wrote, held);
    }
}

void Wire::print(std::string_view text) {
    const std::lock_guard held(lock_);
    const std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
        printed_.append(text);
        return;
    }
    printed_.append(text.substr(0, end + 1));
    flush_unlocked();
    // For "a\nb" after a kept "x", "xa\n" has gone out and "b" is kept.
    printed_.assign(text.substr(end + 1));
}

void Wire::flush_printed() {
    const std::lock_guard held(lock_);
    flush_unlocked();
}

void Wire::flush_unlocked() {
    if (printed_.empty()) return;
    send_unlocked(ostrel_script::proto::line_of(
        ostrel_script::proto::FromWorker{ostrel_script::proto::FromWorker::Out{std::move(printed_)}}));
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    printed_.clear();
}

void Wire::last_word(std::string_view line) {
    if (!lock_.try_lock_for(std::chrono::milliseconds(500))) ::_exit(1);
    flush_unlocked();
    send_unlocked(line);
    ::_exit(0);
}

}  // namespace quondel_script
