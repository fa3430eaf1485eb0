#include "ostrel_git/repo/settings.hpp"

#include <memory>

#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo {

namespace settings_cpp {

// git's refusal to take a lock that is there is told as the lock of the settings it is, not of the index.
Problem settings_told(git_repository* repo, int rc) {
    if (rc == GIT_ELOCKED) {
        if (std::optional<Problem> locked = settings_unlocked(repo)) return std::move(*locked);
    }
    return told(lib::last(rc));
}

}  // namespace settings_cpp

std::optional<Problem> write_settings(git_repository* repo, git_config* local, std::string_view purpose,
                                      const std::vector<std::pair<std::string, std::string>>& settings) {
    using namespace settings_cpp;
    if (std::optional<Problem> locked = settings_unlocked(repo)) return locked;
    WorkUpdate step;
    step.kind = WorkUpdate::Kind::Settings;
    step.log = std::string(purpose);
    step.settings = settings;
    const Marking marking(repo, std::move(step));
    if (marking.problem) return marking.problem;
    // Every key goes into git's lock of the file, which is renamed into place once: a second key's
    // failure, or a kill, leaves none of them written.
    git_transaction* raw = nullptr;
    if (int rc = git_config_lock(&raw, local); rc < 0) return settings_told(repo, rc);
    // The lock is noted in the step's record as soon as it is held, and as given up once git renamed it
    // into place or removed it (the transaction freed).
    const std::string held = std::string(git_repository_commondir(repo)) + "config.lock";
    holding(held);
    const auto free_lock = [&held](git_transaction* t) {
        git_transaction_free(t);
        released(held);
    };
    const std::unique_ptr<git_transaction, decltype(free_lock)> lock(raw, free_lock);
    for (const auto& [key, value] : settings) {
        if (int rc = git_config_set_string(local, key.c_str(), value.c_str()); rc < 0)
            return settings_told(repo, rc);
    }
    hooks::reach(hooks::At::WritingSettings);
    if (int rc = git_transaction_commit(lock.get()); rc < 0) return settings_told(repo, rc);
    hooks::reach(hooks::At::WroteSettings);
    return std::nullopt;
}

}  // namespace ostrel_git::repo
