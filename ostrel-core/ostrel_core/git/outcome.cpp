// The outcomes of finished operations with their sentences, and the progress line of a remote operation.
#include "ostrel_core/content/facts.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"

namespace ostrel_core::git {

namespace outcome_cpp {

// The sentence is stored as it comes, so the caller translates it first. Name, remark, e-mail
// address, count and `heed` keep their defaults until a maker sets them.
Outcome said(Outcome::Kind kind, std::string sentence) {
    Outcome o;
    o.kind = kind;
    o.sentence = std::move(sentence);
    return o;
}

// For fixed sentences with nothing to fill in; takes the English text and translates it here.
Outcome done(std::string_view sentence) {
    return said(Outcome::Done, std::string(i18n::tr(sentence)));
}

}  // namespace outcome_cpp

// Sets no sentence, so `told` gives none: the short id and the remark travel as separate fields.
Outcome Outcome::committed(std::string short_id, std::optional<std::string> remark) {
    Outcome o;
    o.kind = CommitMade;
    o.name = std::move(short_id);
    o.more = std::move(remark);
    return o;
}

Outcome Outcome::unidentified(std::string name, std::string email) {
    Outcome o;
    o.kind = NeedIdentity;
    o.name = std::move(name);
    o.email = std::move(email);
    return o;
}

// The defaults already say it: kind `Done` and no sentence. Changing the default kind would change
// this outcome.
Outcome Outcome::identified() {
    return Outcome{};
}

Outcome Outcome::initialized() {
    Outcome o;
    o.kind = RepoMade;
    return o;
}

Outcome Outcome::remote_set() {
    Outcome o;
    o.kind = RemoteSet;
    return o;
}

Outcome Outcome::up_to_date() {
    return outcome_cpp::done("Up to date: there is nothing to merge.");
}

// The sentence names only the new commit; the old one is accepted but not used.
Outcome Outcome::updated(const std::string& short_id, const std::optional<std::string>& /*old*/) {
    return outcome_cpp::said(Done, with("Updated to {}.", short_id));
}

Outcome Outcome::merged(const std::string& /*id*/, const std::string& short_id) {
    return outcome_cpp::said(Done, with("Merged: {}.", short_id));
}

// Each number has a whole sentence of its own, so that a translation need not assemble a plural
// from parts; 0 would take the plural one. The number is also kept in `count`, which spares a
// caller from reading it out of translated text.
Outcome Outcome::stopped(std::uint64_t files) {
    Outcome o = outcome_cpp::said(
        MergeStopped,
        with(files == 1 ? "The merge stopped: {} file conflicts. Settle it and mark it resolved, "
                          "then conclude the merge; or abort it."
                        : "The merge stopped: {} files conflict. Settle each and mark it "
                          "resolved, then conclude the merge; or abort it.",
             std::to_string(files)));
    o.count = files;
    return o;
}

Outcome Outcome::resolved(const paths::Path& path) {
    return outcome_cpp::said(Done, with("“{}” is marked as resolved.", paths::rel_str(path)));
}

Outcome Outcome::aborted() {
    return outcome_cpp::done("The merge was aborted.");
}

Outcome Outcome::fetched() {
    return outcome_cpp::done("Fetched.");
}

Outcome Outcome::pushed(const std::string& to, bool follows) {
    return outcome_cpp::said(
        Done, with(follows ? "Pushed to {}, which this branch follows from now on." : "Pushed to {}.", to));
}

Outcome Outcome::nothing_to_push() {
    return outcome_cpp::done("Nothing to push: the remote has all of this branch.");
}

// Has a kind of its own, unlike `nothing_to_push`, which is `Done`: a refused push can be told
// from a finished one without looking at the sentence.
Outcome Outcome::rejected() {
    return outcome_cpp::said(PushRejected,
                             std::string(i18n::tr("Not pushed: the remote has commits this branch does not "
                                                  "have. Pull them first, then push again.")));
}

Outcome Outcome::cancelled() {
    return outcome_cpp::said(Cancelled, std::string(i18n::tr("Cancelled.")));
}

Outcome Outcome::kept(const std::string& site, bool in_settings) {
    Outcome o = outcome_cpp::said(
        Done, with(in_settings ? "This system has no password store: the sign-in for “{}” is kept in "
                                 "settings.json, readable by anyone who can read your files."
                               : "The sign-in for “{}” is kept in the system's password store.",
                   site));
    // Only the sign-in written to the settings file has to be heeded; one in the password store is
    // ordinary news.
    o.heed = in_settings;
    return o;
}

// Still `Done`, because the sign-in can be used until the app ends, but always to be heeded. It
// fills two values, the site and the reason, and the reason is inserted as given, without
// translation here.
Outcome Outcome::held(const std::string& site, const std::string& why) {
    Outcome o = outcome_cpp::said(
        Done, i18n::fill(i18n::tr("The password store could not keep the sign-in for “{}” ({}). It is used "
                                  "until the app ends, and asked for again next time."),
                         {site, why}));
    o.heed = true;
    return o;
}

Outcome Outcome::forgotten(const std::string& host) {
    return outcome_cpp::said(Done, with("The sign-in for “{}” is forgotten.", host));
}

std::string Progress::told(std::uint8_t doing) const {
    // The order of the tests matters: a cancel that came too late must be caught before the plain
    // “Cancelling…”. The operation comes from the argument, not from the field `op`, and any
    // number other than push or pull reads as a fetch.
    std::string out(i18n::tr(cancelling && sending ? "The push can no longer be cancelled."
                             : cancelling          ? "Cancelling…"
                             : doing == op::push   ? "Pushing…"
                             : doing == op::pull   ? "Pulling…"
                                                   : "Fetching…"));
    // A total of 0 means not known yet, so no count is shown. The total, not the number done,
    // picks the singular: “0 of 1 object”, but “1 of 40 objects”.
    if (total != 0) {
        out += ' ';
        out += i18n::fill(i18n::tr(total == 1 ? "{} of {} object" : "{} of {} objects"),
                          {std::to_string(done), std::to_string(total)});
    }
    if (bytes != 0) {
        out += ", ";
        out += content::size_text(bytes);
    }
    // The remote's own message stands in only until a total is known, then the count replaces it.
    // It is appended as received, untranslated.
    if (total == 0 && !said.empty()) {
        out += ' ';
        out += said;
    }
    return out;
}

}  // namespace ostrel_core::git
