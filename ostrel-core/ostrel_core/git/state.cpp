#include "ostrel_core/git/state.hpp"

#include <algorithm>

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::git {

std::string Problem::text() const {
    if (const auto* m = std::get_if<Message>(&kind)) return m->text;
    if (std::holds_alternative<NoIdentity>(kind)) {
        return std::string(
            i18n::tr("Git does not know your name and e-mail address yet: a commit says who made it."));
    }
    const auto& s = std::get<SignIn>(kind);
    return i18n::fill(s.refused
                          ? i18n::tr("The sign-in that is kept for “{}” was not accepted. Sign in again.")
                          : i18n::tr("“{}” asks you to sign in."),
                      {s.host});
}

std::uint8_t Changes::kind(const paths::Path& path) const {
    auto at = std::lower_bound(entries.begin(), entries.end(), path,
                               [](const Entry& e, const paths::Path& p) { return e.path < p; });
    return at != entries.end() && at->path == path ? at->kind : unchanged;
}

}  // namespace ostrel_core::git
