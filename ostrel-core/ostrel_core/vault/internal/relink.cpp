#include "ostrel_core/vault/internal/relink.hpp"

#include <utility>

#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault {

namespace {

using paths::Path;

std::string lower_text(const Path& p) {
    return text::lower(paths::rel_str(p));
}

// A link's target as the moved file's path without its extension (the note form).
std::string note_form(const Path& p) {
    return paths::rel_str(p.with_extension(""));
}

// Whether the link reader finds `target` again once it stands in a wiki link, alone or with a heading or a
// shown text behind it. A name that holds "#", "|", "]]" or a line break would be read as another target
// (C# basics as the note C with the heading basics), so that the link would no longer lead to its file.
bool holds(std::string_view target) {
    for (std::string_view behind : {"]]", "#h]]", "|s]]"}) {
        std::string written = "[[";
        written += target;
        written += behind;
        const std::vector<md::Link> found = md::links(written);
        if (found.size() != 1 || found.front().markdown || found.front().start != 2 ||
            md::link_target(found.front().text.view()) != target) {
            return false;
        }
    }
    return true;
}

struct Rewriter {
    std::shared_ptr<const index::LinkIndex> current;
    std::shared_ptr<const index::LinkIndex> future;
    const MoveFn* move;
    std::unordered_set<std::string> moved_stems;
    // The answer goes into a wiki link, which cannot hold every name; a Markdown link's URL is
    // percent-encoded when written and holds any.
    bool in_wiki = true;
    // Answers by target text: a move visits every note twice and the same targets recur across notes.
    std::shared_ptr<index::TextMap<std::optional<std::string>>> answers =
        std::make_shared<index::TextMap<std::optional<std::string>>>();

    std::optional<std::string> operator()(std::string_view target) const {
        if (auto it = answers->find(target); it != answers->end()) return it->second;
        std::optional<std::string> answer = decide(target);
        answers->emplace(std::string(target), answer);
        return answer;
    }

    std::optional<std::string> decide(std::string_view target) const {
        std::optional<Path> p = current->resolve(target);
        if (!p) return std::nullopt;
        std::optional<Path> to = (*move)(*p);
        const bool moved = to.has_value();
        const Path q = moved ? std::move(*to) : *p;

        std::string_view trimmed = text::trim(target);
        if (!trimmed.empty() && trimmed.front() == '/') {
            std::string exact = paths::exact_link(q);
            if (exact.empty() || exact == trimmed) return std::nullopt;
            return exact;
        }

        const std::string t = text::lower(trimmed);
        const bool t_md = paths::has_note_extension(t);
        std::optional<std::string> candidate;
        std::string fallback;
        if (paths::is_note(*p)) {
            std::string_view base = t;
            while (paths::has_note_extension(base)) base.remove_suffix(3);
            const std::string key = lower_text(p->with_extension(""));
            const std::string stem = text::lower(text::lossy(p->stem()));
            const bool path_form = base == key && base.find('/') != std::string_view::npos;
            if (path_form) {
                if (moved) candidate = note_form(q);
            } else if (base == key || base == stem) {
                if (moved || moved_stems.contains(std::string(base))) {
                    const std::string q_stem = text::lower(text::lossy(q.stem()));
                    std::size_t others = current->stem_count(q_stem);
                    if (q_stem == stem && others > 0) --others;
                    candidate = moved && others == 0 ? text::lossy(q.stem()) : note_form(q);
                }
            }
            if (candidate && t_md) *candidate += ".md";
            fallback = note_form(q) + (t_md ? ".md" : "");
        } else {
            if (t == lower_text(*p) && t.find('/') != std::string::npos) {
                candidate = paths::rel_str(q);
            } else {
                candidate = text::lossy(q.file_name());
            }
            fallback = paths::rel_str(q);
        }

        std::string result;
        if (candidate) {
            result = future->resolve(*candidate) == q ? std::move(*candidate) : std::move(fallback);
        } else {
            if (future->resolve(trimmed) == q) return std::nullopt;
            result = std::move(fallback);
        }
        // A name the link cannot hold is written as the exact link, which encodes every such character.
        if (in_wiki && !holds(result)) result = paths::exact_link(q);
        if (text::lower(result) == t) return std::nullopt;
        return result;
    }
};

}  // namespace

MoveFn move_fn(const Path& from, const Path& to) {
    return [from, to](const Path& p) { return paths::moved(p, from, to); };
}

std::function<Path(const Path&)> reverse_fn(const Path& from, const Path& to) {
    return [from, to](const Path& p) {
        std::optional<Path> back = paths::moved(p, to, from);
        return back ? std::move(*back) : p;
    };
}

Relink make_relink(const MoveFn& move, std::shared_ptr<const index::LinkIndex> current,
                   std::shared_ptr<const index::LinkIndex> future,
                   std::unordered_set<std::string> moved_stems) {
    Relink r;
    r.wiki = Rewriter{current, future, &move, moved_stems};
    r.url_name = Rewriter{current, future, &move, std::move(moved_stems), false};
    r.move = &move;
    r.current = std::move(current);
    r.future = std::move(future);
    return r;
}

std::optional<std::string> Relink::text(const Path& old_owner, std::string_view text) const {
    return md::retarget_both(text, wiki, [&](std::string_view u) { return url(old_owner, u); });
}

std::optional<std::string> Relink::note_text(const Path& old_owner, std::uint64_t rev,
                                             std::string_view note_text) const {
    auto it = answers->find(old_owner);
    if (it != answers->end() && it->second.first == rev) return it->second.second;
    std::optional<std::string> answer = text(old_owner, note_text);
    answers->insert_or_assign(old_owner, std::pair{rev, answer});
    return answer;
}

std::optional<std::string> Relink::urls(const Path& old_owner, std::string_view text) const {
    return md::retarget_urls(text, [&](std::string_view u) { return url(old_owner, u); });
}

std::optional<std::string> Relink::url(const Path& old_owner, std::string_view u) const {
    std::optional<Path> owner_to = (*move)(old_owner);
    const Path new_owner = owner_to ? *owner_to : old_owner;
    const Path old_folder = old_owner.parent();
    const Path new_folder = new_owner.parent();
    const bool absolute = !u.empty() && u.front() == '/';

    std::optional<Path> target;
    bool by_name = false;
    if (auto j = paths::joined(absolute ? Path() : old_folder, u)) target = current->at(*j);
    if (!target && !absolute && !u.starts_with("./") && !u.starts_with("../")) {
        target = current->resolve(u);
        by_name = target.has_value();
    }
    if (!target) return std::nullopt;

    std::optional<Path> target_to = (*move)(*target);
    if (!target_to && !owner_to) return std::nullopt;
    const Path q = target_to ? std::move(*target_to) : *target;

    const std::string old_lower = text::lower(u);
    Path write = q;
    if (!paths::has_note_extension(old_lower) && paths::is_note(q)) write = q.with_extension("");

    std::string out;
    if (absolute) {
        out = "/" + paths::rel_str(write);
    } else {
        bool relative = !by_name;
        if (by_name) {
            out = url_name(u).value_or(std::string(u));
            if (auto j = paths::joined(new_folder, out)) {
                if (auto there = future->at(*j); there && !(*there == q)) relative = true;
            }
        }
        if (relative) {
            out = paths::relative(new_folder, write);
            if (u.starts_with("./") && !out.starts_with("../")) out = "./" + out;
        }
    }
    if (text::lower(out) == old_lower) return std::nullopt;
    return out;
}

}  // namespace ostrel_core::vault
