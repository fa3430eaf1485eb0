#include "quondel_script/wire.hpp"

#include <unistd.h>

#include <cerrno>

namespace quondel_script {

std::optional<std::string> Wire::read_line() {
    while (true) {
        const std::size_t end = ahead_.find('\n');
        if (end != std::string::npos || (ended_ && !ahead_.empty())) {
            const std::size_t taken = end != std::string::npos ? end : ahead_.size();
            std::string line = ahead_.substr(0, taken);
            ahead_.erase(0, end != std::string::npos ? end + 1 : taken);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (ended_) return std::nullopt;
        char buffer[65536];
        const ssize_t got = ::read(fds_.in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) ended_ = true;
        ahead_.append(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
    }
}

void Wire::send(std::string_view line) const {
    while (!line.empty()) {
        const ssize_t wrote = ::write(fds_.out, line.data(), line.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) ::_exit(1);
        line.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

}  // namespace quondel_script
