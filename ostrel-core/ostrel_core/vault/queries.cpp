// The vault's read queries: back links, outgoing links, link names and how a link to a file is best
// written, unlinked mentions, line search, tag counts and document texts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

#include "ostrel_core/index/labels.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/text/lower_search.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/back_links.hpp"
#include "ostrel_core/vault/internal/line_search.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

// Numbers by text, for the many lookups of one table build: open addressing over one array. The first 16
// bytes of each text are kept in its cell, so telling texts apart mostly compares two words in memory that
// was loaded anyway instead of following a pointer; link texts are mostly that short. The texts must outlive
// the table.
class TextSlots {
  public:
    // The value of a text not seen before.
    static constexpr std::uint32_t fresh = UINT32_MAX - 1;

    // The value kept for `key`; `fresh` when it was not there before (set it then). Valid until the next
    // call.
    std::uint32_t& at(std::string_view key) {
        if ((size_ + 1) * 4 > cells_.size() * 3) grow();
        Cell probe{word(key, 0), word(key, 8), key.data(), static_cast<std::uint32_t>(key.size()), fresh};
        std::uint64_t h = hash(key, probe);
        std::size_t mask = cells_.size() - 1;
        for (std::size_t at = h & mask;; at = (at + 1) & mask) {
            Cell& c = cells_[at];
            if (c.data == nullptr) {
                c = probe;
                c.hash = h;
                ++size_;
                return c.value;
            }
            if (c.hash == h && c.head == probe.head && c.next == probe.next && c.size == probe.size &&
                (key.size() <= 16 || std::string_view(c.data, c.size).substr(16) == key.substr(16)))
                return c.value;
        }
    }

  private:
    struct Cell {
        std::uint64_t head = 0;
        std::uint64_t next = 0;
        // Null for an empty cell (a text's data never is).
        const char* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t value = 0;
        std::uint64_t hash = 0;
    };

    // The 8 bytes of `s` from `from`, zero beyond its end.
    static std::uint64_t word(std::string_view s, std::size_t from) {
        std::uint64_t w = 0;
        if (from >= s.size()) return w;
        std::size_t n = std::min<std::size_t>(8, s.size() - from);
        if (n == 8) {
            std::memcpy(&w, s.data() + from, 8);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                w |= std::uint64_t(static_cast<unsigned char>(s[from + i])) << (8 * i);
        }
        return w;
    }

    static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }

    static std::uint64_t hash(std::string_view key, const Cell& probe) {
        std::uint64_t h = mix(mix(key.size(), probe.head), probe.next);
        for (std::size_t at = 16; at < key.size(); at += 8) h = mix(h, word(key, at));
        return h ^ (h >> 32);
    }

    void grow() {
        std::vector<Cell> old =
            std::exchange(cells_, std::vector<Cell>(std::max<std::size_t>(64, cells_.size() * 2)));
        std::size_t mask = cells_.size() - 1;
        for (const Cell& c : old) {
            if (c.data == nullptr) continue;
            std::size_t at = c.hash & mask;
            while (cells_[at].data != nullptr) at = (at + 1) & mask;
            cells_[at] = c;
        }
    }

    std::vector<Cell> cells_;
    std::size_t size_ = 0;
};

}  // namespace

std::shared_ptr<const BackLinks> Vault::back_index() const {
    auto cache = back_cache.use();
    CacheKey now{backs_generation, notes.size(), files.size()};
    if (cache->value && cache->key == now) return cache->value;
    auto index = link_index();
    // The same link texts recur in many notes: each is resolved once, and targets are numbered so that
    // the path (hashed component by component) is looked up once per text rather than once per link.
    // A note's own path is numbered once per note too, so telling a link to itself apart compares two
    // numbers instead of two paths.
    constexpr std::uint32_t none = UINT32_MAX;
    TextSlots slot_of_text;
    std::unordered_map<Path, std::uint32_t> slot_of_path;
    std::vector<Path> targets;
    // First the targets of every note, in note order (each target once per note); then the lists are
    // made at their final size.
    std::vector<std::uint32_t> hits;
    std::vector<std::size_t> ends(notes.size());
    std::vector<std::size_t> last_note;
    std::vector<std::uint32_t> counts;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const note::Note& n = notes[i];
        std::uint32_t own = none;
        if (auto it = slot_of_path.find(n.path); it != slot_of_path.end()) own = it->second;
        for (const std::string_view link : n.links) {
            std::uint32_t& slot = slot_of_text.at(link);
            if (slot == TextSlots::fresh) {
                slot = none;
                if (std::optional<Path> target = index->resolve(link)) {
                    auto [path_slot, added] =
                        slot_of_path.try_emplace(*target, static_cast<std::uint32_t>(targets.size()));
                    if (added) {
                        if (own == none && *target == n.path) own = path_slot->second;
                        targets.push_back(std::move(*target));
                        last_note.push_back(SIZE_MAX);
                        counts.push_back(0);
                    }
                    slot = path_slot->second;
                }
            }
            if (slot == none || slot == own || last_note[slot] == i) continue;
            last_note[slot] = i;
            ++counts[slot];
            hits.push_back(slot);
        }
        ends[i] = hits.size();
    }
    // What only the counting needed is let go first, so that the hits and the table are all the build
    // holds at its end.
    slot_of_text = TextSlots{};
    slot_of_path = {};
    last_note = {};
    BackLinks::Builder made(targets, counts);
    targets = {};
    counts = {};
    for (std::size_t i = 0, h = 0; i < notes.size(); ++i) {
        for (; h < ends[i]; ++h) made.add(hits[h], static_cast<std::uint32_t>(i));
    }
    auto table = std::make_shared<const BackLinks>(made.finish());
    cache->value = std::move(table);
    cache->key = now;
    return cache->value;
}

std::vector<const note::Note*> Vault::backlinks(const Path& path) const {
    std::vector<const note::Note*> out;
    auto table = back_index();
    for (const std::uint32_t i : table->of(path)) out.push_back(&notes[i]);
    return out;
}

namespace {

// Whether a link text may name the note whose lower-cased stem is `stem` and lower-cased aliases are
// `aliases`: false only when resolving it cannot give that note. A link that resolves to a note is, trimmed
// and lower-cased with its ".md" endings taken off, the note's path without its extension, its stem or one
// of its aliases; the first two end with the stem. Texts with other than ASCII (whose lower case may
// differ in length or become ASCII) and exact links are left to resolving.
bool may_name(std::string_view link, std::string_view stem, std::span<const std::string> aliases) {
    std::string_view t = text::trim(link);
    if (t.empty()) return false;
    if (t.front() == '/') return true;
    // Compared from the end, where names that start alike (a folder's notes, numbered ones) differ.
    auto same = [](std::string_view ascii, std::string_view lower) {
        if (ascii.size() != lower.size()) return false;
        for (std::size_t i = ascii.size(); i-- > 0;) {
            char c = ascii[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != lower[i]) return false;
        }
        return true;
    };
    // The endings are ASCII: taking them off first leaves the text's other bytes as they were. Every link
    // of every note comes here while the count is made, and most are told apart by the compares alone;
    // only those are looked at for other than ASCII, eight bytes at a time.
    const auto md_end = [](std::string_view s) {
        return s.size() >= 3 && s[s.size() - 3] == '.' && (s[s.size() - 2] | 0x20) == 'm' &&
               (s[s.size() - 1] | 0x20) == 'd';
    };
    while (md_end(t)) t.remove_suffix(3);
    if (t.size() >= stem.size() && same(t.substr(t.size() - stem.size()), stem)) return true;
    if (std::ranges::any_of(aliases, [&](const std::string& alias) { return same(t, alias); })) return true;
    std::size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, t.data() + i, 8);
        if ((word & 0x8080808080808080ull) != 0) return true;
    }
    for (; i < t.size(); ++i) {
        if (static_cast<unsigned char>(t[i]) >= 0x80) return true;
    }
    return false;
}

}  // namespace

std::size_t Vault::backlink_count(const Path& path) const {
    {
        auto cache = back_cache.use();
        if (cache->value && cache->key == CacheKey{backs_generation, notes.size(), files.size()})
            return cache->value->of(path).size();
    }
    const note::Note* target = note(path);
    if (target == nullptr) return back_index()->of(path).size();
    const std::string stem = text::lower(text::lossy(path.stem()));
    std::vector<std::string> aliases;
    for (const std::string& alias : target->aliases) aliases.push_back(text::lower(alias));
    auto index = link_index();
    // The count is drawn with the first frame after a vault opens, on the main thread: a large vault's
    // notes are counted in blocks on every core, as they were read (the index only answers, the notes are
    // only read); blocks small enough that the cores finish together.
    constexpr std::size_t kBlock = 256;
    constexpr std::size_t kMostThreads = 16;
    const std::size_t blocks = (notes.size() + kBlock - 1) / kBlock;
    std::vector<std::size_t> counts(blocks, 0);
    const std::size_t threads = std::min<std::size_t>(sys::cores(), kMostThreads);
    sys::for_each_index(blocks, threads, [&](std::size_t b) {
        const std::size_t end = std::min(notes.size(), (b + 1) * kBlock);
        for (std::size_t i = b * kBlock; i < end; ++i) {
            const note::Note& n = notes[i];
            if (n.path == path) continue;
            for (const std::string_view link : n.links) {
                if (!may_name(link, stem, aliases)) continue;
                if (std::optional<Path> to = index->resolve(link); to && *to == path) {
                    ++counts[b];
                    break;
                }
            }
        }
    });
    std::size_t count = 0;
    for (const std::size_t c : counts) count += c;
    return count;
}

std::vector<std::pair<std::string, std::optional<Path>>> Vault::outgoing(const Path& path) const {
    std::vector<std::pair<std::string, std::optional<Path>>> out;
    const note::Note* n = note(path);
    if (n == nullptr) return out;
    auto index = link_index();
    for (const std::string_view link : n->links) {
        bool seen = std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == link; });
        if (!seen) out.emplace_back(link, index->resolve(link));
    }
    return out;
}

namespace {

// Whether `text` stands in a wiki link as its whole target ("#", "|", "[[", "]]", a line end or a backtick
// would cut it or turn it into something else) and leads to `path`.
bool link_reads(const index::LinkIndex& ix, std::string_view text, const Path& path) {
    if (text.empty() || text::trim(text).size() != text.size() || text.front() == '/') return false;
    if (text.find_first_of("#|[]`\n\r") != std::string_view::npos) {
        if (text.find_first_of("#|`\n\r") != std::string_view::npos ||
            text.find("[[") != std::string_view::npos || text.find("]]") != std::string_view::npos ||
            text.back() == ']') {
            return false;
        }
    }
    return ix.resolve(text) == path;
}

// The text a wiki link names `path` by: `name` where it reads back as the path, its vault path where that
// does, else the exact link.
std::string link_name(const index::LinkIndex& ix, std::string name, const Path& path, const Path& written) {
    if (link_reads(ix, name, path)) return name;
    std::string whole = paths::rel_str(written);
    if (whole.find('/') != std::string::npos && link_reads(ix, whole, path)) return whole;
    return paths::exact_link(path);
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> Vault::link_names() const {
    auto cache = names_cache.use();
    CacheKey now{names_generation, notes.size(), files.size()};
    if (cache->value && cache->key == now) return cache->value;
    auto names = std::make_shared<std::vector<std::string>>();
    const std::shared_ptr<const index::LinkIndex> ix = link_index();
    // Each name is what the completion writes into the link: one that leads to its note or file.
    for (const note::Note& n : notes) {
        const std::string name = link_name(*ix, n.name, n.path, n.path.with_extension(""));
        names->push_back(name);
        for (const std::string& alias : n.aliases) {
            if (link_reads(*ix, alias, n.path)) names->push_back(alias);
        }
        for (const std::string_view h : n.headings.texts()) {
            if (h.find('|') != std::string_view::npos || h.find("]]") != std::string_view::npos) continue;
            names->push_back(name + "#" + std::string(h));
        }
    }
    for (const Path& f : files) names->push_back(link_name(*ix, text::lossy(f.file_name()), f, f));
    cache->value = std::move(names);
    cache->key = now;
    return cache->value;
}

std::shared_ptr<const index::Labels> Vault::labels() const {
    auto cache = labels_cache.use();
    // Names and paths change only with a scan, aliases only with a text change that reports them; both
    // advance the link generation.
    CacheKey now{links_generation, notes.size(), files.size()};
    if (cache->value && cache->key == now) return cache->value;
    cache->value = std::make_shared<const index::Labels>(index::Labels::build(notes, files));
    cache->key = now;
    return cache->value;
}

std::unordered_map<std::string, std::size_t> Vault::files_named() const {
    std::unordered_map<std::string, std::size_t> out;
    for (const Path& f : files) {
        std::string_view name = f.file_name();
        if (!name.empty()) ++out[text::lower(text::lossy(name))];
    }
    return out;
}

bool Vault::reads_as(std::string_view text, const Path& path) const {
    if (text.empty()) return false;
    for (std::size_t at = 0; at < text.size();) {
        text::Decoded d = text::decode_at(text, at);
        if (!d.valid || !paths::link_plain(d.cp)) return false;
        at += d.len;
    }
    if (text::trim(text).size() != text.size() || text.front() == '/') return false;
    std::optional<Path> target = resolve(text);
    return target && *target == path;
}

std::string Vault::link_to(const Path& path) const {
    std::string name = text::lossy(path.file_name());
    auto named = files_named();
    auto count = named.find(text::lower(name));
    if ((count == named.end() || count->second < 2) && reads_as(name, path)) return name;
    std::string whole = paths::rel_str(path);
    if (whole.find('/') != std::string::npos && reads_as(whole, path)) return whole;
    return paths::exact_link(path);
}

std::string Vault::note_link(const Path& path) const {
    std::string stem = text::lossy(path.stem());
    if (reads_as(stem, path)) return stem;
    std::string whole = paths::rel_str(path.with_extension(""));
    if (whole.find('/') != std::string::npos && reads_as(whole, path)) return whole;
    return paths::exact_link(path);
}

std::shared_ptr<const std::vector<std::size_t>> Vault::unlinked_mentions(const Path& path,
                                                                         std::string_view name) const {
    {
        // Typing in the note itself changes none of the others, nor which of them link to it, unless its
        // aliases change (a link text may then name it).
        auto cache = mentions_cache.use();
        if (cache->value && cache->key && cache->key->notes == notes.size() &&
            cache->key->files == files.size() && cache->extra.first == path &&
            cache->extra.second == links_generation && changed_only(path, cache->key->generation))
            return cache->value;
    }
    std::string lowered_name = text::lower(name);
    auto table = back_index();
    const std::span<const std::uint32_t> linking = table->of(path);
    auto found = std::make_shared<std::vector<std::size_t>>();
    text::LowerSearch search(lowered_name);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const note::Note& n = notes[i];
        if (n.path == path) continue;
        if (std::binary_search(linking.begin(), linking.end(), i)) continue;
        if (search.in(n.text())) found->push_back(i);
    }
    auto cache = mentions_cache.use();
    cache->value = std::move(found);
    cache->key = CacheKey{change_count, notes.size(), files.size()};
    cache->extra = {path, links_generation};
    return cache->value;
}

std::shared_ptr<const Vault::LineHits> Vault::search_lines(std::string_view query) const {
    auto cache = search_cache.use();
    CacheKey now{change_count, notes.size(), files.size()};
    if (cache->value && cache->key == now && cache->extra == query) return cache->value;
    // Typing on at the query narrows the last search: only what it found can still match. Not so for a
    // tag: "#dai" finds no note tagged "#daily" that "#daily" finds.
    const bool narrows = cache->value && cache->key == now && !cache->extra.empty() &&
                         !query.starts_with('#') && query.find(cache->extra) != std::string_view::npos;
    cache->value = std::make_shared<LineHits>(narrows ? refine_hits(notes, *cache->value, query)
                                                      : search_notes(notes, query, search_threads(notes)));
    cache->key = now;
    cache->extra = std::string(query);
    return cache->value;
}

std::map<std::string, std::size_t> Vault::tags() const {
    std::map<std::string, std::size_t> out;
    for (const note::Note& n : notes) {
        for (const std::string_view tag : n.tags) ++out[text::lower(tag)];
    }
    return out;
}

std::optional<std::string> Vault::doc_text(const Path& path) const {
    // A script is given no text that came through a link out of the vault.
    if (auto it = doc_texts.find(path); it != doc_texts.end()) {
        if (script_writing && docs_outside.contains(path)) return std::nullopt;
        return it->second;
    }
    auto read = read_disk(path);
    if (!read || (read->outside && script_writing)) return std::nullopt;
    return std::move(read->text);
}

}  // namespace ostrel_core::vault
