/*
 * Turns what was read of a repository into ordered changes, problem sentences and hints.
 * Changes::of sorts the entries and drops repeated paths; kind and within then find paths by
 * binary search and depend on that order. An entries vector filled in another way must keep the
 * same order, or lookups miss files. Problem::text returns translated text, while remote_hints
 * leaves translation to its caller.
 */
#include "ostrel_core/git/state.hpp"

#include <algorithm>
#include <numeric>

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::git {

namespace state_cpp {

// A path's sort key: its components joined by NUL, a byte no component holds. Bytewise order of the keys is
// the component-wise order of the paths, and equal keys are equal paths.
std::string sort_key(const paths::Path& path) {
    std::string key;
    key.reserve(path.bytes().size());
    paths::ComponentCursor cursor(path.bytes());
    std::string_view component;
    bool first = true;
    while (cursor.next(component)) {
        // With NUL between components, "a/b" sorts before "a b", since 0 is below the space
        // (0x20). A slash (0x2F) would put it after.
        if (!first) key += '\0';
        key += component;
        first = false;
    }
    return key;
}

}  // namespace state_cpp

std::string Problem::text() const {
    if (const auto* m = std::get_if<Message>(&kind)) return m->text;
    if (std::holds_alternative<NoIdentity>(kind)) {
        return std::string(
            i18n::tr("Git does not know your name and e-mail address yet: a commit says who made it."));
    }
    // Message and NoIdentity have returned above, so SignIn is the alternative left; a new one in
    // the variant needs its own branch here, or std::get throws.
    const auto& s = std::get<SignIn>(kind);
    return i18n::fill(
        s.refused && s.held ? i18n::tr("The sign-in given for “{}” was not accepted. Sign in again.")
        : s.refused ? i18n::tr("The sign-in that is kept for “{}” was not accepted. Sign in again.")
                    : i18n::tr("“{}” asks you to sign in."),
        {s.host});
}

Changes Changes::of(std::vector<Entry> entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const Entry& e : entries) keys.push_back(state_cpp::sort_key(e.path));
    std::vector<std::uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    // Indices are sorted instead of entries, so keys[i] keeps belonging to entries[i]. Stability
    // keeps equal paths in the order given, which lets the loop below keep the first.
    std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    Changes out;
    out.entries.reserve(entries.size());
    const std::string* last = nullptr;
    for (const std::uint32_t i : order) {
        // Equal keys are neighbours after the sort, so comparing with the last key kept finds
        // every duplicate.
        if (last != nullptr && *last == keys[i]) continue;
        out.entries.push_back(std::move(entries[i]));
        last = &keys[i];
    }
    return out;
}

std::uint8_t Changes::kind(const paths::Path& path) const {
    // The path's own "<" must order paths as sort_key does, or this search looks in the wrong
    // place.
    auto at = std::lower_bound(entries.begin(), entries.end(), path,
                               [](const Entry& e, const paths::Path& p) { return e.path < p; });
    return at != entries.end() && at->path == path ? at->kind : unchanged;
}

bool Changes::within(const paths::Path& folder) const {
    // The files below a folder sort right after it, before every path that is not below it.
    auto at = std::upper_bound(entries.begin(), entries.end(), folder,
                               [](const paths::Path& p, const Entry& e) { return p < e.path; });
    // upper_bound steps past an entry for the folder itself, so one look at the next entry is
    // enough: if that is not below the folder, none is.
    return at != entries.end() && at->path.starts_with(folder);
}

std::string_view Changes::letter(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return "A";
        case 1:
            return "M";
        case 2:
            return "D";
        case 3:
            return "R";
        case unchanged:
            return "";
        // Kinds 4 to 254 all show as conflicts.
        default:
            return "!";
    }
}

std::vector<std::string_view> Repo::remote_hints() const {
    std::vector<std::string_view> out;
    if (!remote || !branch) return out;
    if (!upstream) {
        out.emplace_back("This branch follows no branch of the remote yet: the first push sets that up.");
    } else if (upstream->ahead == 0) {
        out.emplace_back("Nothing to push: the remote has all of this branch.");
    }
    // Stands apart from the push hints, so both kinds can appear together; during a merge it is
    // left out.
    if (!merging && !changes.entries.empty()) out.emplace_back("Commit your changes before you pull.");
    return out;
}

}  // namespace ostrel_core::git
