/*
 * Resolves a revision text to a commit and renders a blob as bounded text. `commit` lets `taken`
 * judge the text first, which splits it at the first "^" or "~" and has `steps` add up the suffix;
 * what passes goes to libgit2 and is peeled to a commit. `blob` reads the object's header before
 * its content, so that size and type can end the call without loading it. Both put failures into
 * words for the answer.
 */
#include "ostrel_git/query/objects.hpp"

#include <cstring>
#include <optional>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_git::query {

namespace objects_cpp {

constexpr std::size_t kMostName = 200;
constexpr std::uint64_t kMostSteps = 1000;
constexpr git_object_size_t kMostBlob = 1 << 20;
constexpr std::size_t kScanned = 8000;

// The number of steps back a suffix of "~N" and "^N" parts takes (a part without a number counts 1), at
// most one past `kMostSteps`; none when the suffix holds anything else.
std::optional<std::uint64_t> steps(std::string_view suffix) {
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < suffix.size();) {
        if (suffix[at] != '^' && suffix[at] != '~') return std::nullopt;
        ++at;
        std::uint64_t n = 0;
        const std::size_t digits = at;
        // Capping after each digit keeps a long number from overflowing: from 1001 the next digit
        // gives at most 10019, which falls back to 1001.
        for (; at < suffix.size() && suffix[at] >= '0' && suffix[at] <= '9'; ++at)
            n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(suffix[at] - '0'),
                                        kMostSteps + 1);
        // No digit read means one step, while a written 0 adds none: "~2^" gives 2 + 1 = 3, and
        // "~0" gives 0.
        total = std::min(total + (at == digits ? 1 : n), kMostSteps + 1);
    }
    return total;
}

bool taken(std::string_view text) {
    // The text is later passed on as a C string, which ends at the first NUL; what follows it
    // would go unchecked.
    if (text.find('\0') != std::string_view::npos) return false;
    const std::size_t split = text.find_first_of("^~");
    const std::string_view name = text.substr(0, split);
    const std::string_view suffix = split == std::string_view::npos ? std::string_view() : text.substr(split);
    if (name.size() > kMostName || name.starts_with('-') ||
        name.find_first_of(":@") != std::string_view::npos || name.find("..") != std::string_view::npos)
        return false;
    int valid = 0;
    // The prefix lets git's rules for a full reference name judge a bare one. An empty name leaves
    // "refs/heads/", which is not valid, so "~1" alone is refused.
    const std::string ref = "refs/heads/" + std::string(name);
    if (git_reference_name_is_valid(&valid, ref.c_str()) < 0 || valid == 0) return false;
    const std::optional<std::uint64_t> n = steps(suffix);
    return n && *n <= kMostSteps;
}

}  // namespace objects_cpp

std::expected<lib::Commit, std::string> commit(git_repository* repo, std::string_view revision) {
    using namespace objects_cpp;
    const std::string_view text = ostrel_core::text::trim(revision);
    const std::string shown = ostrel_core::text::lossy(text);
    if (!taken(text))
        return std::unexpected(
            "“" + shown +
            "” is not taken as a commit here. Give a commit as git_log names it, HEAD, or a "
            "branch or tag, with ~N or ^N after it where wanted.");
    const std::string given(text);
    git_object* raw = nullptr;
    git_object* peeled = nullptr;
    if (git_revparse_single(&raw, repo, given.c_str()) == 0) {
        const lib::Object object(raw);
        // Peeling leads from an annotated tag to its commit. A tree or a file has none, and ends
        // in the same message as an unknown name.
        if (git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT) == 0)
            return lib::Commit(reinterpret_cast<git_commit*>(peeled));
    }
    return std::unexpected("There is no commit “" + shown + "”. Use git_log to find one.");
}

std::string blob(git_repository* repo, const git_oid& id, std::size_t limit) {
    using namespace objects_cpp;
    git_odb* odb_raw = nullptr;
    if (git_repository_odb(&odb_raw, repo) < 0) return "(not a file)\n";
    const lib::Owned<git_odb, git_odb_free> odb(odb_raw);
    std::size_t size = 0;
    git_object_t type{};
    if (git_odb_read_header(&size, &type, odb.get(), &id) < 0) return "(not a file)\n";
    if (size > kMostBlob) return "(too large to give: " + std::to_string(size) + " bytes)\n";
    if (type != GIT_OBJECT_BLOB) return "(not a file)\n";
    git_blob* blob_raw = nullptr;
    if (git_blob_lookup(&blob_raw, repo, &id) < 0) return "(not a file)\n";
    const lib::Owned<git_blob, git_blob_free> found(blob_raw);
    std::string_view content(static_cast<const char*>(git_blob_rawcontent(found.get())),
                             static_cast<std::size_t>(git_blob_rawsize(found.get())));
    if (std::memchr(content.data(), '\0', std::min(content.size(), kScanned)) != nullptr)
        return "(not text)\n";
    const bool cut = content.size() > limit;
    if (cut) {
        // Searching from `limit - 1` keeps the line end itself within the limit: "ab\ncdef" with
        // limit 5 is cut to "ab\n". Limit 0 is handled apart because the subtraction would wrap;
        // without a line end the cut falls at exactly `limit` bytes.
        const std::size_t end = limit == 0 ? std::string_view::npos : content.rfind('\n', limit - 1);
        content = content.substr(0, end == std::string_view::npos ? limit : end + 1);
    }
    std::string out = ostrel_core::text::lossy(content);
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    // An empty file still gives one line end, whereas a cut down to nothing gives just the note.
    if (out.empty() && !cut) out = "\n";
    if (cut) out += "[Cut here: the file is longer than a tool may give.]\n";
    return out;
}

}  // namespace ostrel_git::query
