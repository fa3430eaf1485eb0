/*
 * Saves session records and paces the retries when saving fails. keep_one saves against the
 * expected stamp and falls back to a copy under a new id when refused. Keeping::step runs the
 * caller's keep_all when an attempt is due and hands the status to after, which sets or clears
 * keep_again, the state that due reads.
 */
#include "ostrel_agent/store/keeping.hpp"

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_agent {

namespace {

using ostrel_core::effects::Effect;
using ostrel_core::errors::Error;
using ostrel_core::errors::ErrorKind;
using ostrel_core::i18n::fill;
using ostrel_core::i18n::tr;

}  // namespace

store::Status keep_one(const store::Store& store, const store::Path& folder, store::Saved& record,
                       std::optional<store::Stamp>& stamp, std::vector<std::string>& notices) {
    // Three outcomes are told apart: an error is returned, a stamp means saved, and an empty
    // result is a refusal, which alone leads to the copy.
    auto kept = store.save(folder, record, stamp);
    if (!kept) return std::unexpected(kept.error());
    if (*kept) {
        stamp = *kept;
        return {};
    }
    // Another running program changed or removed the file: what was said here goes on under a new id,
    // and the other program's file stays as it is.
    const std::string old = record.title;
    record.id = store::new_id();
    record.title = fill(tr("{} (copy)"), {old});
    // Cleared before the second save, so that if this one fails too, the next call expects no file
    // under the new id.
    stamp.reset();
    notices.push_back(
        fill(tr("Another running app changed or deleted the session “{}” of the agent meanwhile. "
                "What was said here is kept as a session of its own, “{}”."),
             {old, record.title}));
    kept = store.save(folder, record, std::nullopt);
    if (!kept) return std::unexpected(kept.error());
    if (!*kept)
        return std::unexpected(
            Error::own(ErrorKind::AlreadyExists, "no free name to keep the session under"));
    stamp = *kept;
    return {};
}

void Keeping::after(const store::Status& kept, Instant now, ostrel_core::effects::Effects& out) {
    if (kept) {
        keep_again.reset();
        return;
    }
    // A set keep_again means the previous attempt failed too, so this test must come before the
    // assignment below.
    if (!keep_again) {
        out.push_back(Effect::failed(
            std::nullopt,
            fill(tr("The session of the agent could not be kept ({}). It is tried again every few seconds."),
                 {kept.error().text()})));
    }
    keep_again = now + kRetry;
    out.push_back(Effect::wake(kRetry));
}

void Keeping::step(bool unsaved, Instant now, const std::function<store::Status()>& keep_all,
                   ostrel_core::effects::Effects& out) {
    if (!due(unsaved, now)) return;
    after(keep_all(), now, out);
}

}  // namespace ostrel_agent
