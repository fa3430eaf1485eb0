// What the import picker shows of opencode's endpoints. The picker's rows are built every frame while it is
// open, so the files are read at its first frame and kept until a pump finds that no frame asked since the
// pump before (the picker closed); the next opening reads them again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_agent/opencode/opencode.hpp"
#include "ostrel_core/agent/panel.hpp"

namespace ostrel_agent::opencode {

using Found = ostrel_core::errors::Result<std::vector<Imported>>;
using Rows = ostrel_core::errors::Result<std::vector<ostrel_core::agent::Imported>>;

class Offer {
  public:
    explicit Offer(std::function<Found()> read = read_all) : read_(std::move(read)) {}

    // The picker's records (no key among them), read at the first call since the picker opened.
    Rows rows() const;
    // The full item of the last reading for a provider and model id; none when it offered no such item.
    const Imported* find(std::string_view provider, std::string_view model) const;
    // Called at every pump: forgets the reading when no call came since the last pump.
    void pumped();
    // opencode's settings read again now, apart from what the picker shows (with the keys).
    Found fresh() const { return read_(); }

  private:
    std::function<Found()> read_;
    mutable std::optional<Found> found_;
    mutable bool asked_ = false;
};

}  // namespace ostrel_agent::opencode
