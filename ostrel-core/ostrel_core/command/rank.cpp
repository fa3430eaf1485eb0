#include "ostrel_core/command/rank.hpp"

#include <algorithm>
#include <optional>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::command {

namespace {

using paths::Path;

struct Scored {
    std::size_t score = 0;
    std::string key;
    Ranked row;
};

// A candidate before its label is made: notes and files are scored first, labels built for the kept ones.
struct Hit {
    std::uint32_t score = 0;
    std::size_t order = 0;
};

}  // namespace

std::vector<Ranked> rank_titles(std::span<const std::string_view> fixed, std::span<const std::string> dynamic,
                                std::string_view query) {
    std::vector<Scored> rows;
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        const std::string_view shown = i18n::tr(fixed[i]);
        std::optional<std::size_t> score = md::fuzzy(query, shown);
        if (!score) score = md::fuzzy(query, fixed[i]);
        if (!score) continue;
        rows.push_back({*score, text::lower(shown), {true, i, std::string(shown)}});
    }
    for (std::size_t i = 0; i < dynamic.size(); ++i) {
        std::optional<std::size_t> score = md::fuzzy(query, dynamic[i]);
        if (!score) continue;
        rows.push_back({*score, text::lower(dynamic[i]), {false, i, dynamic[i]}});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.key != b.key) return a.key < b.key;
        return a.row.title < b.row.title;
    });
    std::vector<Ranked> out;
    out.reserve(rows.size());
    for (Scored& r : rows) out.push_back(std::move(r.row));
    return out;
}

std::vector<Candidate> candidates(const vault::Vault& vault, CandidateKind kind, std::string_view query) {
    // Every candidate in source order, as (note or file, alias) references; labels are made only for the
    // ones kept.
    struct Source {
        const note::Note* note = nullptr;
        const Path* file = nullptr;
        const std::string* alias = nullptr;
    };
    std::vector<Source> sources;
    switch (kind) {
        case CandidateKind::Files:
            sources.reserve(vault.notes.size() + vault.files.size());
            for (const note::Note& n : vault.notes) {
                sources.push_back({&n, nullptr, nullptr});
                for (const std::string& alias : n.aliases) sources.push_back({&n, nullptr, &alias});
            }
            for (const Path& f : vault.files) sources.push_back({nullptr, &f, nullptr});
            break;
        case CandidateKind::Templates:
            for (const note::Note* n : vault.templates()) sources.push_back({n, nullptr, nullptr});
            break;
        case CandidateKind::Notes:
            sources.reserve(vault.notes.size());
            for (const note::Note& n : vault.notes) sources.push_back({&n, nullptr, nullptr});
            break;
    }
    auto label_of = [](const Source& s) {
        if (s.alias) return *s.alias + " → " + s.note->name;
        if (s.note) return s.note->name;
        return text::lossy(s.file->file_name());
    };
    std::vector<Hit> hits;
    std::string label;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        const Path& path = s.note ? s.note->path : *s.file;
        std::optional<std::uint32_t> score;
        if (s.alias) {
            label = label_of(s);
            score = index::fuzzy_rank(query, label, path);
        } else if (s.note) {
            score = index::fuzzy_rank(query, s.note->name, path);
        } else {
            label = label_of(s);
            score = index::fuzzy_rank(query, label, path);
        }
        if (score) hits.push_back({*score, i});
    }
    // Score and source order together are unique, so a partial sort keeps equal scores in source order.
    const std::size_t kept = std::min(hits.size(), kMaxCandidates);
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.end(),
                      [](const Hit& a, const Hit& b) {
                          return a.score != b.score ? a.score < b.score : a.order < b.order;
                      });
    std::vector<Candidate> out;
    out.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const Source& s = sources[hits[i].order];
        out.push_back({label_of(s), s.note ? s.note->path : *s.file});
    }
    return out;
}

std::vector<Candidate> move_targets(const vault::Vault& vault, const Path& path, std::string_view query) {
    const Path own = path.has_parent() ? path.parent() : Path();
    struct Target {
        std::size_t score;
        std::string key;
        Candidate c;
    };
    std::vector<Target> found;
    auto consider = [&](const Path& folder) {
        if (folder == own) return;
        if (!folder.empty() && folder.starts_with(path)) return;
        std::string label = folder.empty() ? std::string("/") : paths::rel_str(folder);
        std::optional<std::size_t> score = md::fuzzy(query, label);
        if (!score) return;
        std::string key = text::lower(label);
        found.push_back({*score, std::move(key), {std::move(label), folder}});
    };
    consider(Path());
    for (const Path& f : vault.folders) consider(f);
    std::stable_sort(found.begin(), found.end(), [](const Target& a, const Target& b) {
        return a.score != b.score ? a.score < b.score : a.key < b.key;
    });
    std::vector<Candidate> out;
    out.reserve(found.size());
    for (Target& t : found) out.push_back(std::move(t.c));
    return out;
}

}  // namespace ostrel_core::command
