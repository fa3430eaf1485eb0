#include "ostrel_core/note/note.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/heading.hpp"
#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/tags.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::note {

namespace {

std::atomic<std::uint64_t> rev_counter{1};

// The kind of the line ends of a file text; none when it has no line end.
std::optional<md::Eol> eol_of(std::string_view text) {
    std::size_t lf = 0;
    std::size_t crlf = 0;
    std::optional<md::Eol> first;
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        bool cr = i > 0 && text[i - 1] == '\r';
        (cr ? crlf : lf) += 1;
        if (!first) first = cr ? md::Eol::Crlf : md::Eol::Lf;
    }
    if (!first) return std::nullopt;
    if (lf == crlf) return first;
    return crlf > lf ? md::Eol::Crlf : md::Eol::Lf;
}

std::vector<std::string_view> heading_texts(const std::vector<Heading>& hs) {
    std::vector<std::string_view> out;
    out.reserve(hs.size());
    for (const auto& h : hs) out.push_back(h.text);
    return out;
}

}  // namespace

std::uint64_t next_rev() {
    return rev_counter.fetch_add(1, std::memory_order_seq_cst);
}

Note Note::with_eol(Path path, std::string file_text, md::Eol eol) {
    Note n;
    n.name = text::lossy(path.stem());
    n.path = std::move(path);
    n.eol = eol;
    n.take_file(std::move(file_text));
    n.reparse();
    return n;
}

void Note::take_file(std::string file_text) {
    rev = next_rev();
    if (auto kind = eol_of(file_text)) eol = *kind;
    std::optional<std::string> lf = md::unify(file_text, false);
    if (!lf) {
        text = std::move(file_text);
        raw.reset();
        return;
    }
    text = std::move(*lf);
    // Only a file that mixes both kinds cannot be rebuilt from the LF text and its kind.
    bool rebuilt = false;
    if (eol == md::Eol::Crlf) {
        std::optional<std::string> crlf = md::unify(text, true);
        rebuilt = (crlf ? std::string_view(*crlf) : std::string_view(text)) == file_text;
    }
    if (rebuilt) {
        raw.reset();
    } else {
        raw = std::move(file_text);
    }
}

void Note::take_edit(std::string edited) {
    rev = next_rev();
    raw.reset();
    text = md::unified(std::move(edited), false);
}

bool Note::keep_pending(const std::string& new_text, md::Eol new_eol,
                        const std::optional<std::string>& new_raw) {
    if (text == new_text && eol == new_eol && raw == new_raw) return false;
    file_time.reset();
    eol = new_eol;
    raw = new_raw;
    if (text == new_text) return false;
    rev = next_rev();
    text = new_text;
    return true;
}

Reparsed Note::reparse() {
    std::vector<std::string> old_aliases = std::move(aliases);
    std::vector<Heading> old_headings = std::move(headings);
    std::vector<std::string> old_links = std::move(links);
    aliases.clear();
    headings.clear();
    links.clear();
    embeds.clear();
    tags.clear();
    props.clear();

    // One pass over the links gives both lists: the targets of the wiki links and embeds, and those of
    // the embeds alone. The scan reparses thousands of notes on each thread: the list of found links
    // keeps its room from one note to the next.
    thread_local std::vector<md::Link> found;
    md::links_into(text, found);
    links.reserve(found.size());
    for (const md::Link& link : found) {
        if (link.markdown) continue;
        std::string_view target = text::trim(md::link_target(link.text.view()));
        if (target.empty()) continue;
        links.emplace_back(target);
        if (link.embed) embeds.emplace_back(target);
    }
    found.clear();

    std::size_t body = 0;
    if (auto front = props::parse(text)) {
        body = front->body;
        props = std::move(front->props);
        tags = props::tags_of(props);
        for (const auto& prop : props) {
            if (prop.key.size() != 5 && prop.key.size() != 7) continue;
            std::string key = text::lower(prop.key);
            if (key != "aliases" && key != "alias") continue;
            for (auto& item : props::items(prop.val)) {
                if (!item.empty()) aliases.emplace_back(std::move(item));
            }
        }
    }

    // Notes have a few tags, found again and again: a look along the list is enough until there are many.
    constexpr std::size_t kFewTags = 32;
    std::unordered_set<std::string> seen;
    auto add_tags = [&](std::string_view part) {
        for (auto tag : md::tags_in(part)) {
            if (tags.size() < kFewTags) {
                if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.emplace_back(tag);
                continue;
            }
            if (seen.empty()) seen.insert(tags.begin(), tags.end());
            if (seen.emplace(tag).second) tags.emplace_back(tag);
        }
    };

    md::Fence fence;
    std::string_view rest = text;
    std::size_t line_no = 0;
    for (bool more = true; more; ++line_no) {
        std::size_t end = rest.find('\n');
        more = end != std::string_view::npos;
        std::string_view line = rest.substr(0, more ? end : rest.size());
        if (more) rest.remove_prefix(end + 1);
        if (line_no < body) continue;
        if (fence.take(line)) continue;
        if (const int level = md::heading_level(line); level > 0) {
            const auto hashes = static_cast<std::size_t>(level);
            std::string_view heading = text::trim(line.substr(hashes));
            headings.push_back(Heading{hashes, std::string(heading), line_no});
            add_tags(heading);
        } else {
            add_tags(line);
        }
    }

    Reparsed r;
    r.aliases = aliases != old_aliases;
    r.headings = heading_texts(headings) != heading_texts(old_headings);
    r.links = links != old_links;
    return r;
}

FileText Note::file_text() const {
    if (raw) return FileText(std::string_view(*raw));
    if (eol == md::Eol::Lf) return FileText(std::string_view(text));
    if (auto crlf = md::unify(text, true)) return FileText(std::move(*crlf));
    return FileText(std::string_view(text));
}

}  // namespace ostrel_core::note
