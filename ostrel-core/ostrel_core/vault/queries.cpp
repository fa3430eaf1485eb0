// The vault's read queries: back links, outgoing links, link names and how a link to a file is best
// written, unlinked mentions, line search, tag counts and document texts.
#include <algorithm>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

// The first `limit` characters of `s`.
std::string_view first_chars(std::string_view s, std::size_t limit) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < limit && at < s.size(); ++n) at += text::decode_at(s, at).len;
    return s.substr(0, at);
}

}  // namespace

std::shared_ptr<const Vault::BackTable> Vault::back_index() const {
    auto cache = back_cache.use();
    CacheKey now{backs_generation, notes.size(), files.size()};
    if (cache->value && cache->key == now) return cache->value;
    auto index = link_index();
    // The same link texts recur in many notes: each is resolved once, and targets are numbered so that
    // the path (hashed component by component) is looked up once per text rather than once per link.
    constexpr std::uint32_t none = UINT32_MAX;
    std::unordered_map<std::string_view, std::uint32_t> slot_of_text;
    std::unordered_map<Path, std::uint32_t> slot_of_path;
    std::vector<Path> targets;
    std::vector<std::vector<std::size_t>> lists;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const note::Note& n = notes[i];
        for (const std::string& link : n.links) {
            auto [text_slot, fresh] = slot_of_text.try_emplace(link, none);
            if (fresh) {
                if (std::optional<Path> target = index->resolve(link)) {
                    auto [path_slot, added] =
                        slot_of_path.try_emplace(*target, static_cast<std::uint32_t>(targets.size()));
                    if (added) {
                        targets.push_back(std::move(*target));
                        lists.emplace_back();
                    }
                    text_slot->second = path_slot->second;
                }
            }
            std::uint32_t slot = text_slot->second;
            if (slot == none || targets[slot] == n.path) continue;
            std::vector<std::size_t>& list = lists[slot];
            if (list.empty() || list.back() != i) list.push_back(i);
        }
    }
    auto table = std::make_shared<BackTable>();
    table->reserve(targets.size());
    for (std::size_t s = 0; s < targets.size(); ++s) {
        if (!lists[s].empty()) table->emplace(std::move(targets[s]), std::move(lists[s]));
    }
    cache->value = std::move(table);
    cache->key = now;
    return cache->value;
}

std::vector<const note::Note*> Vault::backlinks(const Path& path) const {
    std::vector<const note::Note*> out;
    auto table = back_index();
    auto it = table->find(path);
    if (it == table->end()) return out;
    for (std::size_t i : it->second) out.push_back(&notes[i]);
    return out;
}

std::vector<std::pair<std::string, std::optional<Path>>> Vault::outgoing(const Path& path) const {
    std::vector<std::pair<std::string, std::optional<Path>>> out;
    const note::Note* n = note(path);
    if (n == nullptr) return out;
    auto index = link_index();
    for (const std::string& link : n->links) {
        bool seen = std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == link; });
        if (!seen) out.emplace_back(link, index->resolve(link));
    }
    return out;
}

std::shared_ptr<const std::vector<std::string>> Vault::link_names() const {
    auto cache = names_cache.use();
    CacheKey now{names_generation, notes.size(), files.size()};
    if (cache->value && cache->key == now) return cache->value;
    auto names = std::make_shared<std::vector<std::string>>();
    for (const note::Note& n : notes) {
        names->push_back(n.name);
        names->insert(names->end(), n.aliases.begin(), n.aliases.end());
        for (const note::Heading& h : n.headings) names->push_back(n.name + "#" + h.text);
    }
    for (const Path& f : files) names->push_back(text::lossy(f.file_name()));
    cache->value = std::move(names);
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
        auto cache = mentions_cache.use();
        CacheKey now{change_count, notes.size(), files.size()};
        if (cache->value && cache->key == now && cache->extra == path) return cache->value;
    }
    std::string lowered_name = text::lower(name);
    auto table = back_index();
    const std::vector<std::size_t>* linking = nullptr;
    if (auto it = table->find(path); it != table->end()) linking = &it->second;
    auto found = std::make_shared<std::vector<std::size_t>>();
    std::string lowered;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const note::Note& n = notes[i];
        if (n.path == path) continue;
        if (linking && std::binary_search(linking->begin(), linking->end(), i)) continue;
        text::lower_into(lowered, n.text);
        if (lowered.find(lowered_name) != std::string::npos) found->push_back(i);
    }
    auto cache = mentions_cache.use();
    cache->value = std::move(found);
    cache->key = CacheKey{change_count, notes.size(), files.size()};
    cache->extra = path;
    return cache->value;
}

std::shared_ptr<const Vault::LineHits> Vault::search_lines(std::string_view query) const {
    auto cache = search_cache.use();
    CacheKey now{change_count, notes.size(), files.size()};
    if (cache->value && cache->key == now && cache->extra == query) return cache->value;
    auto hits = std::make_shared<LineHits>();
    std::string lowered;
    // No line holds a line end.
    bool no_line_hits = query.find('\n') != std::string_view::npos;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const note::Note& n = notes[i];
        std::vector<std::pair<std::uint64_t, std::string>> lines;
        // Lower-casing goes character by character and never makes or takes a line end, so the lines of
        // the lower-cased text are the lower-cased lines, in step with the note's own lines.
        text::lower_into(lowered, n.text);
        std::size_t hit = no_line_hits ? std::string::npos : lowered.find(query);
        std::size_t low_start = 0;
        std::size_t own_start = 0;
        std::uint64_t number = 0;
        while (hit != std::string::npos) {
            std::size_t low_end = lowered.find('\n', low_start);
            std::size_t own_end = n.text.find('\n', own_start);
            if (low_end == std::string::npos || low_end >= hit) {
                std::string_view line = std::string_view(n.text).substr(own_start, own_end - own_start);
                lines.emplace_back(number, std::string(first_chars(text::trim(line), 140)));
                if (low_end == std::string::npos) break;
                hit = lowered.find(query, low_end + 1);
            }
            low_start = low_end + 1;
            own_start = own_end + 1;
            ++number;
        }
        if (!lines.empty()) {
            hits->emplace_back(i, std::move(lines));
        } else if (text::lower(n.name).find(query) != std::string::npos) {
            hits->emplace_back(i, std::move(lines));
        }
    }
    cache->value = std::move(hits);
    cache->key = now;
    cache->extra = std::string(query);
    return cache->value;
}

std::map<std::string, std::size_t> Vault::tags() const {
    std::map<std::string, std::size_t> out;
    for (const note::Note& n : notes) {
        for (const std::string& tag : n.tags) ++out[text::lower(tag)];
    }
    return out;
}

std::optional<std::string> Vault::doc_text(const Path& path) const {
    if (auto it = doc_texts.find(path); it != doc_texts.end()) return it->second;
    const Path* base = folder();
    if (base == nullptr) return std::nullopt;
    auto read = fs::read_text(*base / path);
    if (!read) return std::nullopt;
    return std::move(*read);
}

}  // namespace ostrel_core::vault
