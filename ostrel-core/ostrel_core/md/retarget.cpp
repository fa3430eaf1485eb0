/*
 * Rewrites link targets in a note by collecting byte-range edits and splicing them into one new
 * copy of the text. The wiki step and the URL step each walk a list of links, pass over the other
 * kind, ask the caller's decision function and hand their edits on. Link offsets belong to the
 * exact text they were read from, so the combined rewriter reads the links again once the wiki
 * step has produced a new text. Without edits no copy is made and the result is nullopt.
 */
#include "ostrel_core/md/retarget.hpp"

#include <algorithm>
#include <vector>

#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/targets.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

// One byte range of the old text and what replaces it.
struct Edit {
    std::size_t start;
    std::size_t len;
    std::string with;
};

// Edits must be ascending and must not overlap, since each one first copies the gap left after the
// one before. For "[[Old#x]]" and an edit at 2, length 3, to "New", it copies "[[", adds "New",
// then copies the tail from byte 5: "[[New#x]]".
std::optional<std::string> rewritten(std::string_view text, const std::vector<Edit>& edits) {
    if (edits.empty()) return std::nullopt;
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t copied = 0;
    for (const Edit& e : edits) {
        out.append(text.substr(copied, e.start - copied));
        out += e.with;
        copied = e.start + e.len;
    }
    out.append(text.substr(copied));
    return out;
}

// Whether a character must be percent-encoded in a Markdown link destination.
bool needs_escape(char32_t c) {
    // A raw '#' would start a fragment and a raw '%' an escape; white space, parentheses and angle
    // brackets can end or delimit the destination.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || text::is_white_space(c) || c == '#' ||
           c == '%' || c == '(' || c == ')' || c == '<' || c == '>';
}

std::string url_encoded(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        text::Decoded d = text::decode_at(path, i);
        std::string_view bytes = path.substr(i, d.len);
        // Bytes that are not UTF-8 are encoded too, so that the destination stays valid text.
        if (!d.valid || needs_escape(d.cp)) {
            // A character of several bytes is encoded byte by byte: a no-break space becomes
            // "%C2%A0", while "é" passes unchanged.
            for (char b : bytes) paths::append_pct(out, static_cast<unsigned char>(b));
        } else {
            out += bytes;
        }
        i += d.len;
    }
    return out;
}

}  // namespace

namespace {

std::optional<std::string> wiki_step(std::string_view text, const std::vector<Link>& all,
                                     const Retarget& decide) {
    std::vector<Edit> edits;
    std::size_t done = 0;
    for (const Link& link : all) {
        // `done` is the end of the last edit. A link that starts before it would overlap that
        // edit, which `rewritten` cannot take.
        if (link.markdown || link.start < done) continue;
        std::string_view target = link_target(link.text.view());
        std::optional<std::string> fresh = decide(target);
        if (!fresh || link.start + target.size() > text.size()) continue;
        edits.push_back({link.start, target.size(), std::move(*fresh)});
        done = link.start + target.size();
    }
    return rewritten(text, edits);
}

std::optional<std::string> url_step(std::string_view text, const std::vector<Link>& all,
                                    const Retarget& decide, bool encoded) {
    std::vector<Edit> edits;
    std::size_t done = 0;
    for (const Link& link : all) {
        if (!link.markdown || link.start < done) continue;
        std::optional<std::string> path = url_path(link.text.view());
        if (!path) continue;
        std::optional<std::string> fresh = decide(*path);
        if (!fresh) continue;
        // The length is measured on the destination as written, not on the decoded `path`:
        // "a%20b.md#top" gives 8, and the fragment stays. Without a '#', npos loses to the size
        // and the whole destination is replaced.
        std::size_t len = std::min(link.text.view().find('#'), link.text.size());
        if (link.start + len > text.size()) continue;
        bool angled = link.start > 0 && text[link.start - 1] == '<';
        if (encoded) {
            edits.push_back({link.start, len, std::move(*fresh)});
        } else if (angled) {
            // These characters cannot stand in the angle-bracket form, and nothing is encoded
            // there, so such a link keeps its old destination.
            if (fresh->find_first_of("\n<>") != std::string::npos) continue;
            edits.push_back({link.start, len, std::move(*fresh)});
        } else {
            edits.push_back({link.start, len, url_encoded(*fresh)});
        }
        done = link.start + len;
    }
    return rewritten(text, edits);
}

}  // namespace

std::optional<std::string> retarget(std::string_view text, const Retarget& decide) {
    return wiki_step(text, links(text), decide);
}

std::optional<std::string> retarget_urls(std::string_view text, const Retarget& decide) {
    return url_step(text, links(text), decide, false);
}

std::optional<std::string> retarget_both(std::string_view text, const Retarget& wiki, const Retarget& url,
                                         bool encoded) {
    std::vector<Link> all;
    bool parsed = false;
    std::optional<std::string> wikis;
    if (text.find("[[") != std::string_view::npos) {
        all = links(text);
        parsed = true;
        wikis = wiki_step(text, all, wiki);
    }
    // May view the string held by `wikis`, which must therefore stay unchanged while `now` and
    // links read from it are in use.
    std::string_view now = wikis ? std::string_view(*wikis) : text;
    if (now.find("](") != std::string_view::npos) {
        // The links found in the text stand as long as the first step changed nothing.
        if (!parsed || wikis) all = links(now);
        if (auto done = url_step(now, all, url, encoded)) return done;
    }
    // Reached when the URL step changed nothing; a wiki change must still be reported.
    return wikis;
}

}  // namespace ostrel_core::md
