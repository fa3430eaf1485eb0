#include "ostrel_core/index/link_index.hpp"

#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_core::index {

namespace {

std::string lower_vault_text(const Path& p) {
    return text::lower(paths::rel_str(p));
}

// The keys of every note and file are made when the index is built (twice as a vault opens: after the
// listing, and once its notes' aliases are read); they go through one buffer each, reused. A text that is
// valid UTF-8 is its own lossy form.

// `lower(lossy(bytes))` in `out`.
void lower_lossy_into(std::string& out, std::string_view bytes) {
    if (utf8kit::is_valid(bytes))
        text::lower_into(out, bytes);
    else
        out = text::lower(text::lossy(bytes));
}

// `lower_vault_text(p)` in `out`, or of `p` without its extension (`p.with_extension("")`) when `bare`.
void vault_key_into(std::string& out, const Path& p, bool bare) {
    std::string_view bytes = p.bytes();
    if (bare) {
        const std::string_view name = p.file_name();
        if (!name.empty()) {
            const auto name_at = static_cast<std::size_t>(name.data() - bytes.data());
            const std::size_t dot = name.rfind('.');
            bytes =
                bytes.substr(0, name_at + ((dot == std::string_view::npos || dot == 0) ? name.size() : dot));
        }
    }
    if (bytes.find('\\') == std::string_view::npos && utf8kit::is_valid(bytes))
        text::lower_into(out, bytes);
    else
        out = lower_vault_text(bare ? p.with_extension("") : p);
}

std::uint32_t text_hash(std::string_view s) {
    const std::size_t h = std::hash<std::string_view>{}(s);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint32_t path_hash(const Path& p) {
    const std::size_t h = hash_value(p);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Slots for `count` keys: a power of two, at most about two thirds full.
std::size_t slots_for(std::size_t count) {
    std::size_t n = 8;
    while (n < count + count / 2) n *= 2;
    return n;
}

}  // namespace

std::uint32_t LinkIndex::add_text(std::string_view text) {
    // Offsets are 32-bit: a text past 4 GiB of keys is left out (no vault has that many names).
    if (bytes_.size() + text.size() > kNone) return kNone;
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.append(text);
    return at;
}

std::size_t LinkIndex::probe(const Table& table, std::string_view key, std::uint32_t hash) const {
    const std::size_t mask = table.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = table.slots[i];
        if (s.file == kNone) return i;
        if (s.hash == hash && text_at(s.key_at, s.key_size) == key) return i;
    }
}

void LinkIndex::add(Table& table, std::string_view key, std::uint32_t file) {
    const std::uint32_t hash = text_hash(key);
    const std::size_t i = probe(table, key, hash);
    Slot& s = table.slots[i];
    if (s.file == kNone) {
        const std::uint32_t at = add_text(key);
        if (at == kNone) return;
        s = Slot{hash, at, static_cast<std::uint32_t>(key.size()), file};
    }
    if (!table.counts.empty()) table.counts[i] += 1;
}

std::uint32_t LinkIndex::find(const Table& table, std::string_view key) const {
    if (table.slots.empty()) return kNone;
    return table.slots[probe(table, key, text_hash(key))].file;
}

std::uint32_t LinkIndex::add_file(const Path& path) {
    const std::uint32_t at = add_text(path.bytes());
    if (at == kNone) return kNone;
    const auto file = static_cast<std::uint32_t>(files_.size());
    files_.emplace_back(at, static_cast<std::uint32_t>(path.bytes().size()));
    const std::uint32_t hash = path_hash(path);
    const std::size_t mask = paths_.size() - 1;
    std::size_t i = hash & mask;
    while (paths_[i].file != kNone) i = (i + 1) & mask;
    paths_[i] = PathSlot{hash, file};
    return file;
}

std::uint32_t LinkIndex::find_path(const Path& path) const {
    if (paths_.empty()) return kNone;
    const std::uint32_t hash = path_hash(path);
    const std::size_t mask = paths_.size() - 1;
    for (std::size_t i = hash & mask; paths_[i].file != kNone; i = (i + 1) & mask) {
        const auto [at, size] = files_[paths_[i].file];
        if (paths_[i].hash == hash && paths::same_path_text(text_at(at, size), path.bytes()))
            return paths_[i].file;
    }
    return kNone;
}

Path LinkIndex::path_of(std::uint32_t file) const {
    const auto [at, size] = files_[file];
    return Path(text_at(at, size));
}

bool LinkIndex::same_paths(std::span<const Entry> notes, std::span<const Path> files) const {
    if (files_.size() != notes.size() + files.size()) return false;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const Path& p = i < notes.size() ? *notes[i].path : files[i - notes.size()];
        const auto [at, size] = files_[i];
        if (text_at(at, size) != p.bytes()) return false;
    }
    return true;
}

void LinkIndex::add_aliases(std::span<const Entry> notes, std::span<const std::uint32_t> numbers) {
    std::size_t count = 0;
    for (const Entry& e : notes) count += e.aliases.size();
    aliases_at_ = static_cast<std::uint32_t>(std::min<std::size_t>(bytes_.size(), kNone));
    by_alias_ = Table{};
    by_alias_.slots.resize(slots_for(count));
    std::string key;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (numbers[i] == kNone) continue;
        for (const std::string& alias : notes[i].aliases) {
            text::lower_into(key, alias);
            add(by_alias_, key, numbers[i]);
        }
    }
}

LinkIndex LinkIndex::build(std::span<const Entry> notes, std::span<const Path> files) {
    return build(notes, files, nullptr);
}

LinkIndex LinkIndex::build(std::span<const Entry> notes, std::span<const Path> files,
                           const LinkIndex* before) {
    LinkIndex ix;
    std::vector<std::uint32_t> numbers(notes.size(), kNone);
    std::size_t alias_bytes = 0;
    for (const Entry& e : notes) {
        for (const std::string& alias : e.aliases) alias_bytes += alias.size();
    }
    // The paths' keys and tables depend on the paths alone: an index of the same paths lends them, and only
    // the aliases are made anew (the second index of an opening then costs its aliases only).
    if (before != nullptr && before->aliases_at_ <= before->bytes_.size() &&
        before->same_paths(notes, files)) {
        ix.bytes_.reserve(before->aliases_at_ + alias_bytes);
        ix.bytes_.append(before->bytes_, 0, before->aliases_at_);
        ix.files_ = before->files_;
        ix.paths_ = before->paths_;
        ix.by_path_ = before->by_path_;
        ix.by_stem_ = before->by_stem_;
        ix.by_file_ = before->by_file_;
        for (std::size_t i = 0; i < notes.size(); ++i) numbers[i] = static_cast<std::uint32_t>(i);
        ix.add_aliases(notes, numbers);
        return ix;
    }
    // Room for every text at its size before lower-casing (which seldom changes it), so that the bytes
    // are held once, without the spare room of a growing string.
    std::size_t bytes = alias_bytes;
    for (const Entry& e : notes) bytes += 2 * e.path->bytes().size() + e.path->stem().size();
    for (const Path& p : files) bytes += 2 * p.bytes().size() + p.file_name().size();
    ix.bytes_.reserve(bytes);
    ix.files_.reserve(notes.size() + files.size());
    ix.paths_.resize(slots_for(notes.size() + files.size()));
    ix.by_path_.slots.resize(slots_for(notes.size()));
    ix.by_path_.counts.resize(ix.by_path_.slots.size());
    ix.by_stem_.slots.resize(slots_for(notes.size()));
    ix.by_stem_.counts.resize(ix.by_stem_.slots.size());
    ix.by_file_.slots.resize(slots_for(2 * files.size()));
    std::string key;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Path& p = *notes[i].path;
        const std::uint32_t file = ix.add_file(p);
        numbers[i] = file;
        if (file == kNone) continue;
        vault_key_into(key, p, true);
        ix.add(ix.by_path_, key, file);
        lower_lossy_into(key, p.stem());
        ix.add(ix.by_stem_, key, file);
    }
    for (const Path& p : files) {
        const std::uint32_t file = ix.add_file(p);
        if (file == kNone) continue;
        vault_key_into(key, p, false);
        ix.add(ix.by_file_, key, file);
        lower_lossy_into(key, p.file_name());
        ix.add(ix.by_file_, key, file);
    }
    // The aliases' keys come last, in note order as before (each table keeps the first file of a key).
    ix.add_aliases(notes, numbers);
    return ix;
}

LinkIndex LinkIndex::make(std::span<const note::Note> notes, std::span<const Path> files,
                          const LinkIndex* before) {
    std::vector<Entry> entries;
    entries.reserve(notes.size());
    for (const note::Note& n : notes) entries.push_back(Entry{&n.path, n.aliases});
    return build(entries, files, before);
}

std::optional<Path> LinkIndex::resolve(std::string_view raw) const {
    std::string_view t = text::trim(raw);
    if (t.empty()) return std::nullopt;
    if (t.front() == '/') {
        // An exact link names one path and is never looked up by name.
        auto target = paths::exact_target(raw);
        if (target && find_path(*target) != kNone) return target;
        return std::nullopt;
    }
    // Every link of every note is resolved when back links are built: no allocation per lookup.
    thread_local std::string lower;
    text::lower_into(lower, t);
    std::string_view key = lower;
    while (paths::has_note_extension(key)) key.remove_suffix(3);
    for (const Table* table : {&by_path_, &by_stem_, &by_alias_}) {
        if (const std::uint32_t file = find(*table, key); file != kNone) return path_of(file);
    }
    if (const std::uint32_t file = find(by_file_, lower); file != kNone) return path_of(file);
    return std::nullopt;
}

std::optional<Path> LinkIndex::at(const Path& path) const {
    std::string k = lower_vault_text(path);
    if (const std::uint32_t file = find(by_file_, k); file != kNone) {
        Path p = path_of(file);
        if (lower_vault_text(p) == k) return p;
    }
    if (paths::has_note_extension(k)) {
        k.resize(k.size() - 3);
        return note_by_path(k);
    }
    return std::nullopt;
}

std::optional<Path> LinkIndex::note_by_path(std::string_view key) const {
    if (const std::uint32_t file = find(by_path_, key); file != kNone) return path_of(file);
    return std::nullopt;
}

std::size_t LinkIndex::stem_count(std::string_view stem) const {
    if (by_stem_.slots.empty()) return 0;
    const std::size_t i = probe(by_stem_, stem, text_hash(stem));
    return by_stem_.slots[i].file == kNone ? 0 : by_stem_.counts[i];
}

std::size_t LinkIndex::path_count(std::string_view key) const {
    if (by_path_.slots.empty()) return 0;
    const std::size_t i = probe(by_path_, key, text_hash(key));
    return by_path_.slots[i].file == kNone ? 0 : by_path_.counts[i];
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
