// Keeping sessions on disk after every change: one session record saved, and kept under a new id when
// another running program changed or removed its file meanwhile (`keep_one`); and the pump's keeping step,
// which retries every 15 s after a failure and tells the user once per run of failures (`Keeping`).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_agent/store/store.hpp"
#include "ostrel_core/clock/instant.hpp"
#include "ostrel_core/effects/effect.hpp"

namespace ostrel_agent {

// Saves one session record of the vault at `folder` expecting `stamp`, and updates `stamp` on success. When
// the save is refused, the record becomes a copy (a new id, its title filled into "{} (copy)"), a notice
// naming both titles is appended to `notices`, and it is saved again expecting no file; refused once more,
// the error is "no free name to keep the session under" (the record stays the copy, expecting no file). An
// error of the first save leaves the stamp as it was.
[[nodiscard]] store::Status keep_one(const store::Store& store, const store::Path& folder,
                                     store::Saved& record, std::optional<store::Stamp>& stamp,
                                     std::vector<std::string>& notices);

// The pump's keeping step and its retry.
class Keeping {
  public:
    using Instant = ostrel_core::clock::Instant;
    static constexpr std::chrono::seconds kRetry{15};

    // Whether the pump keeps now: something is unsaved, and no retry waits or its time has come.
    bool due(bool unsaved, Instant now) const { return unsaved && (!keep_again || now >= *keep_again); }
    // Takes what keeping everything came to. A failure asks for a wake-up in 15 s and is told (a failure
    // notice without a path) only when it begins a run of failures; a success ends the run.
    void after(const store::Status& kept, Instant now, ostrel_core::effects::Effects& out);
    // Keeps with `keep_all` when due, then as `after`.
    void step(bool unsaved, Instant now, const std::function<store::Status()>& keep_all,
              ostrel_core::effects::Effects& out);

    // When the next attempt is due after a failure; none while nothing failed.
    std::optional<Instant> keep_again;
};

}  // namespace ostrel_agent
