/*
 * Answers from the git configuration which remote a branch talks to and which branch there it
 * follows, and can set a branch's upstream in the repository's own settings. The branch's remote
 * and merge keys are looked up in a snapshot; what belongs to the remote itself, its addresses and
 * refspecs, is gathered by walking the entries. Starting from a folder, the path runs through the
 * repository found there, its HEAD and that branch's remote to an address, which is then turned
 * into a site. Writing goes through `write_settings`, so that both keys land in one step.
 */
#include "ostrel_git/repo/remote.hpp"

#include <memory>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/address.hpp"
#include "ostrel_git/repo/settings.hpp"

namespace ostrel_git::repo {

namespace remote_cpp {

constexpr std::string_view kHeads = "refs/heads/";

// A configuration value; none when it is unset, empty or cannot be read.
std::optional<std::string> value(git_config* config, const std::string& key) {
    lib::Buf buf;
    if (git_config_get_string_buf(&buf.buf, config, key.c_str()) < 0) return std::nullopt;
    std::string text = buf.text();
    if (text.empty()) return std::nullopt;
    return text;
}

std::string_view short_name(std::string_view branch) {
    // Gives "topic" for "refs/heads/topic" and leaves a short name as it is. The result is a view
    // into the caller's text, so callers copy it before building keys.
    if (branch.starts_with(kHeads)) branch.remove_prefix(kHeads.size());
    return branch;
}

// The address with its longest prefix that a url.<base>.insteadOf names replaced by that base.
std::string instead(std::string url, const std::vector<std::pair<std::string, std::string>>& rules) {
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& rule : rules) {
        // With rules for "w:" and "w:team/", the address "w:team/x" takes the second. Of two
        // equally long prefixes the first one read stays, because only a longer one replaces it.
        if (url.starts_with(rule.first) && (best == nullptr || rule.first.size() > best->first.size()))
            best = &rule;
    }
    // One replacement is made; the new address is not matched against the rules again.
    if (best != nullptr) url = best->second + url.substr(best->first.size());
    return url;
}

// Every value of `key` in the configuration, in its order, read by walking it (see `remote_url`).
std::vector<std::string> values_of(git_config* config, std::string_view key) {
    std::vector<std::string> out;
    git_config_iterator* raw = nullptr;
    if (git_config_iterator_new(&raw, config) < 0) return out;
    const std::unique_ptr<git_config_iterator, decltype(&git_config_iterator_free)> it(
        raw, &git_config_iterator_free);
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, it.get()) == 0) {
        // The entry belongs to the iterator, so its value is copied before the walk goes on.
        // libgit2 gives section and variable names in lower case, so `key` has to be written that
        // way; a key without a value is passed over.
        if (entry->name == key && entry->value != nullptr) out.emplace_back(entry->value);
    }
    return out;
}

}  // namespace remote_cpp

// Read by walking the configuration: libgit2 1.5.1's remote lookup, like every reading of the
// configuration by a regular expression, leaks PCRE2's match data at each entry that does not match, and
// the state is read every few seconds. Single values: the last one wins, as in git.
std::optional<Configured> configured(git_config* config, const std::string& name) {
    git_config_iterator* raw = nullptr;
    if (git_config_iterator_new(&raw, config) < 0) return std::nullopt;
    const std::unique_ptr<git_config_iterator, decltype(&git_config_iterator_free)> it(
        raw, &git_config_iterator_free);
    // The closing dot keeps the remote "origin" from also taking the entries of "origin2".
    const std::string prefix = "remote." + name + ".";
    // Kept apart from `out.url` so that a remote with no url entry can be told from one whose url
    // is empty.
    std::optional<std::string> url;
    Configured out;
    out.name = name;
    std::vector<std::pair<std::string, std::string>> rules;  // (prefix, base)
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, it.get()) == 0) {
        const std::string_view entry_name = entry->name;
        // A key written without "=" has a null value, from which no string_view may be made; it is
        // read as empty text here.
        const std::string_view value = entry->value != nullptr ? entry->value : "";
        if (entry_name.starts_with(prefix)) {
            // The rest is compared whole: for a remote "a", the entry "remote.a.b.url" leaves
            // "b.url", which is none of the keys below.
            const std::string_view key = entry_name.substr(prefix.size());
            if (key == "url") {
                url = std::string(value);
            } else if (key == "pushurl") {
                out.push_url = std::string(value);
            } else if (key == "fetch") {
                out.fetch.emplace_back(value);
            } else if (key == "push") {
                out.push.emplace_back(value);
            } else if (key == "mirror") {
                // A key without a value is true; one that is no truth value counts as no rule.
                int on = 1;
                if (entry->value != nullptr && git_config_parse_bool(&on, entry->value) < 0) on = 0;
                out.mirror = on != 0;
            }
        } else if (entry_name.starts_with("url.") && entry_name.ends_with(".insteadof") &&
                   entry_name.size() > std::string_view("url..insteadof").size() && !value.empty()) {
            // Cuts off "url." (4) and ".insteadof" (10): "url.base:.insteadof" has 19 characters,
            // and the 5 from position 4 are "base:". The length test above keeps out
            // "url.insteadof", whose 13 characters pass both other tests by sharing one dot and
            // would make this count wrap below zero.
            rules.emplace_back(value, entry_name.substr(4, entry_name.size() - 4 - 10));
        }
    }
    if (!url) return std::nullopt;
    // Done after the walk, since a rule may stand behind the address it applies to.
    out.url = remote_cpp::instead(std::move(*url), rules);
    // Without a pushurl entry this stays unset; the fetch address is not copied into it.
    if (out.push_url) out.push_url = remote_cpp::instead(std::move(*out.push_url), rules);
    return out;
}

std::optional<std::string> upstream_name(git_repository* repo, std::string_view branch) {
    const std::string name(remote_cpp::short_name(branch));
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) < 0) return std::nullopt;
    lib::Config config(raw);
    const auto remote = remote_cpp::value(config.get(), "branch." + name + ".remote");
    const auto merge = remote_cpp::value(config.get(), "branch." + name + ".merge");
    if (!remote || !merge) return std::nullopt;
    if (*remote == ".") return merge;
    for (const std::string& fetch : remote_cpp::values_of(config.get(), "remote." + *remote + ".fetch")) {
        git_refspec* spec_raw = nullptr;
        // The 1 asks for a fetch refspec. One that cannot be parsed is skipped, so a later one may
        // still match.
        if (git_refspec_parse(&spec_raw, fetch.c_str(), 1) < 0) continue;
        const std::unique_ptr<git_refspec, decltype(&git_refspec_free)> spec(spec_raw, &git_refspec_free);
        if (!git_refspec_src_matches(spec.get(), merge->c_str())) continue;
        lib::Buf out;
        if (git_refspec_transform(&out.buf, spec.get(), merge->c_str()) < 0) return std::nullopt;
        return out.text();
    }
    return std::nullopt;
}

std::optional<std::string> spoken_to(git_repository* repo, git_reference* head) {
    // Stays in force for a null or detached HEAD, for a branch name that is not UTF-8, and when
    // the snapshot below cannot be taken.
    std::string name = "origin";
    if (head != nullptr && git_reference_type(head) == GIT_REFERENCE_SYMBOLIC) {
        const std::string_view target = git_reference_symbolic_target(head);
        if (ostrel_core::text::is_valid_utf8(target) && target.size() > remote_cpp::kHeads.size() &&
            target.starts_with(remote_cpp::kHeads)) {
            const std::string branch(target.substr(remote_cpp::kHeads.size()));
            git_config* raw = nullptr;
            if (git_repository_config_snapshot(&raw, repo) == 0) {
                lib::Config config(raw);
                const auto remote = remote_cpp::value(config.get(), "branch." + branch + ".remote");
                const auto merge = remote_cpp::value(config.get(), "branch." + branch + ".merge");
                // Both keys have to be there, though the merge value itself is not used.
                if (remote && *remote != "." && merge) name = *remote;
            }
        }
    }
    git_config* raw = nullptr;
    // Here a failed snapshot ends the search with no answer, while the one above merely leaves
    // "origin" chosen.
    if (git_repository_config_snapshot(&raw, repo) < 0) return std::nullopt;
    lib::Config config(raw);
    const std::optional<Configured> remote = configured(config.get(), name);
    const std::optional<std::string> url = remote ? std::optional(remote->url) : std::nullopt;
    if (!url || !ostrel_core::text::is_valid_utf8(*url)) return std::nullopt;
    return url;
}

std::optional<std::string> site_at(const ostrel_core::paths::Path& folder) {
    // libgit2 has to be initialised before its first call. The other functions here are handed an
    // open repository or configuration; this one starts from a bare folder.
    lib::init();
    lib::Buf found;
    // Searches upward from the folder; the 1 lets the search cross into another file system, and
    // no ceiling folder is set.
    if (git_repository_discover(&found.buf, folder.bytes().c_str(), 1, nullptr) < 0) return std::nullopt;
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, found.buf.ptr) < 0) return std::nullopt;
    lib::Repository repo(raw);
    git_reference* head_raw = nullptr;
    // The lookup does not resolve HEAD, so a branch that has no commit yet still yields its name.
    if (git_reference_lookup(&head_raw, repo.get(), "HEAD") < 0) return std::nullopt;
    lib::Reference head(head_raw);
    const std::optional<std::string> address = spoken_to(repo.get(), head.get());
    return address ? site(*address) : std::nullopt;
}

std::expected<Followed, ostrel_core::git::Problem> follows(git_repository* repo, std::string_view branch) {
    const std::string name(remote_cpp::short_name(branch));
    git_config* raw = nullptr;
    if (int rc = git_repository_config_snapshot(&raw, repo); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    lib::Config config(raw);
    const auto remote = remote_cpp::value(config.get(), "branch." + name + ".remote");
    const auto merge = remote_cpp::value(config.get(), "branch." + name + ".merge");
    // An unset remote compares unequal to ".". This comes before the test for half a setup, so "."
    // is refused with this message whether or not a merge value is set.
    if (remote == ".") {
        return std::unexpected(refused(
            "This branch follows a branch of this repository, not one of a remote: fetching, pulling and "
            "pushing it are not supported here. Use your git tool."));
    }
    if (remote && merge) return Followed(std::pair{*remote, *merge});
    // `value` reports an empty setting as unset, so two empty keys also count as following
    // nothing.
    if (!remote && !merge) return Followed();
    return std::unexpected(
        refused("This branch is set up to follow a branch only by half (branch.<name>.remote without "
                "branch.<name>.merge, "
                "or the other way round). Set that right with your git tool."));
}

std::expected<bool, ostrel_core::git::Problem> follow(git_repository* repo, std::string_view branch,
                                                      const std::string& remote, const std::string& merge) {
    const std::string name(remote_cpp::short_name(branch));
    git_config* raw = nullptr;
    if (int rc = git_repository_config(&raw, repo); rc < 0) return std::unexpected(told(lib::last(rc)));
    lib::Config all(raw);
    git_config* local_raw = nullptr;
    // Narrows the check to the repository's own level: a key set in the user's global
    // configuration does not stop the write.
    if (int rc = git_config_open_level(&local_raw, all.get(), GIT_CONFIG_LEVEL_LOCAL); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    lib::Config local(local_raw);
    const std::string remote_key = "branch." + name + ".remote";
    const std::string merge_key = "branch." + name + ".merge";
    git_config_entry* entry = nullptr;
    for (const std::string* key : {&remote_key, &merge_key}) {
        // Presence alone counts: a key with an empty value also stops the write, although
        // `follows` would treat it as unset.
        if (git_config_get_entry(&entry, local.get(), key->c_str()) == 0) {
            git_config_entry_free(entry);
            return false;
        }
    }
    // Both keys go in together, because `follows` refuses a branch that has just one of them.
    if (std::optional<ostrel_core::git::Problem> failed =
            write_settings(repo, "follow", {{remote_key, remote}, {merge_key, merge}}))
        return std::unexpected(std::move(*failed));
    return true;
}

}  // namespace ostrel_git::repo
