// The runner's two pipes to the app: wire lines read from one, whole lines written to the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/proto/proto.hpp"
#include "quondel_script/sandbox.hpp"

namespace quondel_script {

// What the runner writes to standard error when the first line is no `start`, with its line end.
inline constexpr std::string_view kNotByHand =
    "quondel-script runs a script for Quondel, which starts it; it is not run by hand.\n";

class Wire {
  public:
    explicit Wire(WireFds fds) : fds_(fds) {}

    // The next line without its end (a last line without "\n" included); none once the input has ended or
    // cannot be read.
    std::optional<std::string> read_line();

    // Writes the message as one whole line; ends the process with exit code 1 when it cannot (the app is
    // gone).
    void send(const ostrel_script::proto::FromWorker& message) const;

    WireFds fds() const { return fds_; }
    // The same pipes on other descriptors; what was read ahead stays.
    void moved_to(WireFds fds) { fds_ = fds; }

  private:
    WireFds fds_;
    ostrel_script::proto::Lines lines_;
    bool ended_ = false;
};

}  // namespace quondel_script
