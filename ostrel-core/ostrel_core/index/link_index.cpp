#include "ostrel_core/index/link_index.hpp"

#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::index {

namespace {

std::string lower_vault_text(const Path& p) {
    return text::lower(paths::rel_str(p));
}

}  // namespace

LinkIndex LinkIndex::build(std::span<const Entry> notes, std::span<const Path> files) {
    LinkIndex ix;
    ix.by_path.reserve(notes.size());
    ix.by_stem.reserve(notes.size());
    ix.stems.reserve(notes.size());
    ix.by_file.reserve(files.size() * 2);
    ix.paths.reserve(notes.size() + files.size());
    for (const Entry& e : notes) {
        const Path& p = *e.path;
        ix.paths.insert(p);
        ix.by_path.try_emplace(lower_vault_text(p.with_extension("")), p);
        std::string stem = text::lower(text::lossy(p.stem()));
        ix.stems[stem] += 1;
        ix.by_stem.try_emplace(std::move(stem), p);
        for (const std::string& alias : e.aliases) ix.by_alias.try_emplace(text::lower(alias), p);
    }
    for (const Path& p : files) {
        ix.paths.insert(p);
        ix.by_file.try_emplace(lower_vault_text(p), p);
        ix.by_file.try_emplace(text::lower(text::lossy(p.file_name())), p);
    }
    return ix;
}

LinkIndex LinkIndex::make(std::span<const note::Note> notes, std::span<const Path> files) {
    std::vector<Entry> entries;
    entries.reserve(notes.size());
    for (const note::Note& n : notes) entries.push_back(Entry{&n.path, n.aliases});
    return build(entries, files);
}

std::optional<Path> LinkIndex::resolve(std::string_view raw) const {
    std::string_view t = text::trim(raw);
    if (t.empty()) return std::nullopt;
    if (t.front() == '/') {
        // An exact link names one path and is never looked up by name.
        auto target = paths::exact_target(raw);
        if (target && paths.contains(*target)) return target;
        return std::nullopt;
    }
    // Every link of every note is resolved when back links are built: no allocation per lookup.
    thread_local std::string lower;
    text::lower_into(lower, t);
    std::string_view key = lower;
    while (paths::has_note_extension(key)) key.remove_suffix(3);
    for (const auto* table : {&by_path, &by_stem, &by_alias}) {
        if (auto it = table->find(key); it != table->end()) return it->second;
    }
    if (auto it = by_file.find(std::string_view(lower)); it != by_file.end()) return it->second;
    return std::nullopt;
}

std::optional<Path> LinkIndex::at(const Path& path) const {
    std::string k = lower_vault_text(path);
    if (auto it = by_file.find(k); it != by_file.end() && lower_vault_text(it->second) == k)
        return it->second;
    if (paths::has_note_extension(k)) {
        k.resize(k.size() - 3);
        if (auto it = by_path.find(std::string_view(k)); it != by_path.end()) return it->second;
    }
    return std::nullopt;
}

namespace {

void fill(std::span<const note::Note> notes, FindCache& cache) {
    cache.positions.clear();
    cache.positions.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) cache.positions.try_emplace(notes[i].path, i);
    cache.count = notes.size();
}

}  // namespace

std::optional<std::size_t> find_note(std::span<const note::Note> notes, FindCache& cache, const Path& path) {
    if (cache.count != notes.size()) fill(notes, cache);
    auto it = cache.positions.find(path);
    if (it == cache.positions.end()) return std::nullopt;
    if (it->second < notes.size() && notes[it->second].path == path) return it->second;
    // Same count, yet the notes were reordered or replaced since the map was made.
    fill(notes, cache);
    it = cache.positions.find(path);
    if (it == cache.positions.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint32_t> fuzzy_rank(std::string_view query, std::string_view name, const Path& path) {
    if (auto s = md::fuzzy(query, name)) return static_cast<std::uint32_t>(*s);
    if (auto s = md::fuzzy(query, paths::rel_str(path))) return static_cast<std::uint32_t>(*s) + 50;
    return std::nullopt;
}

}  // namespace ostrel_core::index
