// The vault's rows for bases: one row per note and per other file, kept in a shared index that is built
// again only after the vault changed, and then, after plain edits, only for the edited notes.
#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/rows.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

using bases::expr::Index;
using bases::expr::Row;

// A note row's times and size: the file's, else no times and the length of the text.
void fill_meta(Row& row, const note::Note& n, const Path* folder) {
    FileMeta meta = file_meta(folder, n.path);
    row.ctime = meta.ctime;
    row.mtime = meta.mtime;
    row.size = static_cast<double>(meta.size.value_or(n.text.size()));
}

// The fields of a note row that do not come from its text: names, times and size.
void fill_file_side(Row& row, const note::Note& n, const Path* folder) {
    fill_names(row, n.path);
    row.basename = n.name;
    row.ext = "md";
    fill_meta(row, n, folder);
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
    fill_file_side(row, n, folder());
    row.tags = n.tags;
    row.links = n.links;
    // Most notes embed nothing; the search for "![[" is far cheaper than the link scan.
    if (n.text.find("![[") != std::string::npos) row.embeds = md::embeds(n.text);
    fill_props(row, n.text);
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
            for (auto& [pos, row] : *rows) {
                index.rows[pos] = std::move(row);
                if (pos < cache->extra.size()) cache->extra[pos] = notes[pos].rev;
            }
            cache->key = now;
            changes.use()->emplace();
            return cache->value;
        }
    }

    // A full build. The text-derived parts of a row (tags, links, embeds, properties) follow from the
    // note's text alone, which its revision names; rows of notes whose revision is unchanged since the
    // last build take them over, so that only their file metadata is read again.
    std::unordered_map<std::uint64_t, std::size_t> built;
    Index* old = nullptr;
    bool sole = false;
    if (cache->value) {
        old = const_cast<Index*>(cache->value.get());
        sole = cache->value.use_count() == 1;
        built.reserve(cache->extra.size());
        for (std::size_t i = 0; i < cache->extra.size() && i < old->rows.size(); ++i) {
            built.emplace(cache->extra[i], i);
        }
    }
    const Path* at = folder();
    std::vector<Row> rows;
    rows.reserve(notes.size() + files.size());
    std::vector<std::uint64_t> revs;
    revs.reserve(notes.size());
    for (const note::Note& n : notes) {
        auto it = built.find(n.rev);
        Row* before = it != built.end() ? &old->rows[it->second] : nullptr;
        if (before && before->tags == n.tags && before->links == n.links) {
            if (sole) {
                built.erase(it);  // taken: a second note of the same revision builds its own row
                Row row = std::move(*before);
                if (row.key.bytes() == n.path.bytes() && row.basename == n.name) {
                    fill_meta(row, n, at);
                } else {
                    fill_file_side(row, n, at);
                }
                rows.push_back(std::move(row));
            } else {
                Row row;
                fill_file_side(row, n, at);
                row.tags = n.tags;
                row.links = n.links;
                row.embeds = before->embeds;
                row.properties = before->properties;
                row.props = before->props;
                rows.push_back(std::move(row));
            }
        } else {
            rows.push_back(note_row(n));
        }
        revs.push_back(n.rev);
    }
    for (const Path& file : files) rows.push_back(file_row(at, file));
    cache->value = std::make_shared<Index>(std::move(rows));
    cache->extra = std::move(revs);
    cache->key = now;
    changes.use()->emplace();
    return cache->value;
}

}  // namespace ostrel_core::vault
