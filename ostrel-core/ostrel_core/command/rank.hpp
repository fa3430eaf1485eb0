// Ranking what the pickers list against a typed query: palette rows, the candidate files of the file
// pickers and the folders a file or folder can be moved to. One fuzzy score everywhere (lower is better, a
// row that does not match is dropped); sorts are stable. The file pickers score the vault's lower-cased
// labels
// (`Vault::labels`), which the vault keeps until its names change; nothing else is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {
class Vault;
}

namespace ostrel_core::command {

// A palette row; `Action` is the caller's and is only carried along.
template <class Action>
struct PaletteRow {
    std::string title;
    std::string hint;
    Action action;
};

// A palette row whose title is a fixed English text, translated by the ranking.
template <class Action>
struct StaticRow {
    std::string_view title;
    std::string hint;
    Action action;
};

// One place of a ranked row: from the static rows (`fixed`) or the dynamic ones, its index there and the
// title it shows (translated for a static row).
struct Ranked {
    bool fixed = true;
    std::size_t index = 0;
    std::string title;
};

// The matching rows, best first: a static row scores against its translated title, else its English one;
// ties are ordered by the lower-cased shown title, then the title, then the source order (statics first).
std::vector<Ranked> rank_titles(std::span<const std::string_view> fixed, std::span<const std::string> dynamic,
                                std::string_view query);

template <class Action>
std::vector<PaletteRow<Action>> rank(std::vector<StaticRow<Action>> fixed,
                                     std::vector<PaletteRow<Action>> dynamic, std::string_view query) {
    std::vector<std::string_view> fixed_titles;
    fixed_titles.reserve(fixed.size());
    for (const auto& r : fixed) fixed_titles.push_back(r.title);
    std::vector<std::string> dynamic_titles;
    dynamic_titles.reserve(dynamic.size());
    for (const auto& r : dynamic) dynamic_titles.push_back(r.title);
    std::vector<PaletteRow<Action>> out;
    for (Ranked& r : rank_titles(fixed_titles, dynamic_titles, query)) {
        if (r.fixed) {
            out.push_back(
                {std::move(r.title), std::move(fixed[r.index].hint), std::move(fixed[r.index].action)});
        } else {
            out.push_back(std::move(dynamic[r.index]));
        }
    }
    return out;
}

// A file picker's row: its label and the vault path it stands for.
struct Candidate {
    std::string label;
    paths::Path path;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

enum class CandidateKind : std::uint8_t {
    Files,      // notes with their aliases, then the other files (the quick switcher)
    Templates,  // the notes of the template folder
    Notes,      // every note, nothing else
};

// The most candidates a file picker gets.
inline constexpr std::size_t kMaxCandidates = 60;

// The candidates of the kind that match the query, best first, at most 60. A note is listed under its name
// and once per alias ("alias → name"); a label that does not match may match by the path, 50 behind. The
// rows whose label is the trimmed query, or a note's row whose name is the trimmed query without its ".md",
// come before all others, those equal with letter case first, then those equal without it, and are kept
// whatever the cap.
std::vector<Candidate> candidates(const vault::Vault& vault, CandidateKind kind, std::string_view query);

// The folders the file or folder at `path` can be moved to, matching the query by their label ("/" for the
// root, else the folder's path), best first: never its own folder, itself or a folder inside it.
std::vector<Candidate> move_targets(const vault::Vault& vault, const paths::Path& path,
                                    std::string_view query);

}  // namespace ostrel_core::command
