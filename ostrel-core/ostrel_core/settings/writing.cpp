/*
 * Turns one attempt to save the settings into an updated `Writing` and a report for the caller. An
 * attempt succeeds, fails or is put off; the first two clear `due`, so a set `due` marks a write
 * still waiting. The caller must pass the same `Writing` each time, since the start of the wait
 * and the last problem live there.
 */
#include "ostrel_core/settings/writing.hpp"

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::settings {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstWait{100};
constexpr milliseconds kRetryEvery{20};
constexpr std::chrono::seconds kGiveUp{10};
constexpr std::string_view kBusy = "another program is writing the settings";

void succeeded(Writing& w, WriteReport& report) {
    w.due.reset();
    report.clear_notice = w.problem.has_value();
    w.problem.reset();
}

void failed(Writing& w, WriteReport& report, bool telling, std::string problem) {
    w.due.reset();
    // Compared before `problem` is overwritten below, or a repeat could not be told from a new
    // failure.
    if (telling || w.problem != problem) {
        report.notice = std::string(i18n::tr("The settings could not be saved.")) + " (" + problem + ")";
    }
    w.problem = std::move(problem);
}

}  // namespace

WriteReport write_settings(Writing& w, Store* store, const Settings& settings, bool telling,
                           std::optional<milliseconds> budget, clock::Instant now) {
    WriteReport report;
    // A retry comes in not telling, so `keep` carries over the wish of the call that was put off.
    telling = telling || (w.due && w.keep);
    if (store == nullptr) {
        succeeded(w, report);
        return report;
    }
    const milliseconds wait = budget ? *budget : w.due ? milliseconds(0) : kFirstWait;
    auto saved = store->save_within(settings, wait);
    if (!saved) {
        failed(w, report, telling, saved.error().text());
    } else if (*saved != Saved::Busy) {
        succeeded(w, report);
    } else if (budget) {
        failed(w, report, telling, std::string(kBusy));
    } else {
        // Retries keep the time of the first attempt: a busy try 9.9 s after it waits again, one
        // at 10 s fails.
        const clock::Instant first = w.due.value_or(now);
        if (now - first < kGiveUp) {
            w.due = first;
            w.keep = telling;
            report.wake_after = kRetryEvery;
        } else {
            failed(w, report, telling, std::string(kBusy));
        }
    }
    return report;
}

}  // namespace ostrel_core::settings
