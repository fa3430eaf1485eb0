// The vault's rows for bases: one row per note and per other file, kept in a shared index that is built
// again only after the vault changed, and then, after plain edits, only for the edited notes.
#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/vault/rows.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

using bases::expr::Index;
using bases::expr::Row;

// From how many notes a full build has their property values made on several threads, and how many
// notes a thread takes at once.
constexpr std::size_t kValuesOnThreadsFrom = 2048;
constexpr std::size_t kValuesBlock = 256;

// The fields of a note row that do not come from its text: names, times and size.
void fill_file_side(Row& row, const note::Note& n, const FileMeta& meta) {
    fill_names(row, n.path);
    row.basename = n.name;
    row.ext = "md";
    // Without the file's metadata the size is that of the text.
    fill_meta(row, meta, n.text().size());
}

// The fields of a note row that come from its text: tags, links, embeds and properties.
void fill_text_side(Row& row, const note::Note& n) {
    row.tags = n.tags;
    row.links = n.links;
    row.embeds = n.embeds;
    row.properties = n.properties();
}

// The new rows of the edited notes with their positions, or none when one of them is no note or is not
// where the index has it (then the index must be built in full).
std::optional<std::vector<std::pair<std::size_t, Row>>> edited_rows(const Vault& vault, const Index& index,
                                                                    std::vector<Path> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<std::pair<std::size_t, Row>> out;
    out.reserve(paths.size());
    for (const Path& path : paths) {
        std::optional<std::size_t> pos = vault.note_pos(path);
        if (!pos) return std::nullopt;
        if (*pos >= index.rows.size() || !(index.rows[*pos].key == path)) return std::nullopt;
        out.emplace_back(*pos, vault.note_row(vault.notes[*pos]));
    }
    return out;
}

}  // namespace

Row Vault::note_row(const note::Note& n) const {
    Row row;
    fill_file_side(row, n, file_meta(folder(), n.path));
    fill_text_side(row, n);
    return row;
}

std::shared_ptr<const Index> Vault::base_index() const {
    auto cache = base_rows.use();
    const CacheKey now{change_count, notes.size(), files.size()};
    if (cache->value && cache->key == now) return cache->value;

    std::optional<std::vector<Path>> changed = std::exchange(*changes.use(), std::nullopt);
    if (cache->value && changed && cache->key && cache->key->notes == now.notes &&
        cache->key->files == now.files) {
        if (auto rows = edited_rows(*this, *cache->value, std::move(*changed))) {
            if (cache->value.use_count() > 1) {
                // A caller still reads the old rows: it keeps them, the cache moves on to a copy.
                cache->value = std::make_shared<Index>(*cache->value);
            }
            // The cache made this index itself, as a mutable object; it hands it out read-only.
            Index& index = const_cast<Index&>(*cache->value);
            std::vector<std::size_t> positions;
            positions.reserve(rows->size());
            for (auto& [pos, row] : *rows) {
                index.rows[pos] = std::move(row);
                if (pos < cache->extra.size()) cache->extra[pos] = notes[pos].rev;
                positions.push_back(pos);
            }
            // The rows keep their paths and names: a backlink table already built only follows their links.
            index.rows_changed(positions);
            cache->key = now;
            changes.use()->emplace();
            return cache->value;
        }
    }

    // A full build. The text-derived parts of a row (tags, links, embeds, properties) follow from the
    // note's text alone, which its revision names; rows of notes whose revision is unchanged since the
    // last build take them over, so that only their file metadata is read again.
    Index* old = nullptr;
    bool sole = false;
    std::size_t old_notes = 0;
    if (cache->value) {
        old = const_cast<Index*>(cache->value.get());
        sole = cache->value.use_count() == 1;
        old_notes = std::min(cache->extra.size(), old->rows.size());
    }
    // The lookup tables follow from the rows' paths and names alone: when every row keeps its path and
    // name at its position (as after a scan that found no file added, removed or moved), the old tables
    // stay. They can be taken only from an index no caller holds.
    bool same_names = sole && old_notes == notes.size() && old->rows.size() == notes.size() + files.size();
    for (std::size_t i = 0; same_names && i < notes.size(); ++i) {
        const Row& row = old->rows[i];
        same_names = row.key.bytes() == notes[i].path.bytes() && row.basename == notes[i].name;
    }
    for (std::size_t i = 0; same_names && i < files.size(); ++i) {
        same_names = old->rows[notes.size() + i].key.bytes() == files[i].bytes();
    }
    // A note's earlier row is found by its revision: at the same position first (the note order seldom
    // changes), else through a table made when first needed. A row moves over to one note only.
    std::vector<char> taken(sole ? old_notes : 0, 0);
    std::optional<std::unordered_map<std::uint64_t, std::size_t>> by_rev;
    auto earlier = [&](std::size_t pos, std::uint64_t rev) -> std::optional<std::size_t> {
        std::size_t at = pos;
        if (pos >= old_notes || cache->extra[pos] != rev) {
            if (!by_rev) {
                by_rev.emplace();
                by_rev->reserve(old_notes);
                for (std::size_t i = 0; i < old_notes; ++i) by_rev->emplace(cache->extra[i], i);
            }
            auto it = by_rev->find(rev);
            if (it == by_rev->end()) return std::nullopt;
            at = it->second;
        }
        if (sole && taken[at]) return std::nullopt;
        return at;
    };
    // A note's property values wait until first asked for (`note::LazyProperties`), which is here for
    // nearly every note of a vault's first build: a long list has them made first on a few threads, in
    // blocks, each note's from its own front matter (the rows below then share them).
    if (notes.size() >= kValuesOnThreadsFrom) {
        const std::size_t blocks = (notes.size() + kValuesBlock - 1) / kValuesBlock;
        sys::for_each_index(blocks, std::min(sys::cores(), 8u), [this](std::size_t b) {
            const std::size_t end = std::min(notes.size(), (b + 1) * kValuesBlock);
            for (std::size_t i = b * kValuesBlock; i < end; ++i) (void)notes[i].properties();
        });
    }
    // Rows first, each with the times and size it has without its file's metadata; the metadata is then
    // read and put straight into them, with no list of it kept beside the rows.
    const FileMeta unread;
    std::vector<Row> rows;
    rows.reserve(notes.size() + files.size());
    std::vector<std::uint64_t> revs;
    revs.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const note::Note& n = notes[i];
        std::optional<std::size_t> at = old ? earlier(i, n.rev) : std::nullopt;
        Row* before = at ? &old->rows[*at] : nullptr;
        if (before && before->tags == n.tags && before->links == n.links) {
            if (sole) {
                taken[*at] = 1;
                Row row = std::move(*before);
                if (!(row.key.bytes() == n.path.bytes() && row.basename == n.name)) {
                    fill_file_side(row, n, unread);
                }
                rows.push_back(std::move(row));
            } else {
                Row row;
                fill_file_side(row, n, unread);
                row.tags = n.tags;
                row.links = n.links;
                row.embeds = before->embeds;
                row.properties = before->properties;
                rows.push_back(std::move(row));
            }
        } else {
            // The strings of a row's names are made here, on this thread, so that they come from one heap
            // that grows once, not from the heaps of several helpers.
            Row& row = rows.emplace_back();
            fill_file_side(row, n, unread);
            fill_text_side(row, n);
        }
        revs.push_back(n.rev);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t pos = notes.size() + i;
        if (same_names) {
            // The row of the same file at the same place: only its times and size are new.
            rows.push_back(std::move(old->rows[pos]));
        } else {
            rows.push_back(file_row(files[i], unread));
        }
    }
    {
        std::vector<const Path*> wanted;
        wanted.reserve(rows.size());
        for (const note::Note& n : notes) wanted.push_back(&n.path);
        for (const Path& file : files) wanted.push_back(&file);
        each_file_meta(folder(), wanted, [&](std::size_t i, const FileMeta& meta) {
            // Without the file's metadata a note's size is that of its text, another file's 0.
            fill_meta(rows[i], meta, i < notes.size() ? notes[i].text_size() : 0);
        });
    }
    cache->value = same_names ? std::make_shared<Index>(std::move(rows), std::move(*old))
                              : std::make_shared<Index>(std::move(rows));
    cache->extra = std::move(revs);
    cache->key = now;
    changes.use()->emplace();
    return cache->value;
}

}  // namespace ostrel_core::vault
