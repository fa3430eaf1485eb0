// Link rewriting for files that move: which target each wiki link, embed and Markdown link of a text gets
// once a set of paths has moved. A `Relink` is made by `Vault::retargeter` before anything moves on disk and
// carries its own view of the vault after the move (the future link index), so it answers the same way while
// the vault is refreshed under it. It lives for one operation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ostrel_core/md/retarget.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/vault/write/docs.hpp"

namespace ostrel_core::index {
class LinkIndex;
}

namespace ostrel_core::vault {

using MoveFn = write::MoveFn;

// The move function of a relocation from `from` to `to`: `from` itself and every path below it
// (component-wise, case-sensitive) get their new path, every other path none.
MoveFn move_fn(const paths::Path& from, const paths::Path& to);
// The reverse of `move_fn`: where a path at or below `to` was before; every other path as it is.
std::function<paths::Path(const paths::Path&)> reverse_fn(const paths::Path& from, const paths::Path& to);

// One decided link target: the text to write and the file it leads to after the move.
struct Answer {
    std::string text;
    paths::Path to;
};

// A decision over link targets that also tells where each new target leads.
using Decide = std::function<std::optional<Answer>(std::string_view)>;

class Relink {
  public:
    // The wiki-link rewriter: a link's target text to its new target, or none when it stays.
    Decide wiki;
    // The same decision for a Markdown link's URL that names a file by name: its answer is written
    // percent-encoded, so it is never turned into an exact link.
    Decide url_name;
    // Borrowed from the caller, which keeps it alive for the Relink's life.
    const MoveFn* move = nullptr;
    std::shared_ptr<const index::LinkIndex> current;
    std::shared_ptr<const index::LinkIndex> future;
    // The answers of `note_text` by owner, with the revision each was computed for.
    std::shared_ptr<std::unordered_map<paths::Path, std::pair<std::uint64_t, std::optional<std::string>>>>
        answers = std::make_shared<
            std::unordered_map<paths::Path, std::pair<std::uint64_t, std::optional<std::string>>>>();

    // The text of a file that lived at `old_owner` with its links rewritten, or none when no link changes.
    // Every link of the new text is read back as the vault reads it, in its line and its container (table
    // row, front matter, angle brackets, code spans): where one would lead elsewhere than before the move,
    // every rewritten link of the text is written in a form that holds no character a container reads.
    std::optional<std::string> text(const paths::Path& old_owner, std::string_view text) const;
    // `text` for a note's text of the revision `rev`: an operation asks once before the move (to find notes
    // that cannot be read) and once after it, when most notes still hold the same revision; the second
    // answer for the same owner and revision is the remembered first.
    std::optional<std::string> note_text(const paths::Path& old_owner, std::uint64_t rev,
                                         std::string_view text) const;
    // The same for Markdown link URLs alone.
    std::optional<std::string> urls(const paths::Path& old_owner, std::string_view text) const;
    // The new URL of one percent-decoded Markdown link URL of a file that lived at `old_owner`, with the
    // file it leads to.
    std::optional<Answer> url(const paths::Path& old_owner, std::string_view url) const;

  private:
    std::optional<std::string> rewrite(const paths::Path& old_owner, std::string_view text,
                                       bool strict) const;
    // Whether every link of `after` (the text of the owner at its new place) leads where the same link of
    // `before` led, and the front matter reads as before.
    bool keeps(const paths::Path& old_owner, std::string_view before, std::string_view after) const;
};

// A `Relink` from the current index, the future index and the lower-cased stems of the moved notes at their
// new paths. `Vault::retargeter` gathers those from the vault.
Relink make_relink(const MoveFn& move, std::shared_ptr<const index::LinkIndex> current,
                   std::shared_ptr<const index::LinkIndex> future,
                   std::unordered_set<std::string> moved_stems);

}  // namespace ostrel_core::vault

namespace ostrel_core::vault::files {
// "“{}” cannot be read now, so its links could not follow", translated, with the path's text.
std::string links_unread(const paths::Path& path);
}  // namespace ostrel_core::vault::files
