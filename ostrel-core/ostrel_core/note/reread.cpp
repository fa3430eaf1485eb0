// Reading a note's text: the whole of it, or after an edit only the lines the edit reaches. Both go
// through one line reader, so what a partial reading finds is what the whole reading would.
//
// A partial reading starts at the last line before the change where a reading may start afresh (see
// `Marks::Fresh`: nothing open, or inside fenced code; in a paragraph, any line while no backtick above
// could open a code span over it, so that an edit of one line of a long paragraph reads a line or two) and
// stops at the first such line of the old text after the change where the new reading stands as the old one
// did (nothing open, or inside the same fence): from there on both texts are the same and are read the same.
// Typing inside a long code block so reads a few lines. What the old reading found between the two is
// replaced, what it found after them moves by the change's size. Without such a line before the change (front
// matter, a change on the first line, math left open above it) the whole text is read again.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <unordered_set>

#include "ostrel_core/bases/prop_value.hpp"
#include "ostrel_core/md/counts.hpp"
#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/heading.hpp"
#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/tags.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::note {

namespace reread {

constexpr std::size_t npos = std::string_view::npos;

// What a reading of some lines found, links and tags with the byte offsets they were found at.
struct Found {
    text::TextList links;
    std::vector<std::size_t> link_at;
    text::TextList embeds;
    std::vector<std::size_t> embed_at;
    // Their texts are views into the text read.
    std::vector<Heading> headings;
    std::vector<Marks::Tag> tags;
    std::vector<Marks::Fresh> fresh;
    // Whether `link_at` and `embed_at` are wanted: only marks keep them (a whole reading without marks,
    // as every note's when a vault is read, leaves them empty).
    bool places = true;
};

// The old reading's fresh lines after the change, where a partial reading may stop: entry `k` stands at
// its line + `dline` and byte + `dat` in the new text.
struct Stops {
    const std::vector<Marks::Fresh>& old;
    std::size_t k = 0;
    std::ptrdiff_t dline = 0;
    std::ptrdiff_t dat = 0;

    std::size_t at(std::size_t i) const { return moved(old[i].at, dat); }
    static std::size_t moved(std::size_t v, std::ptrdiff_t d) {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(v) + d);
    }
};

// Whether a line inside fenced code is a fresh line: about one in 16, chosen by the line's own bytes so
// that every reading of the same text chooses the same lines (a reading then starts at most a few lines
// above a change, and the marks hold few such lines to move at each change).
bool code_start(std::string_view line) {
    return (std::hash<std::string_view>{}(line)&15) == 0;
}

// Reads the lines of `text` from the fresh line `from` to the end, or with `stops` to the first stop where
// the reading stands as the old one did; gives the index of that stop (or `old.size()`).
// `fresh_ok`: whether fresh lines may be recorded at all (not when the front matter may still change).
std::size_t read(std::string_view text, const Marks::Fresh& from, std::size_t body, std::size_t fm_end,
                 bool fresh_ok, Stops* stops, Found& out) {
    thread_local std::vector<md::Link> found;
    found.clear();
    md::LinkReader links(text, fm_end);
    // Without fresh lines to record or stops to meet (a whole reading without marks, as every note's when
    // a vault is read), only the links are wanted of the reader.
    if (!fresh_ok && stops == nullptr) links.links_only();
    md::Fence fence = md::Fence::open_as(from.fence, from.run);
    if (fence.is_open()) links.resume_in(fence);
    std::size_t line = from.line, ls = from.at;
    std::size_t stopped = stops ? stops->old.size() : 0;
    // Most lines hold no "#" at all: they cost no list of none, and no look of their own either. The
    // next "#" of the text is found once and kept until the lines read pass it (a vault's notes hold a
    // few each), so that a line is told it holds none by a compare.
    std::size_t hash_at = npos;
    bool hash_known = false;
    const auto hash_within = [&](std::size_t from, std::size_t to) {
        if (!hash_known || (hash_at != npos && hash_at < from)) {
            const void* hit = std::memchr(text.data() + from, '#', text.size() - from);
            hash_at =
                hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
            hash_known = true;
        }
        return hash_at < to;
    };
    const auto has_hash = [](std::string_view part) {
        return std::memchr(part.data(), '#', part.size()) != nullptr;
    };
    auto tags_of = [&](std::string_view part, std::size_t at) {
        // The list's room is kept from line to line (and note to note on this thread).
        thread_local std::vector<std::string_view> line_tags;
        line_tags.clear();
        md::tags_into(part, line_tags);
        for (std::string_view tag : line_tags) out.tags.push_back(Marks::Tag{at, std::string(tag)});
    };
    // The line at `at`; none at the end of the part of the text given, which may end before the text does.
    auto line_at = [&](std::size_t at) -> std::optional<std::string_view> {
        if (at >= text.size()) return std::nullopt;
        const std::size_t end = text.find('\n', at);
        return text.substr(at, (end == npos ? text.size() : end) - at);
    };
    for (;;) {
        // Before the line: nothing open, or inside fenced code only (where a reading may also start).
        const bool settled = !fence.is_open() && links.settled();
        const bool in_code = links.in_code(fence);
        if (stops) {
            while (stops->k < stops->old.size() && stops->at(stops->k) < ls) ++stops->k;
            if (stops->k < stops->old.size() && stops->at(stops->k) == ls) {
                const Marks::Fresh& old = stops->old[stops->k];
                if (old.fence == 0 ? settled && links.fresh_at(ls, line_at(ls))
                                   : in_code && old.fence == fence.marker() && old.run == fence.run()) {
                    stopped = stops->k;
                    break;
                }
            }
        }
        const std::size_t nl = text.find('\n', ls);
        const std::string_view content = text.substr(ls, (nl == npos ? text.size() : nl) - ls);
        // The links' reader feeds every line to a fence tracker of its own. Where that one stands as this
        // reading's does (always, unless the front matter looked like a fence to it), its answer for the
        // line is this reading's too: the line is not looked at a second time.
        const bool same_fence = ls < text.size() && links.fence() == fence;
        const bool fresh_links = ls < text.size() && links.line(ls, nl, found);
        if (fresh_ok && line >= body && ls < text.size()) {
            if (fresh_links && !fence.is_open()) {
                out.fresh.push_back({line, ls, 0, 0});
            } else if (in_code && code_start(content) &&
                       fence.run() <= std::numeric_limits<std::uint32_t>::max()) {
                out.fresh.push_back({line, ls, static_cast<std::uint32_t>(fence.run()), fence.marker()});
            }
        }
        bool fence_line = false;
        if (line >= body) {
            if (same_fence) {
                fence_line = links.fence_line();
                fence = links.fence();
            } else {
                fence_line = fence.take(content);
            }
        }
        if (line >= body && !fence_line) {
            // Only a line starting with "#" can be a heading: the others are told so without a call.
            if (const int level = !content.empty() && content.front() == '#' ? md::heading_level(content) : 0;
                level > 0) {
                const auto hashes = static_cast<std::size_t>(level);
                std::string_view heading = text::trim(content.substr(hashes));
                out.headings.push_back(Heading{hashes, heading, line});
                if (has_hash(heading)) tags_of(heading, ls);
            } else if (hash_within(ls, ls + content.size())) {
                tags_of(content, ls);
            }
        }
        if (nl == npos) break;
        ls = nl + 1;
        ++line;
    }
    links.end(found);
    // The targets of the wiki links and embeds, and those of the embeds alone; the lists are sized first
    // so that they keep no spare room (a vault holds one of each per note). Each link's target is found
    // once, for both.
    thread_local std::vector<std::string_view> targets;
    targets.clear();
    std::size_t count[2] = {0, 0};
    std::size_t bytes[2] = {0, 0};
    for (const md::Link& link : found) {
        const std::string_view target =
            link.markdown ? std::string_view() : text::trim(md::link_target(link.text.view()));
        targets.push_back(target);
        if (target.empty()) continue;
        for (int k = 0; k < (link.embed ? 2 : 1); ++k) {
            count[k] += 1;
            bytes[k] += target.size();
        }
    }
    out.links.reserve(count[0], bytes[0]);
    out.embeds.reserve(count[1], bytes[1]);
    if (out.places) {
        out.link_at.reserve(count[0]);
        out.embed_at.reserve(count[1]);
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const md::Link& link = found[i];
        const std::string_view target = targets[i];
        if (target.empty()) continue;
        out.links.push_back(target);
        if (out.places) out.link_at.push_back(link.start);
        if (link.embed) {
            out.embeds.push_back(target);
            if (out.places) out.embed_at.push_back(link.start);
        }
    }
    targets.clear();
    found.clear();
    return stopped;
}

// The note's tags: those of the front matter, then each tag of the body not already among them.
text::TextList tag_list(const std::vector<std::string>& front, const std::vector<Marks::Tag>& body) {
    // The list's room is kept from note to note on this thread (every note comes here when a vault is read).
    thread_local std::vector<std::string_view> tags;
    tags.assign(front.begin(), front.end());
    // Notes have a few tags, found again and again: a look along the list is enough until there are many.
    constexpr std::size_t kFewTags = 32;
    std::unordered_set<std::string_view> seen;
    for (const Marks::Tag& t : body) {
        const std::string_view tag = t.tag;
        if (tags.size() < kFewTags) {
            if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
            continue;
        }
        if (seen.empty()) seen.insert(tags.begin(), tags.end());
        if (seen.insert(tag).second) tags.push_back(tag);
    }
    std::size_t bytes = 0;
    for (const std::string_view tag : tags) bytes += tag.size();
    text::TextList out;
    out.reserve(tags.size(), bytes);
    for (const std::string_view tag : tags) out.push_back(tag);
    return out;
}

// Whether a front matter's key is "aliases" or "alias" in any case. Their letters are ASCII and no other
// character lowers to one of them (nor keeps a key of five or seven bytes when it lowers to ASCII), so a
// key is one of them exactly when it is in ASCII's cases: every key of every note comes here while a vault
// is read, and is looked at without a lower-cased copy.
bool aliases_key(std::string_view key) {
    if (key.size() != 5 && key.size() != 7) return false;
    constexpr std::string_view kAliases = "aliases";
    for (std::size_t i = 0; i < key.size(); ++i) {
        if ((key[i] | 0x20) != kAliases[i]) return false;
    }
    return true;
}

// Whether the text's first line opens front matter.
bool opens_front(std::string_view text) {
    std::string_view first = text.substr(0, text.find('\n'));
    return text::trim_end(first) == "---" || first == "---\r";
}

// Whether fresh lines can be trusted: a first line that opens front matter which does not close yet could
// be closed by any later change.
bool front_settled(std::string_view text, std::size_t body, std::size_t fm_end) {
    return !opens_front(text) || (body > 0 && fm_end > 0);
}

// Whether the texts of `hs` are those from `texts` on, in order.
bool same_texts(text::TextList::const_iterator texts, std::span<const Heading> hs) {
    return std::all_of(hs.begin(), hs.end(), [&](const Heading& h) { return *texts++ == h.text; });
}

// The entries [lo, hi) of `at` (sorted) that lie in [from, to).
std::pair<std::size_t, std::size_t> span_of(const std::vector<std::size_t>& at, std::size_t from,
                                            std::size_t to) {
    auto lo = std::lower_bound(at.begin(), at.end(), from);
    auto hi = std::lower_bound(lo, at.end(), to);
    return {static_cast<std::size_t>(lo - at.begin()), static_cast<std::size_t>(hi - at.begin())};
}

// Replaces entries [lo, hi) of `list` with `with` and moves the entries after them by `d`.
template <class T, class Move>
void splice(std::vector<T>& list, std::size_t lo, std::size_t hi, std::vector<T>&& with, Move&& move) {
    const std::size_t after = lo + with.size();
    if (with.size() == hi - lo) {
        std::move(with.begin(), with.end(), list.begin() + static_cast<std::ptrdiff_t>(lo));
    } else {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(lo),
                   list.begin() + static_cast<std::ptrdiff_t>(hi));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(lo), std::make_move_iterator(with.begin()),
                    std::make_move_iterator(with.end()));
    }
    for (std::size_t i = after; i < list.size(); ++i) move(list[i]);
}

std::size_t count_lf(std::string_view s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// The length of the common start of two texts, compared a block at a time.
std::size_t common_head(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kBlock = 4096;
    std::size_t i = 0;
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// The length of the common end of two texts, at most `most`.
std::size_t common_tail(std::string_view a, std::string_view b, std::size_t most) {
    constexpr std::size_t kBlock = 4096;
    std::size_t k = 0;
    while (k + kBlock <= most &&
           std::memcmp(a.data() + a.size() - k - kBlock, b.data() + b.size() - k - kBlock, kBlock) == 0) {
        k += kBlock;
    }
    while (k < most && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
    return k;
}

// Whether a byte is ASCII white space: such a byte is a character of its own in any text (no sequence of
// several bytes holds one), and ends any word.
bool ascii_white(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The counts of a text across a change of bytes [from, from + removed): they change only in the words
// the change touches. Cut at ASCII white space, counts add up: each piece starts and ends at a character
// boundary, and the white byte at a cut ends any word before it and starts none.
struct Recount {
    std::optional<md::Counts> counts;
    std::size_t start = 0;
    std::size_t end = 0;

    // Takes the stretch of the old text between the white bytes around the removed bytes out of `was`
    // (the old text's counts).
    Recount(std::optional<md::Counts> was, std::string_view old, std::size_t from, std::size_t removed)
        : counts(was) {
        if (!counts) return;
        start = from;
        while (start > 0 && !ascii_white(old[start - 1])) --start;
        end = from + removed;
        while (end < old.size() && !ascii_white(old[end])) ++end;
        const md::Counts gone = md::counts(old.substr(start, end - start));
        counts->words -= gone.words;
        counts->chars -= gone.chars;
    }
    // The new text's counts: the same stretch, with the inserted bytes, added back.
    std::optional<md::Counts> with(std::string_view now, std::size_t removed, std::size_t inserted) const {
        if (!counts) return std::nullopt;
        const std::size_t new_end = end - removed + inserted;
        const md::Counts come = md::counts(now.substr(start, new_end - start));
        return md::Counts{counts->words + come.words, counts->chars + come.chars};
    }
};

}  // namespace reread

Reparsed Note::reparse() {
    return read_all(false);
}

Reparsed Note::read_all(bool keep_marks) {
    marks.reset();
    std::vector<std::string> old_aliases = std::move(aliases);
    Headings old_headings = std::move(headings);
    text::Shared<text::TextList> old_links = std::move(links);
    aliases.clear();
    properties_.clear();

    const std::string& text = text_.str();
    std::size_t body = 0;
    std::vector<std::string> front_tags;
    // The front matter's entries are read in place: their properties are not moved into a list of their
    // own first (every note's front matter comes here when a vault is read).
    if (auto front = props::front_entries(text)) {
        body = front->body;
        front_tags = props::tags_of(front->entries);
        for (const props::Entry& entry : front->entries) {
            const props::Prop& prop = entry.prop;
            if (!reread::aliases_key(prop.key)) continue;
            // The items of `props::items`, the empty ones left out, taken without a list of copies first.
            if (const auto* list = std::get_if<props::List>(&prop.val)) {
                for (const props::Item& item : list->items) {
                    if (!item.text.empty()) aliases.push_back(item.text);
                }
            } else if (const auto* scalar = std::get_if<props::Scalar>(&prop.val);
                       scalar && !scalar->text.empty()) {
                aliases.push_back(scalar->text);
            }
        }
        // Their values are made when first asked for: the first frame of a vault shows none of them.
        if (!front->entries.empty()) properties_.defer();
    }
    const std::size_t fm_end = md::front_matter_end(text);

    // A reading that keeps no marks (every note's when a vault is read) lets go of its headings and tags
    // once the note holds them: their lists' room is kept from note to note on the thread, not grown anew
    // for each. A reading that keeps marks moves its finds into them.
    thread_local reread::Found kept;
    reread::Found fresh_found;
    reread::Found& found = keep_marks ? fresh_found : kept;
    found.links = text::TextList();
    found.embeds = text::TextList();
    found.headings.clear();
    found.tags.clear();
    found.fresh.clear();
    found.link_at.clear();
    found.embed_at.clear();
    found.places = keep_marks;
    reread::read(text, Marks::Fresh{}, body, fm_end, keep_marks && reread::front_settled(text, body, fm_end),
                 nullptr, found);
    links = std::move(found.links);
    embeds = std::move(found.embeds);
    headings = Headings(found.headings);
    tags = reread::tag_list(front_tags, found.tags);
    // A note of very many headings or tags does not leave that much room behind.
    constexpr std::size_t kKeptFinds = 1024;
    if (!keep_marks && kept.headings.capacity() + kept.tags.capacity() > kKeptFinds) kept = reread::Found();

    Reparsed r;
    r.aliases = aliases != old_aliases;
    r.headings = headings.texts() != old_headings.texts();
    r.links = links != old_links;
    if (!keep_marks) return r;
    Marks m;
    m.rev = rev;
    m.size = text.size();
    m.body = body;
    m.fm_end = fm_end;
    m.fresh = std::move(found.fresh);
    m.link_at = std::move(found.link_at);
    m.embed_at = std::move(found.embed_at);
    m.front_tags = std::move(front_tags);
    m.body_tags = std::move(found.tags);
    marks = std::move(m);
    return r;
}

Reparsed Note::edit(std::string edited) {
    edited = md::unified(std::move(edited), false);
    const std::string& text = text_.str();
    const std::size_t head = reread::common_head(text, edited);
    const std::size_t most = std::min(text.size(), edited.size()) - head;
    const std::size_t tail = reread::common_tail(text, edited, most);
    const std::size_t removed = text.size() - head - tail;
    const std::size_t inserted = edited.size() - head - tail;
    const std::size_t lf_removed = reread::count_lf(std::string_view(text).substr(head, removed));
    const std::size_t old_size = text.size();
    reread::Recount recount(current_counts(), text, head, removed);
    text_ = std::move(edited);
    const std::optional<md::Counts> counts = recount.with(text_.str(), removed, inserted);
    Reparsed r = reread_change(text_.str(), head, removed, inserted, lf_removed, old_size);
    if (marks) marks->counts = counts;
    return r;
}

std::optional<md::Counts> Note::current_counts() const {
    if (marks && marks->rev == rev && marks->size == text_.size()) return marks->counts;
    return std::nullopt;
}

std::size_t Note::reach_after(std::size_t end) const {
    const std::size_t size = text_.size();
    if (!(marks && marks->rev == rev && marks->size == size)) return size;
    const std::vector<Marks::Fresh>& fresh = marks->fresh;
    // Without a fresh line at or before the change the whole text is read again.
    if (fresh.empty() || fresh.front().at > end) return size;
    auto next = std::upper_bound(fresh.begin(), fresh.end(), end,
                                 [](std::size_t at, const Marks::Fresh& f) { return at < f.at; });
    return next == fresh.end() ? size : next->at;
}

Reparsed Note::change(std::size_t from, std::size_t removed, std::string_view inserted) {
    const std::size_t old_size = text_.size();
    from = std::min(from, old_size);
    removed = std::min(removed, old_size - from);
    // A partial reading of the change reads no further than the first fresh line after it (where it
    // usually stops): the text is changed there with its gap kept at that line, so the next key moves
    // only the bytes between the change and that line.
    const std::size_t reach = reach_after(from + removed);
    const std::string_view old = text_.head(reach);
    // A CR that would come to stand before a line feed makes one line end with it: the whole text is
    // made uniform.
    if (inserted.find('\r') != std::string_view::npos || (from > 0 && old[from - 1] == '\r')) {
        const std::string& text = text_.str();
        std::string edited = text.substr(0, from);
        edited.append(inserted);
        edited.append(std::string_view(text).substr(from + removed));
        return edit(std::move(edited));
    }
    const std::size_t lf_removed = reread::count_lf(old.substr(from, removed));
    reread::Recount recount(current_counts(), old, from, removed);
    text_.replace(from, removed, inserted);
    const std::string_view head = text_.head(reach - removed + inserted.size());
    const std::optional<md::Counts> counts = recount.with(head, removed, inserted.size());
    Reparsed r = reread_change(head, from, removed, inserted.size(), lf_removed, old_size);
    if (marks) marks->counts = counts;
    return r;
}

void Note::ready_edit() {
    // A reading of an unchanged text finds what the note holds already; only the marks are new.
    if (!(marks && marks->rev == rev && marks->size == text_.size())) (void)read_all(true);
    if (marks && !marks->counts) marks->counts = md::counts(text_.str());
    // Growing past its room copies the whole text once; room for a long stretch of typing makes that
    // copy here rather than at a key.
    constexpr std::size_t kTypingRoom = 64 * 1024;
    if (text_.capacity() < text_.size() + kTypingRoom / 2) text_.reserve(text_.size() + kTypingRoom);
}

Reparsed Note::reread_change(std::string_view head, std::size_t from, std::size_t removed,
                             std::size_t inserted, std::size_t lf_removed, std::size_t old_size) {
    const bool usable = marks && marks->rev == rev && marks->size == old_size;
    rev = next_rev();
    raw.reset();
    if (!usable) return read_all(true);
    Marks& m = *marks;
    // The start of the line the change begins on (the same in both texts), and the last fresh line before
    // that line.
    const std::size_t line_start = from == 0 ? 0 : [&] {
        const void* nl = ::memrchr(head.data(), '\n', from);
        return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - head.data()) + 1 : 0;
    }();
    auto first_after = std::lower_bound(m.fresh.begin(), m.fresh.end(), line_start,
                                        [](const Marks::Fresh& f, std::size_t at) { return f.at < at; });
    // Without a fresh line before it, a change on the first lines is read from the top, as a whole reading
    // starts, when neither text has front matter: kept fresh lines tell the old text opened none (they are
    // kept only then, or after the front matter), and the new text's first line tells of the new one.
    // Typing at the top of a long note so reads a few lines, not the whole text.
    const bool from_top = first_after == m.fresh.begin();
    if (from_top && (m.fresh.empty() || m.body != 0 || m.fm_end != 0 || reread::opens_front(head))) {
        return read_all(true);
    }
    const Marks::Fresh start = from_top ? Marks::Fresh{} : *(first_after - 1);
    const auto start_index = from_top ? 0 : static_cast<std::size_t>(first_after - m.fresh.begin()) - 1;

    const std::string_view added = head.substr(from, inserted);
    const std::ptrdiff_t dat = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    const std::ptrdiff_t dline =
        static_cast<std::ptrdiff_t>(reread::count_lf(added)) - static_cast<std::ptrdiff_t>(lf_removed);
    // Stops: old fresh lines that begin after the removed bytes (their line feed before them stays).
    auto stop_from = std::upper_bound(m.fresh.begin(), m.fresh.end(), from + removed,
                                      [](std::size_t at, const Marks::Fresh& f) { return at < f.at; });
    const auto first_stop = static_cast<std::size_t>(stop_from - m.fresh.begin());
    reread::Stops stops{m.fresh, first_stop, dline, dat};

    reread::Found found;
    std::size_t stop = reread::read(head, start, m.body, m.fm_end, true, &stops, found);
    if (stop == m.fresh.size() && head.size() < text_.size()) {
        // The reading went on past the part of the text it was given: it reads the whole text instead.
        found = reread::Found{};
        stops.k = first_stop;
        stop = reread::read(text_.str(), start, m.body, m.fm_end, true, &stops, found);
    }
    // The old reading's part that the new one replaces: from `start` to the stop (or the end).
    const std::size_t end_at = stop < m.fresh.size() ? m.fresh[stop].at : reread::npos;
    const std::size_t end_line = stop < m.fresh.size() ? m.fresh[stop].line : reread::npos;

    auto by_at = [&](std::size_t& at) { at = reread::Stops::moved(at, dat); };
    Reparsed r;

    auto [llo, lhi] = reread::span_of(m.link_at, start.at, end_at);
    r.links =
        !std::equal(links.begin() + static_cast<std::ptrdiff_t>(llo),
                    links.begin() + static_cast<std::ptrdiff_t>(lhi), found.links.begin(), found.links.end());
    // Links and embeds are shared with the vault's rows: they are copied only when they change.
    if (r.links) links.edit().replace(llo, lhi, found.links);
    reread::splice(m.link_at, llo, lhi, std::move(found.link_at), by_at);

    auto [elo, ehi] = reread::span_of(m.embed_at, start.at, end_at);
    if (!std::equal(embeds.begin() + static_cast<std::ptrdiff_t>(elo),
                    embeds.begin() + static_cast<std::ptrdiff_t>(ehi), found.embeds.begin(),
                    found.embeds.end())) {
        embeds.edit().replace(elo, ehi, found.embeds);
    }
    reread::splice(m.embed_at, elo, ehi, std::move(found.embed_at), by_at);

    const std::size_t hlo = headings.first_from(start.line);
    const std::size_t hhi = headings.first_from(end_line);
    r.headings =
        hhi - hlo != found.headings.size() ||
        !reread::same_texts(headings.texts().begin() + static_cast<std::ptrdiff_t>(hlo), found.headings);
    headings.replace(hlo, hhi, found.headings, dline);

    auto tlo = std::lower_bound(m.body_tags.begin(), m.body_tags.end(), start.at,
                                [](const Marks::Tag& t, std::size_t at) { return t.at < at; });
    auto thi = std::lower_bound(tlo, m.body_tags.end(), end_at,
                                [](const Marks::Tag& t, std::size_t at) { return t.at < at; });
    const bool same_tags =
        std::equal(tlo, thi, found.tags.begin(), found.tags.end(),
                   [](const Marks::Tag& a, const Marks::Tag& b) { return a.tag == b.tag; });
    reread::splice(m.body_tags, static_cast<std::size_t>(tlo - m.body_tags.begin()),
                   static_cast<std::size_t>(thi - m.body_tags.begin()), std::move(found.tags),
                   [&](Marks::Tag& t) { by_at(t.at); });
    if (!same_tags) tags = reread::tag_list(m.front_tags, m.body_tags);

    reread::splice(m.fresh, start_index, stop, std::move(found.fresh), [&](Marks::Fresh& f) {
        by_at(f.at);
        f.line = reread::Stops::moved(f.line, dline);
    });
    m.rev = rev;
    m.size = text_.size();
    return r;
}

}  // namespace ostrel_core::note
