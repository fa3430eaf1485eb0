#include "quondel_script/wire.hpp"

#include <unistd.h>

#include <cerrno>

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
    if (!ostrel_script::proto::write_all(fds_.out, ostrel_script::proto::line_of(message))) ::_exit(1);
}

}  // namespace quondel_script
