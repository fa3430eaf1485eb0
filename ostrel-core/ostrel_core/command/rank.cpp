#include "ostrel_core/command/rank.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/index/labels.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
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
    // 0: the label is the trimmed query; 1: it is without letter case; 2: neither.
    std::uint8_t named = 2;
};

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The arrow between an alias and its note's name in an alias row's label.
constexpr std::string_view kAliasArrow = " → ";

// The fuzzy score (`md::fuzzy`) of one query against many texts that are lower-cased already (as
// `text::lower` does). The query is lower-cased once. For a query in ASCII the bytes are matched one by one,
// which is the same as matching by characters since an ASCII byte is always a character of its own; the
// characters passed over are counted only in a text with some beyond ASCII. Gives the same scores as
// `md::fuzzy`.
class Scorer {
  public:
    explicit Scorer(std::string_view query)
        : q_(text::lower(query)), q_ascii_(all_ascii(q_)), letters_(index::Labels::letters_of(q_)) {}

    std::optional<std::size_t> operator()(std::string_view lowered, const index::Labels::Span& s) const {
        if (q_.empty()) return 0;
        // A text without one of the query's ASCII bytes cannot hold the query in order.
        if ((s.letters & letters_) != letters_) return std::nullopt;
        return q_ascii_ ? score_ascii(lowered, s.ascii) : score_chars(lowered);
    }

  private:
    // An ASCII query: its bytes in order in the text; the characters passed over are counted only when the
    // text has any beyond ASCII.
    std::optional<std::size_t> score_ascii(std::string_view c, bool ascii) const {
        std::size_t qi = 0;
        const char* at = c.data();
        const char* end = c.data() + c.size();
        while (qi < q_.size()) {
            at = static_cast<const char*>(std::memchr(at, q_[qi], static_cast<std::size_t>(end - at)));
            if (!at) return std::nullopt;
            ++at;
            ++qi;
        }
        // Just past the last byte matched.
        const auto ci = static_cast<std::size_t>(at - c.data());
        if (std::size_t found = c.find(q_); found != std::string_view::npos) return found;
        std::size_t chars = 0;
        if (ascii || all_ascii(c.substr(0, ci))) {
            chars = ci;
        } else {
            for (std::size_t k = 0; k < ci; k += text::decode_at(c, k).len) ++chars;
        }
        return 100 + (chars - q_.size());
    }

    std::optional<std::size_t> score_chars(std::string_view c) const {
        if (std::size_t at = c.find(q_); at != std::string_view::npos) return at;
        std::size_t qi = 0, ci = 0, skipped = 0;
        while (qi < q_.size()) {
            if (ci >= c.size()) return std::nullopt;
            const std::size_t qlen = text::decode_at(q_, qi).len;
            const std::size_t clen = text::decode_at(c, ci).len;
            if (std::string_view(q_).substr(qi, qlen) == c.substr(ci, clen)) {
                qi += qlen;
            } else {
                ++skipped;
            }
            ci += clen;
        }
        return 100 + skipped;
    }

    std::string q_;
    bool q_ascii_;
    std::uint64_t letters_;
};

// The fuzzy score of the query as typed; a text that is the trimmed query (without letter case) scores 0
// also when white space around the query keeps it from matching: the row named as typed is always listed.
class Named {
  public:
    explicit Named(std::string_view query)
        : query_(query), trimmed_(text::trim(query)), lowered_(text::lower(trimmed_)) {}
    std::optional<std::size_t> score(std::string_view text) const {
        std::optional<std::size_t> got = md::fuzzy(query_, text);
        if (!got && trimmed_.size() != query_.size() && !trimmed_.empty() && text::lower(text) == lowered_) {
            got = 0;
        }
        return got;
    }

  private:
    std::string_view query_;
    std::string_view trimmed_;
    std::string lowered_;
};

}  // namespace

std::vector<Ranked> rank_titles(std::span<const std::string_view> fixed, std::span<const std::string> dynamic,
                                std::string_view query) {
    const Named named(query);
    std::vector<Scored> rows;
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        const std::string_view shown = i18n::tr(fixed[i]);
        std::optional<std::size_t> score = named.score(shown);
        if (!score) score = md::fuzzy(query, fixed[i]);
        if (!score) continue;
        rows.push_back({*score, text::lower(shown), {true, i, std::string(shown)}});
    }
    for (std::size_t i = 0; i < dynamic.size(); ++i) {
        std::optional<std::size_t> score = named.score(dynamic[i]);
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
    // The rows come from the vault's lower-cased labels: scoring reads them one after another, and labels
    // are made only for the rows kept.
    const std::shared_ptr<const index::Labels> labels = vault.labels();
    const std::span<const index::Labels::Row> all = labels->rows();
    std::vector<std::uint32_t> picked;
    switch (kind) {
        case CandidateKind::Files:
            break;
        case CandidateKind::Templates:
            for (const note::Note* n : vault.templates()) {
                picked.push_back(labels->note_rows()[static_cast<std::size_t>(n - vault.notes.data())]);
            }
            break;
        case CandidateKind::Notes:
            picked.assign(labels->note_rows().begin(), labels->note_rows().end());
            break;
    }
    const bool every = kind == CandidateKind::Files;
    const std::size_t count = every ? all.size() : picked.size();
    auto row_at = [&](std::size_t i) -> const index::Labels::Row& { return all[every ? i : picked[i]]; };
    // The label of a row, as the picker shows it.
    auto label_of = [&](const index::Labels::Row& row) {
        std::string label;
        if (row.owner < labels->notes()) {
            const note::Note& n = vault.notes[row.owner];
            if (row.alias > 0) {
                label.append(n.aliases[row.alias - 1]).append(kAliasArrow).append(n.name);
            } else {
                label = n.name;
            }
        } else {
            label = text::lossy(vault.files[row.owner - labels->notes()].file_name());
        }
        return label;
    };
    // The rows named as typed (trimmed) come first, with letter case before without, and are never cut
    // off by the cap: among many that also match, the one named is still listed. A note is named also
    // with its extension ("todo.md" names the note todo, before the file "todo.md.txt").
    const std::string_view trimmed = text::trim(query);
    const std::string named = text::lower(trimmed);
    const std::string_view stem =
        paths::has_note_extension(trimmed) ? trimmed.substr(0, trimmed.size() - 3) : std::string_view();
    const std::string named_stem = text::lower(stem);
    auto names_it = [&](const index::Labels::Row& row) {
        const std::string_view label = labels->label_text(row.label);
        if (label == named) return true;
        return !stem.empty() && row.owner < labels->notes() && row.alias == 0 && label == named_stem;
    };
    std::size_t named_count = 0;
    std::vector<Hit> hits;
    if (query.empty()) {
        // Every candidate scores 0: the first ones in source order.
        for (std::size_t i = 0; i < std::min(count, kMaxCandidates); ++i) hits.push_back({0, i});
    } else {
        const Scorer score(query);
        // A note's alias rows share its path: a path scored for one row is not scored again for the next.
        std::uint32_t last_owner = UINT32_MAX;
        std::optional<std::size_t> last_path;
        for (std::size_t i = 0; i < count; ++i) {
            const index::Labels::Row& row = row_at(i);
            const bool is_named = !trimmed.empty() && names_it(row);
            // A row named as typed is listed also when white space around the query keeps it from matching.
            std::optional<std::size_t> got =
                is_named ? std::optional<std::size_t>(0) : score(labels->label_text(row.label), row.label);
            if (!got) {
                if (row.owner != last_owner) {
                    const index::Labels::Span& path = labels->path(row.owner);
                    last_path = score(labels->path_text(path), path);
                    last_owner = row.owner;
                }
                if (last_path) got = *last_path + 50;
            }
            if (!got) continue;
            Hit hit{static_cast<std::uint32_t>(*got), i};
            if (is_named) {
                const std::string label = label_of(row);
                hit.named = label == trimmed || (!stem.empty() && label == stem) ? 0 : 1;
                ++named_count;
            }
            hits.push_back(hit);
        }
    }
    // Naming, score and source order together are unique, so a partial sort keeps equal scores in source
    // order.
    const std::size_t kept = std::min(hits.size(), std::max(kMaxCandidates, named_count));
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.end(),
                      [](const Hit& a, const Hit& b) {
                          if (a.named != b.named) return a.named < b.named;
                          return a.score != b.score ? a.score < b.score : a.order < b.order;
                      });
    std::vector<Candidate> out;
    out.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const index::Labels::Row& row = row_at(hits[i].order);
        const bool note = row.owner < labels->notes();
        out.push_back(
            {label_of(row), note ? vault.notes[row.owner].path : vault.files[row.owner - labels->notes()]});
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
    const Named named(query);
    auto consider = [&](const Path& folder) {
        if (folder == own) return;
        if (!folder.empty() && folder.starts_with(path)) return;
        std::string label = folder.empty() ? std::string("/") : paths::rel_str(folder);
        std::optional<std::size_t> score = named.score(label);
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
