/*
 * Turns a repository state into toned lines, in the order they are to be shown. Reading and no
 * repository give one line each, and a failed read gives two: the warning and its cause. A
 * repository that was read gives its branch as the title, followed by a line for each condition
 * that holds. Those conditions are tested independently, so a merge, conflicts outside the vault
 * and stale facts can all show at once.
 */
#include "ostrel_core/git/summary.hpp"

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::git {

std::vector<StatusLine> summary(const State& state) {
    using i18n::tr;
    std::vector<StatusLine> out;
    if (std::holds_alternative<State::Reading>(state.kind)) {
        out.emplace_back(Tone::Info, tr("Reading the repository…"));
    } else if (std::holds_alternative<State::NoRepo>(state.kind)) {
        out.emplace_back(Tone::Info, tr("This vault is not a git repository."));
    } else if (const auto* failed = std::get_if<State::Failed>(&state.kind)) {
        out.emplace_back(Tone::Warn, tr("The repository could not be read."));
        out.emplace_back(Tone::Info, failed->problem.text());
    } else if (const Repo* repo = state.repo()) {
        // The title is added in either case, so a repository that was read gives at least one
        // line. A branch name is shown untranslated.
        out.emplace_back(Tone::Title,
                         repo->branch ? *repo->branch : std::string(tr("No branch (detached HEAD)")));
        if (repo->upstream) {
            // The arrows stand for commits ahead and behind: two ahead and none behind reads
            // "origin/main  ↑2 ↓0".
            out.emplace_back(Tone::Info, i18n::fill("{}  ↑{} ↓{}", {repo->upstream->name,
                                                                    std::to_string(repo->upstream->ahead),
                                                                    std::to_string(repo->upstream->behind)}));
        }
        if (repo->merging) out.emplace_back(Tone::Warn, tr("A merge is in progress."));
        if (!repo->outside.empty()) {
            out.emplace_back(Tone::Warn,
                             std::string(tr("Conflicts outside the vault, to settle with your git tool:")) +
                                 " " + listed(repo->outside));
        }
        // A stale state still holds a Repo, so the older facts stay on view with this note among
        // them.
        if (repo->stale) {
            out.emplace_back(Tone::Info, tr("The repository could not be read just now (a file was being "
                                            "written?): this is what was read before, and it is being read "
                                            "again."));
        }
        if (repo->lfs) {
            out.emplace_back(Tone::Warn,
                             tr("This repository uses Git LFS, which the app does not support: files "
                                "kept with it cannot be committed here."));
        }
        if (repo->changes.entries.empty())
            out.emplace_back(Tone::Info, tr("No changes since the last commit."));
    }
    return out;
}

}  // namespace ostrel_core::git
