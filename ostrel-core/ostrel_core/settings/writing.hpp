// The core's writing of the settings (`Core::store_into` rests on it): one call per write that either ends
// the write or, while another program holds the lock, puts it off and asks to be called again every 20 ms
// for up to 10 s. It says which notice to show or clear; a failure that repeats itself quietly is told once.
//
// Use: keep a `Writing` beside the store; after bringing the settings up to date call `write_settings`,
// and again from the tick, not telling and without a budget, while `due` is set.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ostrel_core/clock/instant.hpp"
#include "ostrel_core/settings/store.hpp"

namespace ostrel_core::settings {

// The state of the writing between calls.
struct Writing {
    // The text of the last write failure (the quit question asks about it).
    std::optional<std::string> problem;
    // Since when a write waits for the lock.
    std::optional<clock::Instant> due;
    // The waiting write is to tell the user of its failure.
    bool keep = false;
};

// What the caller hands on as effects.
struct WriteReport {
    // Clear the failure notice of an earlier write.
    bool clear_notice = false;
    // Show this notice: the translated "The settings could not be saved." and the problem in parentheses.
    std::optional<std::string> notice;
    // Ask for a wake-up after this long (a put-off write).
    std::optional<std::chrono::milliseconds> wake_after;
};

// One write. `store` is none without a settings folder. `telling`: the caller wants a failure told even when
// it repeats. `budget`: the longest wait for the lock; without one, 100 ms for a first write and a single
// try for a retry, a busy lock putting the write off.
[[nodiscard]] WriteReport write_settings(Writing& writing, Store* store, const Settings& settings,
                                         bool telling, std::optional<std::chrono::milliseconds> budget,
                                         clock::Instant now);

}  // namespace ostrel_core::settings
