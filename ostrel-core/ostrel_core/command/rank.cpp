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

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The arrow between an alias and its note's name in an alias row's label.
constexpr std::string_view kAliasArrow = " → ";

// The fuzzy score (`md::fuzzy`) of one query against many texts. The query is lower-cased once. For a query
// in ASCII a text is first checked cheaply on its own bytes (the query's letters in order, a character
// beyond ASCII stopping the check), so most texts that cannot match are never lower-cased; the rest are
// lower-cased ASCII runs byte by byte and matched byte by byte, which is the same as matching by characters
// since an ASCII byte is always a character of its own. Gives the same scores as `md::fuzzy`.
class Scorer {
  public:
    explicit Scorer(std::string_view query)
        : q_(text::lower(query)), q_ascii_(all_ascii(q_)), arrow_(text::lower(kAliasArrow)) {}

    std::optional<std::size_t> operator()(std::string_view text) { return score(text, {}, {}); }

    // The label of an alias row, "alias → name", without making it.
    std::optional<std::size_t> alias(std::string_view alias, std::string_view name) {
        return score(alias, arrow_, name);
    }

  private:
    // `text` + `lowered` + `more`, where `lowered` is lower-cased already.
    std::optional<std::size_t> score(std::string_view text, std::string_view lowered, std::string_view more) {
        if (q_.empty()) return 0;
        std::size_t qi = 0;
        if (q_ascii_ && !may_match(text, qi, false) && !may_match(lowered, qi, true) &&
            !may_match(more, qi, false)) {
            return std::nullopt;
        }
        c_.clear();
        append_lowered(text);
        c_.append(lowered);
        append_lowered(more);
        return q_ascii_ ? score_ascii() : score_chars();
    }

    // Goes on matching the query's letters from `qi` in order; true when they all matched or, for a text not
    // lower-cased yet, at its first character beyond ASCII, whose lower case may hold ASCII letters.
    bool may_match(std::string_view part, std::size_t& qi, bool lowered) const {
        if (qi >= q_.size()) return true;
        for (char ch : part) {
            if (static_cast<unsigned char>(ch) >= 0x80) {
                if (lowered) continue;
                qi = q_.size();
                return true;
            }
            if (ascii_lower(ch) == q_[qi] && ++qi == q_.size()) return true;
        }
        return false;
    }

    // `s` lower-cased as `text::lower_into` does, appended to the text.
    void append_lowered(std::string_view s) {
        std::size_t i = 0;
        while (i < s.size()) {
            std::size_t run = i;
            while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80) ++run;
            if (run > i) {
                const std::size_t at = c_.size();
                c_.resize(at + (run - i));
                char* out = c_.data() + at;
                for (std::size_t k = i; k < run; ++k) *out++ = ascii_lower(s[k]);
                i = run;
                if (i >= s.size()) break;
            }
            const text::Decoded d = text::decode_at(s, i);
            if (d.valid) {
                text::append_lower(c_, d.cp);
            } else {
                c_.append(s.substr(i, d.len));
            }
            i += d.len;
        }
    }

    // An ASCII query: its bytes in order in the text; the characters passed over are counted only when the
    // text has any beyond ASCII.
    std::optional<std::size_t> score_ascii() const {
        std::size_t qi = 0, ci = 0;
        for (; ci < c_.size() && qi < q_.size(); ++ci) {
            if (c_[ci] == q_[qi]) ++qi;
        }
        if (qi < q_.size()) return std::nullopt;
        if (std::size_t at = c_.find(q_); at != std::string::npos) return at;
        std::size_t chars = 0;
        if (all_ascii(std::string_view(c_).substr(0, ci))) {
            chars = ci;
        } else {
            for (std::size_t k = 0; k < ci; k += text::decode_at(c_, k).len) ++chars;
        }
        return 100 + (chars - q_.size());
    }

    std::optional<std::size_t> score_chars() const {
        if (std::size_t at = c_.find(q_); at != std::string::npos) return at;
        std::size_t qi = 0, ci = 0, skipped = 0;
        while (qi < q_.size()) {
            if (ci >= c_.size()) return std::nullopt;
            const std::size_t qlen = text::decode_at(q_, qi).len;
            const std::size_t clen = text::decode_at(c_, ci).len;
            if (std::string_view(q_).substr(qi, qlen) == std::string_view(c_).substr(ci, clen)) {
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
    std::string arrow_;
    std::string c_;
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
    auto label_into = [](std::string& out, const Source& s) {
        out.clear();
        if (s.alias) {
            out.append(*s.alias).append(kAliasArrow).append(s.note->name);
        } else if (s.note) {
            out.append(s.note->name);
        } else {
            out.append(text::lossy(s.file->file_name()));
        }
    };
    std::vector<Hit> hits;
    if (query.empty()) {
        // Every candidate scores 0: the first ones in source order.
        for (std::size_t i = 0; i < std::min(sources.size(), kMaxCandidates); ++i) hits.push_back({0, i});
    } else {
        Scorer score(query);
        std::string name;
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // The notes, names, aliases and paths lie apart on the heap and the scan waits on memory more
            // than it computes: the candidates a few places ahead are asked for early, their strings first,
            // then the bytes the strings point at.
            if (i + 2 * kAhead < sources.size()) {
                const Source& a = sources[i + 2 * kAhead];
                __builtin_prefetch(a.alias  ? static_cast<const void*>(a.alias)
                                   : a.note ? static_cast<const void*>(a.note)
                                            : a.file);
                if (a.note) __builtin_prefetch(&a.note->name);
            }
            if (i + kAhead < sources.size()) {
                const Source& a = sources[i + kAhead];
                if (a.alias) __builtin_prefetch(a.alias->data());
                if (a.note) __builtin_prefetch(a.note->name.data());
                __builtin_prefetch((a.note ? a.note->path : *a.file).bytes().data());
            }
            const Source& s = sources[i];
            const Path& path = s.note ? s.note->path : *s.file;
            std::optional<std::size_t> got;
            if (s.alias) {
                got = score.alias(*s.alias, s.note->name);
            } else if (s.note) {
                got = score(s.note->name);
            } else {
                // The file name as shown, without a copy where it is ASCII.
                const std::string_view bytes = s.file->file_name();
                if (all_ascii(bytes)) {
                    got = score(bytes);
                } else {
                    name = text::lossy(bytes);
                    got = score(name);
                }
            }
            if (!got) {
                // The path's text form, without a copy where it is the path's own bytes.
                const std::string& bytes = path.bytes();
                const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x80 && c != '\\';
                });
                got = plain ? score(bytes) : score(paths::rel_str(path));
                if (got) *got += 50;
            }
            if (got) hits.push_back({static_cast<std::uint32_t>(*got), i});
        }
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
        Candidate c;
        label_into(c.label, s);
        c.path = s.note ? s.note->path : *s.file;
        out.push_back(std::move(c));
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
