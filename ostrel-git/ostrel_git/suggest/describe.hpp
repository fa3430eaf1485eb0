// What the language model is told to write a commit message from: the instruction, and a description of the
// vault's changes (the changed files, parts of their diffs, earlier commit subjects as examples of style)
// with a fingerprint that lets the caller skip the work when nothing changed since the last description.
// Runs on the git worker; every function opens the repository itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_git::suggest {

using ostrel_core::paths::Path;

// The instruction sent to the model with a description (English; never translated).
extern const std::string_view kInstruction;

// A description: its text (none when the fingerprint equals the one given) and its fingerprint.
struct Described {
    std::optional<std::string> text;
    std::uint64_t fingerprint = 0;
    friend bool operator==(const Described&, const Described&) = default;
};

// Describes the changed `files` of the vault at `vault` (its folder `inside` relative to the work tree).
// The fingerprint covers `extra` (which takes part in nothing else), every file's path and kind, and the
// size and modification time of the first 60 files; when it equals `last` the text is none. At most 60
// files are listed and the diffs of at most 30 (deleted ones left out) share 12,000 characters.
Described describe(const Path& vault, const Path& inside,
                   std::span<const ostrel_core::git::Changes::Entry> files,
                   const std::optional<std::string>& extra, std::optional<std::uint64_t> last);

// The first lines (at most 120 characters) of at most 10 recent commits that changed the vault's folder,
// newest first, found among the first 200 commits reachable from HEAD; none when the repository or HEAD
// cannot be read.
std::vector<std::string> subjects(const Path& vault, const Path& inside);

}  // namespace ostrel_git::suggest
