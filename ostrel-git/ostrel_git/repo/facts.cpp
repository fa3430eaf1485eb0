/*
 * Gathers facts about a repository: a text search in an attributes file, the merge under way with
 * a name for it, and the configured identity. merge_of_now works on handles its caller has open,
 * while who finds and opens the repository itself. Failures are not told apart from absence: the
 * answer is false, none or empty text.
 */
#include "ostrel_git/repo/facts.hpp"

#include <fstream>
#include <memory>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/files.hpp"

namespace ostrel_git::repo {

namespace facts_cpp {

constexpr std::streamsize kMostAttributes = 65536;

// The short name of the first local or remote-tracking branch that points straight at `id`.
std::optional<std::string> branch_at(git_repository* repo, const git_oid& id) {
    git_reference_iterator* raw = nullptr;
    if (git_reference_iterator_new(&raw, repo) < 0) return std::nullopt;
    const std::unique_ptr<git_reference_iterator, decltype(&git_reference_iterator_free)> it(
        raw, &git_reference_iterator_free);
    // The count covers the whole walk and a good entry does not reset it, so the 1001st unreadable
    // one ends the search.
    for (int failures = 0;;) {
        git_reference* ref_raw = nullptr;
        const int rc = git_reference_next(&ref_raw, it.get());
        if (rc == GIT_ITEROVER) return std::nullopt;
        // An unreadable entry is passed over (the iterator has moved on past it), but not without end.
        if (rc < 0) {
            if (++failures > 1000) return std::nullopt;
            continue;
        }
        lib::Reference ref(ref_raw);
        if (!git_reference_is_branch(ref.get()) && !git_reference_is_remote(ref.get())) continue;
        // A symbolic reference, such as a remote's HEAD, has no direct target and gives null here,
        // so it cannot lend its name to the merge.
        const git_oid* target = git_reference_target(ref.get());
        if (target != nullptr && git_oid_equal(target, &id))
            return std::string(git_reference_shorthand(ref.get()));
    }
}

std::string config_text(git_config* config, const char* key) {
    lib::Buf buf;
    if (git_config_get_string_buf(&buf.buf, config, key) < 0) return {};
    return buf.text();
}

}  // namespace facts_cpp

bool uses_lfs(const Path& attributes) {
    std::ifstream file(attributes.bytes(), std::ios::binary);
    if (!file) return false;
    std::string bytes(static_cast<std::size_t>(facts_cpp::kMostAttributes), '\0');
    file.read(bytes.data(), facts_cpp::kMostAttributes);
    // A file shorter than the buffer sets eofbit and failbit, which bad() does not report: a
    // 300-byte file goes on, and gcount() trims the buffer to 300.
    if (file.bad()) return false;
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return ostrel_core::text::lossy(bytes).find("filter=lfs") != std::string::npos;
}

std::optional<MergeNow> merge_of_now(git_repository* repo, git_index* index, const Path& work,
                                     const Path& inside, const std::optional<std::string>& upstream) {
    const std::vector<std::string> heads = merge_heads(repo);
    if (heads.empty()) return std::nullopt;
    git_oid id;
    if (git_oid_fromstrn(&id, heads.front().data(), heads.front().size()) < 0) return std::nullopt;
    MergeNow m;
    m.head = lib::hex(id);
    git_oid at;
    // Tried before branch_at, which gives whichever matching branch the iterator meets first.
    if (upstream && git_reference_name_to_id(&at, repo, ("refs/remotes/" + *upstream).c_str()) == 0 &&
        git_oid_equal(&at, &id)) {
        m.name = *upstream;
    } else if (std::optional<std::string> branch = facts_cpp::branch_at(repo, id)) {
        m.name = std::move(*branch);
    } else {
        m.name = short_id(repo, m.head);
    }
    m.yours = yours(repo, index, work, inside);
    return m;
}

std::pair<std::string, std::string> who(const Path& vault) {
    lib::init();
    lib::Buf found;
    // The 1 lets the upward search cross file systems, so a vault on its own mount is still found
    // in a repository above it.
    if (git_repository_discover(&found.buf, vault.bytes().c_str(), 1, nullptr) < 0) return {};
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, found.buf.ptr) < 0) return {};
    lib::Repository repo(raw);
    git_config* config_raw = nullptr;
    // Both values come from one snapshot, so a change between the two reads cannot mix an old name
    // with a new address.
    if (git_repository_config_snapshot(&config_raw, repo.get()) < 0) return {};
    lib::Config config(config_raw);
    return {facts_cpp::config_text(config.get(), "user.name"),
            facts_cpp::config_text(config.get(), "user.email")};
}

}  // namespace ostrel_git::repo
