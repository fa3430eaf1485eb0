/*
 * Each entry point checks its input before changing anything, then either creates a repository or
 * changes settings in an existing one. identify and set_remote share one path: local_config finds
 * the repository from the vault's folder, and write_settings receives its handle with the keys and
 * values. An empty optional means success; refusals and libgit2 errors come back as a Problem.
 */
#include "ostrel_git/repo/setup.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/address.hpp"
#include "ostrel_git/repo/settings.hpp"

namespace ostrel_git::repo {

namespace setup_cpp {

constexpr std::string_view kInRepository = "This folder is in a git repository already.";
constexpr std::string_view kIdentity =
    "A name and an e-mail address are both needed, without <, > or line breaks.";
constexpr std::string_view kHttpsOnly =
    "Only https:// addresses can be used as a remote in this version (SSH remotes are not supported yet).";
constexpr std::string_view kPassword =
    "A password in the address would be kept in plain text in the repository's settings. Give the address "
    "without it, and sign in with “Git: Sign in…”.";
constexpr std::string_view kBlanks = " \t\n\v\f\r";

// The repository holding `vault`, and its own configuration level.
struct Local {
    // Declared before `config`, so it is destroyed after it.
    lib::Repository repo;
    lib::Config config;
};
// Searches from the vault up through its parent folders, across file system borders too (the
// argument 1), so the vault may be a subfolder of the repository.
std::expected<Local, Problem> local_config(const Path& vault) {
    lib::init();
    lib::Buf found;
    if (int rc = git_repository_discover(&found.buf, vault.bytes().c_str(), 1, nullptr); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    std::expected<lib::Repository, lib::Error> repo = open_found(found.buf.ptr);
    if (!repo) return std::unexpected(told(repo.error()));
    git_config* raw = nullptr;
    if (int rc = git_repository_config(&raw, repo->get()); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Config all(raw);
    git_config* local = nullptr;
    // Only the local level is handed out, so has_origin does not see a remote.origin key of the
    // user's global or system configuration.
    if (int rc = git_config_open_level(&local, all.get(), GIT_CONFIG_LEVEL_LOCAL); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    return Local{std::move(*repo), lib::Config(local)};
}

// Whether any key of the remote "origin" is set. The configuration is walked rather than asked through
// git_remote_lookup, which leaks in libgit2 1.5.1.
bool has_origin(git_config* config) {
    git_config_iterator* raw = nullptr;
    if (git_config_iterator_new(&raw, config) < 0) return false;
    const std::unique_ptr<git_config_iterator, decltype(&git_config_iterator_free)> it(
        raw, &git_config_iterator_free);
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, it.get()) == 0) {
        // The closing dot keeps a remote such as "origin2" from matching. One key is enough, even
        // a lone remote.origin.pushurl.
        if (std::string_view(entry->name).starts_with("remote.origin.")) return true;
    }
    return false;
}

}  // namespace setup_cpp

std::optional<Problem> init(const Path& vault) {
    using namespace setup_cpp;
    lib::init();
    lib::Buf found;
    // A repository in a parent folder counts as well, so a vault inside a larger work tree is
    // refused. Only "not found" lets the creation go on; other errors are reported.
    if (int rc = git_repository_discover(&found.buf, vault.bytes().c_str(), 1, nullptr); rc == 0) {
        return refused(kInRepository);
    } else if (rc != GIT_ENOTFOUND) {
        return told(lib::last(rc));
    }
    std::string branch = "main";
    git_config* raw = nullptr;
    // No repository exists yet, so the default configuration is read. When it cannot be opened, or
    // the value is missing or blank, "main" stays.
    if (git_config_open_default(&raw) == 0) {
        const lib::Config config(raw);
        lib::Buf value;
        if (git_config_get_string_buf(&value.buf, config.get(), "init.defaultBranch") == 0 &&
            !ostrel_core::text::is_blank(value.text()))
            branch = value.text();
    }
    // MKDIR and MKPATH create missing folders. NO_REINIT makes the call fail if a repository has
    // appeared in the folder since the search above.
    git_repository_init_options opts = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    opts.flags = GIT_REPOSITORY_INIT_MKDIR | GIT_REPOSITORY_INIT_MKPATH |
                 GIT_REPOSITORY_INIT_EXTERNAL_TEMPLATE | GIT_REPOSITORY_INIT_NO_REINIT;
    // The options only borrow this pointer, so `branch` must stay unchanged and alive until the
    // call below returns.
    opts.initial_head = branch.c_str();
    git_repository* made = nullptr;
    const int rc = git_repository_init_ext(&made, vault.bytes().c_str(), &opts);
    git_repository_free(made);
    if (rc < 0) return told(lib::last(rc));
    return std::nullopt;
}

std::optional<Problem> identify(const Path& vault, std::string_view name, std::string_view email) {
    using namespace setup_cpp;
    // Trimming comes first, so a value of blanks alone is refused as empty. Git writes an identity
    // as "name <address>", where angle brackets or line breaks inside a value would blur its
    // limits.
    const std::string who(ostrel_core::text::trim(name)), mail(ostrel_core::text::trim(email));
    for (const std::string* s : {&who, &mail}) {
        if (s->empty() || s->find_first_of("<>\n\r") != std::string::npos) return refused(kIdentity);
    }
    std::expected<Local, Problem> at = local_config(vault);
    if (!at) return std::move(at.error());
    return write_settings(at->repo.get(), "identify", {{"user.name", who}, {"user.email", mail}});
}

std::optional<Problem> set_remote(const Path& vault, std::string_view typed) {
    using namespace setup_cpp;
    const std::string url(ostrel_core::text::trim(typed));
    if (url.size() <= 7 || !url.starts_with("https://") || host(url).empty() ||
        url.find_first_of(kBlanks) != std::string::npos)
        return refused(kHttpsOnly);
    if (const std::optional<Address> parts = address(url);
        parts && parts->userinfo && parts->userinfo->find(':') != std::string_view::npos)
        return refused(kPassword);
    std::expected<Local, Problem> at = local_config(vault);
    if (!at) return std::move(at.error());
    // What git_remote_create writes: the address and the default fetch refspec.
    std::vector<std::pair<std::string, std::string>> settings{{"remote.origin.url", url}};
    // The fetch refspec is added only for a new remote; an existing "origin" gets a new address
    // and keeps the refspecs it has.
    if (!has_origin(at->config.get()))
        settings.emplace_back("remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*");
    return write_settings(at->repo.get(), "remote", settings);
}

}  // namespace ostrel_git::repo
