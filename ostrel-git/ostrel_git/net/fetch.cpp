/*
 * Runs the network half of a fetch or pull and records what came. fetch and pull first settle from
 * the local repository which remote and branch are meant, then hand over to fetched, which
 * downloads the objects, moves the references and writes FETCH_HEAD. That file links the steps:
 * fetched fills it through fetch_heads, and pull reads it back through brought to learn the commit
 * to merge. The line format in fetch_head_line and the parser in brought must therefore change
 * together. The repository is opened anew for each step, so pull compares the branch's commit
 * before and after.
 */
#include "ostrel_git/net/fetch.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/net/proxy.hpp"
#include "ostrel_git/net/remote.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/noted_refs.hpp"
#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::net {

namespace fetch_cpp {

constexpr std::string_view kHeads = "refs/heads/";
constexpr std::string_view kFollowsNothing =
    "The branch follows no branch of a remote: there is nothing to merge.";
constexpr std::string_view kNotFetchable =
    "The branch follows “{}” of the remote “{}”, which this repository is not set up to fetch "
    "(remote.{}.fetch): there is nothing to pull it from. Pull with your git tool.";
constexpr std::string_view kGone =
    "The remote has no branch “{}” any more: there is nothing to pull. (What the repository remembers of it "
    "is not merged.)";
constexpr std::string_view kChanged =
    "The repository changed meanwhile (another program committed or checked out a branch). Nothing was "
    "merged; try again.";

// Every failure gives none, so a branch without a commit yet is none too; pull counts on two such
// answers being equal.
std::optional<std::string> commit_of(git_repository* repo, const std::string& branch) {
    git_oid oid;
    if (git_reference_name_to_id(&oid, repo, branch.c_str()) < 0) return std::nullopt;
    return lib::hex(oid);
}

// The strings as libgit2 takes them; they must outlive it.
struct Specs {
    // Only pointers are collected, no text is copied: `array` points into `pointers`, and those
    // point into the caller's strings. The cast is there because git_strarray wants char*, not
    // const char*.
    explicit Specs(const std::vector<std::string>& texts) {
        for (const std::string& t : texts) pointers.push_back(const_cast<char*>(t.c_str()));
        array = git_strarray{pointers.data(), pointers.size()};
    }
    std::vector<char*> pointers;
    git_strarray array{};
};

// One line of FETCH_HEAD, as libgit2 writes it: the object, the mark ("" for the one to merge), what the
// reference is (a branch, a tag or another by its full name) and where it came from.
std::string fetch_head_line(const git_remote_head& head, bool merge, const std::string& url) {
    constexpr std::string_view kTags = "refs/tags/";
    const std::string id = lib::hex(head.oid);
    const std::string_view ref = head.name;
    // HEAD has neither a description nor a "not-for-merge" mark, so brought, which looks for
    // "branch '…' of ", never takes this line for a branch.
    if (ref == "HEAD") return id + "\t\t" + url + "\n";
    const bool branch = ref.starts_with(kHeads);
    const bool tag = ref.starts_with(kTags);
    const std::string_view shown = branch ? ref.substr(kHeads.size()) : tag ? ref.substr(kTags.size()) : ref;
    // With `merge` false, refs/heads/main becomes the id, a tab, "not-for-merge", a tab and
    // "branch 'main' of <url>". With `merge` true the middle field is empty but both tabs stay,
    // since brought finds the description after the second one.
    return id + "\t" + (merge ? "" : "not-for-merge") + "\t" +
           (branch ? "branch "
            : tag  ? "tag "
                   : "") +
           "'" + std::string(shown) + "' of " + url + "\n";
}

// FETCH_HEAD as libgit2's own fetch wrote it: for each fetch rule of `rules` in turn, a line for each
// reference of the remote it fetched, in the remote's order, and after those of the rule "refs/heads/*:…"
// every tag where `tags` says all are fetched; a rule that names one branch marks its first as the one to
// merge. Empty when there is no line.
std::string fetch_heads(git_remote* remote, const std::vector<std::string>& rules,
                        git_remote_autotag_option_t tags, const std::string& url) {
    const git_remote_head** heads = nullptr;
    std::size_t count = 0;
    // The list is the one the remote sent when connected; libgit2 keeps it on the handle, so this
    // works after the disconnect.
    if (git_remote_ls(&heads, &count, remote) < 0) return {};
    std::string out;
    for (const std::string& rule : rules) {
        git_refspec* raw = nullptr;
        // A rule starting with "^" only excludes references and brings none, so it gives no lines;
        // one that cannot be parsed is passed over the same way.
        if (rule.starts_with('^') || git_refspec_parse(&raw, rule.c_str(), 1) < 0) continue;
        const std::unique_ptr<git_refspec, decltype(&git_refspec_free)> spec(raw, &git_refspec_free);
        const bool all_branches = std::string_view(git_refspec_src(spec.get())) == "refs/heads/*";
        bool merge = std::string_view(git_refspec_src(spec.get())).find('*') == std::string_view::npos;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view ref = heads[i]->name;
            // Where git is told to fetch every tag, the tags come along after the branches.
            const bool tag_along = all_branches && tags == GIT_REMOTE_DOWNLOAD_TAGS_ALL &&
                                   ref.starts_with("refs/tags/") && !ref.ends_with("^{}");
            // The names ending in "^{}" are the remote's entries for what an annotated tag points
            // to, not references, hence their exclusion above.
            if (!tag_along && !git_refspec_src_matches(spec.get(), heads[i]->name)) continue;
            out += fetch_head_line(*heads[i], merge, url);
            merge = false;
        }
    }
    return out;
}

}  // namespace fetch_cpp

std::optional<std::string> checked_out(git_repository* repo) {
    git_reference* raw = nullptr;
    // HEAD is looked up without being resolved, so a branch that has no commit yet is still named.
    // A detached HEAD is a direct reference and gives none.
    if (git_reference_lookup(&raw, repo, "HEAD") < 0) return std::nullopt;
    const lib::Reference head(raw);
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::nullopt;
    const std::string target = git_reference_symbolic_target(head.get());
    // The name goes on into texts and comparisons as UTF-8; one that is not valid UTF-8 counts as
    // none.
    if (!ostrel_core::text::is_valid_utf8(target)) return std::nullopt;
    return target;
}

std::optional<Ended> fetched(const ostrel_core::paths::Path& vault, Wire& wire, const std::string& name,
                             const std::string& source, const std::string& target) {
    std::expected<repo::Place, Problem> at = repo::place(vault);
    if (!at) return std::move(at.error());
    git_repository* repo = at->repo.get();
    std::expected<Checked, Problem> checked = remote(repo, name, false, wire);
    if (!checked) return std::move(checked.error());
    // This has to stay ahead of the download: a Problem here ends the run before anything is
    // fetched. It is also the last check a planning run passes through.
    if (std::optional<Problem> off = wire.bound(source, checked->address, target)) return std::move(*off);

    std::expected<lib::Remote, Problem> handle = unnamed(repo, *checked);
    if (!handle) return std::move(handle.error());
    git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
    options.callbacks = wire.callbacks();
    // Declared beside the options and handed over by reference, so that the text lives as long as
    // the options that may point to it.
    std::string proxy_url;
    options.proxy_opts = proxy(repo, name, proxy_url);
    // The rules come from the checked remote. When there are none, the download gets nullptr, and
    // libgit2 then falls back on the handle's own refspecs.
    fetch_cpp::Specs specs(checked->remote.fetch);
    const Watch watch = wire.watch();
    // The objects first; the references after, as a step of the app's own: libgit2 would write them with
    // no moment to note its locks in, and a kill there would leave a lock that nothing could tell from
    // another program's.
    if (const int rc =
            git_remote_download(handle->get(), specs.pointers.empty() ? nullptr : &specs.array, &options);
        rc < 0)
        return ended_by(wire.failed(fault_of(rc), checked->address));
    // What the remote has stays known without the connection.
    (void)git_remote_disconnect(handle->get());
    // Both guards, this one and `noted` below, live until the function returns, so they span the
    // reference updates and the writing of FETCH_HEAD. Each is asked for its problem before any
    // reference moves.
    const repo::Marking marking(
        repo, repo::WorkUpdate{"", std::nullopt, "", repo::WorkUpdate::Kind::Refs, "fetch"});
    if (marking.problem) return std::move(*marking.problem);
    const repo::NotedRefs noted(repo);
    if (noted.problem) return std::move(*noted.problem);
    const std::string url = git_remote_url(handle->get());
    const std::string log = "fetch " + url;
    // The options start out unspecified, so the handle's own setting normally decides. The one
    // value goes to both git_remote_update_tips and fetch_heads, which keeps the tags listed in
    // FETCH_HEAD in step with the tag rule used for the references.
    const git_remote_autotag_option_t tags = options.download_tags != GIT_REMOTE_DOWNLOAD_TAGS_UNSPECIFIED
                                                 ? options.download_tags
                                                 : git_remote_autotag(handle->get());
    // The 0 tells libgit2 not to write FETCH_HEAD itself; that is done below with write_noted,
    // after the references.
    if (const int rc = git_remote_update_tips(handle->get(), &options.callbacks, 0, tags, log.c_str());
        rc < 0)
        return ended_by(wire.failed(fault_of(rc), checked->address));
    const std::string heads = fetch_cpp::fetch_heads(handle->get(), checked->remote.fetch, tags, url);
    // Without a line the file is not touched, so an older FETCH_HEAD would survive here. That is
    // why pull removes it beforehand.
    if (!heads.empty()) {
        if (std::optional<Problem> p = repo::write_noted(repo, "FETCH_HEAD", heads)) return std::move(*p);
    }
    // None means done; callers treat any value as the end of their run.
    return std::nullopt;
}

Ended fetch(const ostrel_core::paths::Path& vault, Wire& wire) {
    std::string name = "origin";
    std::string source;
    {
        std::expected<repo::Place, Problem> at = repo::place(vault);
        if (!at) return std::move(at.error());
        // On a detached HEAD `source` stays empty and `name` stays "origin". A branch that follows
        // nothing keeps "origin" too, but is still named as the source.
        if (std::optional<std::string> branch = checked_out(at->repo.get())) {
            std::expected<repo::Followed, Problem> followed = repo::follows(at->repo.get(), *branch);
            if (!followed) return std::move(followed.error());
            if (*followed) name = (*followed)->first;
            source = std::move(*branch);
        }
    }
    // The empty target says that no single branch of the remote is meant. The block above has
    // closed its repository by now, as fetched opens its own.
    if (std::optional<Ended> off = fetched(vault, wire, name, source, "")) return std::move(*off);
    return Fetched{};
}

std::variant<repo::Pulled, Cancelled, Problem> pull(const ostrel_core::paths::Path& vault, Wire& wire) {
    using namespace fetch_cpp;
    repo::Pulled out;
    out.plain = false;
    std::string name;
    std::string merge;
    {
        std::expected<repo::Place, Problem> at = repo::place(vault);
        if (!at) return std::move(at.error());
        git_repository* repo = at->repo.get();
        std::expected<std::string, Problem> into = repo::merged_into(repo);
        if (!into) return std::move(into.error());
        out.branch = std::move(*into);
        // Taken before the network is used and compared again after the fetch, since other
        // programs can commit while the download runs.
        out.head = commit_of(repo, out.branch);
        std::expected<repo::Followed, Problem> followed = repo::follows(repo, out.branch);
        if (!followed) return std::move(followed.error());
        if (std::optional<Problem> locked = repo::unlocked(repo)) return std::move(*locked);
        git_index* index_raw = nullptr;
        if (int rc = git_repository_index(&index_raw, repo); rc < 0) return repo::told(lib::last(rc));
        const lib::Index index(index_raw);
        // Local changes end the pull here, before anything is downloaded.
        if (std::optional<Problem> changes = repo::without_changes(repo, index.get(), at->work, at->inside))
            return std::move(*changes);
        // A branch that follows nothing is pulled from the branch of the same name on "origin":
        // refs/heads/topic gives `merge` refs/heads/topic and `follow` true.
        out.follow = !*followed;
        name = *followed ? (*followed)->first : "origin";
        merge = *followed ? (*followed)->second : out.branch;
        std::expected<Checked, Problem> checked = remote(repo, name, false, wire);
        if (!checked) return std::move(checked.error());
        // Without a local name for the remote's branch under the fetch rules, there is nothing to
        // pull from. A branch that follows nothing then gets the plainer refusal, as “origin” was
        // only assumed for it.
        std::optional<std::string> upstream = known_as(checked->remote, merge);
        if (!upstream) {
            if (out.follow) return repo::refused(kFollowsNothing);
            const std::string short_name = ostrel_core::text::lossy(short_branch(merge));
            const std::string remote_name = ostrel_core::text::lossy(name);
            return Problem{Problem::Message{ostrel_core::i18n::fill(ostrel_core::i18n::tr(kNotFetchable),
                                                                    {short_name, remote_name, remote_name})}};
        }
        out.upstream = std::move(*upstream);
        // A FETCH_HEAD left from before must not be taken for what this fetch brought.
        if (!wire.planning) std::remove((std::string(git_repository_path(repo)) + "FETCH_HEAD").c_str());
    }
    if (std::optional<Ended> off = fetched(vault, wire, name, out.branch, merge)) {
        // Any end other than a Problem is passed on as Cancelled, since pull has no further way to
        // stop early.
        if (Problem* problem = std::get_if<Problem>(&*off)) return std::move(*problem);
        return Cancelled{};
    }
    repo::hooks::reach(repo::hooks::At::AfterFetch);
    std::expected<repo::Place, Problem> at = repo::place(vault);
    if (!at) return std::move(at.error());
    // Asks FETCH_HEAD and not the remembered upstream reference: that one can still exist after
    // the branch was deleted on the remote, and would offer an old commit for merging.
    std::optional<std::string> id = brought(at->repo.get(), merge);
    if (!id) {
        if (out.follow) return repo::refused(kFollowsNothing);
        return Problem{
            Problem::Message{ostrel_core::git::with(kGone, ostrel_core::text::lossy(short_branch(merge)))}};
    }
    // Compares the commit of the same branch with the one noted at the start. Two missing commits
    // are equal, so a branch without commits passes.
    if (commit_of(at->repo.get(), out.branch) != out.head) return repo::refused(kChanged);
    out.upstream_id = std::move(*id);
    return out;
}

std::optional<std::string> brought(git_repository* repo, std::string_view merge) {
    using namespace fetch_cpp;
    if (merge.size() <= 10 || !merge.starts_with(kHeads)) return std::nullopt;
    std::ifstream file(std::string(git_repository_path(repo)) + "FETCH_HEAD", std::ios::binary);
    if (!file) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    // The closing quote and " of " belong to the pattern, so a search for "main" does not hit
    // "branch 'main2' of …".
    const std::string described = "branch '" + std::string(short_branch(merge)) + "' of ";
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a newline is read too: its end is the text's size, and `at` then
        // lands beyond it and ends the loop.
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::size_t second = line.find('\t', tab + 1);
        // The middle field is not looked at, so lines marked "not-for-merge" count as well; under
        // a "*" rule all branch lines carry that mark. The first usable match wins.
        if (second == std::string_view::npos || !line.substr(second + 1).starts_with(described)) continue;
        const std::string_view id = line.substr(0, tab);
        git_oid oid;
        // The length is checked apart because git_oid_fromstrn also accepts a shortened id, which
        // would be filled up with zeros.
        if (id.size() != GIT_OID_HEXSZ || git_oid_fromstrn(&oid, id.data(), id.size()) < 0) continue;
        return lib::hex(oid);
    }
    return std::nullopt;
}

}  // namespace ostrel_git::net
