#include "ostrel_core/vault/internal/relink.hpp"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/targets.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/props/read.hpp"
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

// Whether a character stands unencoded in a link written where every other character may mean something
// to the text around the link: a table cell ("|"), a code span (the backtick), a quoted front-matter value
// (quotes, the backslash), a list in front matter (",", brackets), angle brackets.
// A space stays only in a wiki link, never in a Markdown link's URL, which ends at it.
bool strict_plain(char32_t c, bool in_url) {
    if (c == ' ') return !in_url;
    if (c < 0x80)
        return std::string_view("-_./").find(static_cast<char>(c)) != std::string_view::npos ||
               text::is_alphanumeric(c);
    return text::is_alphanumeric(c);
}

// `text` with every character but the strict plain ones percent-encoded (a last space too, which a reader
// trims).
std::string strictly_encoded(std::string_view text, bool in_url) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        text::Decoded d = text::decode_at(text, i);
        const bool last = i + d.len == text.size();
        if (d.valid && strict_plain(d.cp, in_url) && !(d.cp == ' ' && last)) {
            out.append(text.substr(i, d.len));
        } else {
            for (std::size_t k = 0; k < d.len; ++k)
                paths::append_pct(out, static_cast<unsigned char>(text[i + k]));
        }
        i += d.len;
    }
    return out;
}

// The exact link of `p` in the strict form: it resolves as `paths::exact_link` does and holds no character
// that any container of a link reads.
std::string strict_exact(const Path& p) {
    return "/" + strictly_encoded(paths::coded(p, paths::rel_str(p)), false);
}

// The file a Markdown link's percent-decoded URL `u` leads to from a note in `folder`: the path joined to
// the folder (to the root for "/"), else, for a bare name, the file of that name.
std::optional<Path> url_lead(const index::LinkIndex& ix, const Path& folder, std::string_view u) {
    const bool absolute = !u.empty() && u.front() == '/';
    if (auto j = paths::joined(absolute ? Path() : folder, u)) {
        if (auto there = ix.at(*j)) return there;
    }
    if (!absolute && !u.starts_with("./") && !u.starts_with("../")) return ix.resolve(u);
    return std::nullopt;
}

// Whether a link's trimmed target text names `p` letter for letter: its path or its name (a note's without
// the extension, which the text may add).
bool spells(std::string_view target, const Path& p) {
    if (paths::is_note(p)) {
        while (paths::has_note_extension(target)) target.remove_suffix(3);
        return target == note_form(p) || target == text::lossy(p.stem());
    }
    return target == paths::rel_str(p) || target == text::lossy(p.file_name());
}

struct Rewriter {
    std::shared_ptr<const index::LinkIndex> current;
    std::shared_ptr<const index::LinkIndex> future;
    const MoveFn* move;
    std::unordered_set<std::string> moved_stems;
    // The answer goes into a wiki link, which cannot hold every name; a Markdown link's URL is
    // percent-encoded when written and holds any (`Relink::url` checks where it leads).
    bool in_wiki = true;
    // Answers by target text: a move visits every note twice and the same targets recur across notes.
    std::shared_ptr<index::TextMap<std::optional<Answer>>> answers =
        std::make_shared<index::TextMap<std::optional<Answer>>>();

    std::optional<Answer> operator()(std::string_view target) const {
        if (auto it = answers->find(target); it != answers->end()) return it->second;
        std::optional<Answer> answer = decide(target);
        answers->emplace(std::string(target), answer);
        return answer;
    }

    std::optional<Answer> decide(std::string_view target) const {
        std::optional<Path> p = current->resolve(target);
        if (!p) return std::nullopt;
        std::optional<Path> to = (*move)(*p);
        const bool moved = to.has_value();
        const Path q = moved ? std::move(*to) : *p;

        std::string_view trimmed = text::trim(target);
        if (!trimmed.empty() && trimmed.front() == '/') {
            std::string exact = paths::exact_link(q);
            if (exact.empty() || exact == trimmed) return std::nullopt;
            return Answer{std::move(exact), q};
        }

        // Two notes whose paths differ only in case answer to the same names in the order the folder lists
        // them, which no link but the exact one can rely on; a move that brings such a pair writes those.
        const std::string q_key = lower_text(q.with_extension(""));
        const bool tied = paths::is_note(q) &&
                          future->path_count(q_key) > std::max<std::size_t>(current->path_count(q_key), 1);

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
            if (!tied && future->resolve(trimmed) == q) return std::nullopt;
            result = std::move(fallback);
        }
        // What the link would no longer read back, or what would lead to another file after the move (a
        // name that another note or file also answers to, a name the reader trims or cuts), is written as
        // the exact link, which names one path.
        if (in_wiki && (tied || !holds(result) || !(future->resolve(result) == q))) {
            result = paths::exact_link(q);
        }
        // A link that still finds its file by letter case alone stays, unless its text spells the file's
        // old name, which a case-only move took off the disk.
        if (text::lower(result) == t && !(moved && result != trimmed && spells(trimmed, *p))) {
            return std::nullopt;
        }
        return Answer{std::move(result), q};
    }
};

// Where one link of a text leads, with what the link holds beside its target.
struct Lead {
    bool markdown = false;
    bool embed = false;
    // A wiki link's anchor and alias; a Markdown link's fragment, or its whole URL when it has a scheme.
    std::string rest;
    std::optional<Path> to;
    // The link's whole text.
    std::string whole;
    // The link stands in the front matter.
    bool front = false;
};

std::vector<Lead> leads(const index::LinkIndex& ix, const Path& owner, std::string_view text,
                        const MoveFn* move) {
    std::vector<Lead> out;
    const std::size_t front_end = md::front_matter_end(text);
    for (const md::Link& link : md::links(text)) {
        Lead d;
        d.front = link.start < front_end;
        d.markdown = link.markdown;
        d.embed = link.embed;
        const std::string_view v = link.text.view();
        d.whole = std::string(v);
        if (!link.markdown) {
            const std::string_view t = md::link_target(v);
            d.rest = std::string(v.substr(std::min(t.size(), v.size())));
            d.to = ix.resolve(t);
        } else if (std::optional<std::string> path = md::url_path(v)) {
            d.rest = std::string(v.substr(std::min(v.find('#'), v.size())));
            d.to = url_lead(ix, owner.parent(), *path);
        } else {
            d.rest = std::string(v);
        }
        if (move && d.to) {
            if (auto there = (*move)(*d.to)) d.to = std::move(*there);
        }
        out.push_back(std::move(d));
    }
    return out;
}

// Whether the front matter of `after` reads as that of `before`: the same keys with values of the same
// shapes and quoting, and no quote or backslash that a link brought into it.
bool same_front(std::string_view before, std::string_view after, const std::vector<Lead>& old_links,
                const std::vector<Lead>& new_links) {
    const std::size_t old_end = md::front_matter_end(before);
    const std::size_t new_end = md::front_matter_end(after);
    if ((old_end == 0) != (new_end == 0)) return false;
    if (old_end == 0) return true;
    std::optional<props::Parsed> a = props::parse(before);
    std::optional<props::Parsed> b = props::parse(after);
    if (a.has_value() != b.has_value()) return false;
    if (a) {
        if (a->props.size() != b->props.size() || a->body != b->body) return false;
        for (std::size_t i = 0; i < a->props.size(); ++i) {
            const props::Prop& x = a->props[i];
            const props::Prop& y = b->props[i];
            if (x.key != y.key || x.val.index() != y.val.index()) return false;
            if (const auto* s = std::get_if<props::Scalar>(&x.val)) {
                if (s->quoted != std::get<props::Scalar>(y.val).quoted) return false;
            } else if (const auto* l = std::get_if<props::List>(&x.val)) {
                const auto& m = std::get<props::List>(y.val);
                if (l->items.size() != m.items.size()) return false;
                for (std::size_t k = 0; k < l->items.size(); ++k) {
                    if (l->items[k].quoted != m.items[k].quoted) return false;
                }
            } else if (std::get<props::Nested>(x.val).lines.size() !=
                       std::get<props::Nested>(y.val).lines.size()) {
                return false;
            }
        }
    }
    // A quoted value reads a quote or a backslash of a link as its own: the value would no longer hold
    // the link the text holds.
    const auto count = [](const std::string& s) {
        return std::count_if(s.begin(), s.end(), [](char c) { return c == '"' || c == '\'' || c == '\\'; });
    };
    for (std::size_t i = 0; i < old_links.size() && i < new_links.size(); ++i) {
        if (new_links[i].front && count(new_links[i].whole) > count(old_links[i].whole)) return false;
    }
    return true;
}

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

std::optional<std::string> Relink::rewrite(const Path& old_owner, std::string_view text, bool strict) const {
    const md::Retarget wikis = [&](std::string_view t) -> std::optional<std::string> {
        std::optional<Answer> a = wiki(t);
        if (!a) return std::nullopt;
        return strict ? strict_exact(a->to) : std::move(a->text);
    };
    const md::Retarget urls = [&](std::string_view u) -> std::optional<std::string> {
        std::optional<Answer> a = url(old_owner, u);
        if (!a) return std::nullopt;
        return strict ? strictly_encoded(a->text, true) : std::move(a->text);
    };
    return md::retarget_both(text, wikis, urls, strict);
}

bool Relink::keeps(const Path& old_owner, std::string_view before, std::string_view after) const {
    std::optional<Path> owner_to = (*move)(old_owner);
    const Path new_owner = owner_to ? *owner_to : old_owner;
    const std::vector<Lead> old_links = leads(*current, old_owner, before, move);
    const std::vector<Lead> new_links = leads(*future, new_owner, after, nullptr);
    if (old_links.size() != new_links.size()) return false;
    for (std::size_t i = 0; i < old_links.size(); ++i) {
        const Lead& a = old_links[i];
        const Lead& b = new_links[i];
        if (a.markdown != b.markdown || a.embed != b.embed || a.rest != b.rest) return false;
        // A link to nothing may be caught by a file the move brings; every other one leads where it did.
        if (a.to && a.to != b.to) return false;
    }
    return same_front(before, after, old_links, new_links);
}

std::optional<std::string> Relink::text(const Path& old_owner, std::string_view text) const {
    std::optional<std::string> plain = rewrite(old_owner, text, false);
    if (!plain || keeps(old_owner, text, *plain)) return plain;
    return rewrite(old_owner, text, true);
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
    return md::retarget_urls(text, [&](std::string_view u) -> std::optional<std::string> {
        std::optional<Answer> a = url(old_owner, u);
        if (!a) return std::nullopt;
        return std::move(a->text);
    });
}

std::optional<Answer> Relink::url(const Path& old_owner, std::string_view u) const {
    std::optional<Path> owner_to = (*move)(old_owner);
    const Path new_owner = owner_to ? *owner_to : old_owner;
    const Path old_folder = old_owner.parent();
    const Path new_folder = new_owner.parent();
    const bool absolute = !u.empty() && u.front() == '/';

    std::optional<Path> target;
    bool by_name = false;
    // Whether the URL spells the file's place letter for letter: a URL that only finds it by letter case
    // stays when the move changes nothing but letter case, one that spelled the old place follows it.
    bool spelled = false;
    if (auto j = paths::joined(absolute ? Path() : old_folder, u)) {
        target = current->at(*j);
        spelled = target && *target == *j;
    }
    if (!target && !absolute && !u.starts_with("./") && !u.starts_with("../")) {
        target = current->resolve(u);
        by_name = target.has_value();
    }
    if (!target) return std::nullopt;

    std::optional<Path> target_to = (*move)(*target);
    const Path q = target_to ? std::move(*target_to) : *target;
    const auto leads_there = [&](std::string_view written) {
        return url_lead(*future, new_folder, written) == q;
    };
    // Neither end moves: the link stays unless a file the move brings would now answer to it.
    if (!target_to && !owner_to && leads_there(u)) return std::nullopt;

    const std::string old_lower = text::lower(u);
    Path write = q;
    if (!paths::has_note_extension(old_lower) && paths::is_note(q)) write = q.with_extension("");

    std::string out;
    if (absolute) {
        out = "/" + paths::rel_str(write);
    } else {
        bool relative = !by_name;
        if (by_name) {
            std::optional<Answer> named = url_name(u);
            // The rewriter answers a name that differs only in letter case when it spelled the old one.
            spelled = named.has_value();
            out = named ? std::move(named->text) : std::string(u);
            if (auto j = paths::joined(new_folder, out)) {
                if (auto there = future->at(*j); there && !(*there == q)) relative = true;
            }
        }
        if (relative) {
            out = paths::relative(new_folder, write);
            if (u.starts_with("./") && !out.starts_with("../")) out = "./" + out;
        }
    }
    // A URL that would lead elsewhere (a name another file answers to, a folder the reader trims) names
    // the file by its path, relative and then from the root.
    if (!leads_there(out)) {
        for (std::string other :
             {paths::relative(new_folder, write), paths::relative(new_folder, q), "/" + paths::rel_str(q)}) {
            if (leads_there(other)) {
                out = std::move(other);
                break;
            }
        }
    }
    if (text::lower(out) == old_lower && !(target_to && spelled && out != u)) return std::nullopt;
    return Answer{std::move(out), q};
}

}  // namespace ostrel_core::vault
