#include "ostrel_core/vault/vault.hpp"

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/watch/watch.hpp"

namespace ostrel_core::vault {

Vault::Vault() : retry_at(std::chrono::steady_clock::now()) {
    *find_cache.use() = std::make_unique<index::FindCache>();
}

Vault::~Vault() = default;
Vault::Vault(Vault&&) noexcept = default;
Vault& Vault::operator=(Vault&&) noexcept = default;

std::optional<std::size_t> Vault::note_pos(const Path& path) const {
    auto cache = find_cache.use();
    return index::find_note(notes, **cache, path);
}

const note::Note* Vault::note(const Path& path) const {
    auto pos = note_pos(path);
    return pos ? &notes[*pos] : nullptr;
}

note::Note* Vault::note_mut(const Path& path) {
    auto pos = note_pos(path);
    return pos ? &notes[*pos] : nullptr;
}

const Path* Vault::folder() const {
    if (!root) return nullptr;
    if (real_folder && real_folder->first == *root) return &real_folder->second;
    return &*root;
}

Path Vault::key() const {
    if (!root) return Path();
    if (linked && real_folder && real_folder->first == *root) {
        // A component no real folder can have keeps a linked vault path apart from the folder itself.
        return *root / std::string_view("\0", 1);
    }
    return *root;
}

void Vault::edited(const Path& path) {
    if (!(edit_run.to == change_count && edit_run.path == path)) edit_run = EditRun{path, change_count, 0};
    ++change_count;
    edit_run.to = change_count;
    auto list = changes.use();
    if (*list && ((*list)->empty() || !((*list)->back() == path))) (*list)->push_back(path);
}

bool Vault::changed_only(const Path& path, std::uint64_t since) const {
    if (since == change_count) return true;
    return edit_run.to == change_count && edit_run.from <= since && since <= change_count &&
           edit_run.path == path;
}

std::shared_ptr<const index::LinkIndex> Vault::link_index() const {
    auto cache = link_cache.use();
    CacheKey now{links_generation, notes.size(), files.size()};
    if (!cache->value || cache->key != now) {
        // The index before lends what is made from the paths when they are the same (as after the notes
        // of a listing are read): only the aliases are made anew.
        cache->value = std::make_shared<const index::LinkIndex>(
            index::LinkIndex::make(notes, files, cache->value.get()));
        cache->key = now;
    }
    return cache->value;
}

std::optional<Path> Vault::resolve(std::string_view link_text) const {
    return link_index()->resolve(link_text);
}

}  // namespace ostrel_core::vault
