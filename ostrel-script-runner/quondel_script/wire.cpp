#include "quondel_script/wire.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>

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

void Wire::send_unlocked(std::string_view line) const {
    if (!ostrel_script::proto::write_all(fds_.out, line)) ::_exit(1);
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
    printed_.clear();
}

void Wire::last_word(std::string_view line) {
    if (!lock_.try_lock_for(std::chrono::milliseconds(500))) ::_exit(1);
    flush_unlocked();
    send_unlocked(line);
    ::_exit(0);
}

}  // namespace quondel_script
