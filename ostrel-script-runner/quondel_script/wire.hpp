// The runner's two pipes to the app: lines read from one, whole lines written to the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quondel_script/sandbox.hpp"

namespace quondel_script {

class Wire {
  public:
    explicit Wire(WireFds fds) : fds_(fds) {}

    // The next line without its "\n" (a "\r" before it dropped; a last line without "\n" counts); nothing
    // when the input has ended or cannot be read.
    std::optional<std::string> read_line();

    // Writes the whole line at once; ends the process with exit code 1 when it cannot (the app is gone).
    void send(std::string_view line) const;

    WireFds fds() const { return fds_; }
    // The same pipes, on other descriptors; what was read ahead stays.
    void moved_to(WireFds fds) { fds_ = fds; }

  private:
    WireFds fds_;
    std::string ahead_;
    bool ended_ = false;
};

}  // namespace quondel_script
