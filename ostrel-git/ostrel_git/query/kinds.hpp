// The answers to each kind of question and what they share; `answer` (answer.hpp) picks among them.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_git::query {

using ostrel_core::git::Query;
using ostrel_core::git::ReadAnswer;
using ostrel_core::paths::Path;

ReadAnswer said(std::string text);
ReadAnswer failed(std::string text);
ReadAnswer failed(const ostrel_core::git::Problem& problem);

// `limit` less `room`, at least 0; `kWhole` stays as it is.
std::size_t less(std::size_t limit, std::size_t room);

// The vault file the agent named by `text`; none for a text that names no path inside the vault (empty,
// absolute, with a ".." or a NUL in it).
std::optional<Path> vault_path(std::string_view text);
// The failure for such a text.
ReadAnswer outside(std::string_view text);
// The file as the answers name it: “notes/a.md”.
std::string quoted(const Path& file);

ReadAnswer diff(const Path& vault, const Query::Diff& query, std::size_t limit);
ReadAnswer show(const Path& vault, const Query::Show& query, std::size_t limit);
ReadAnswer log(const Path& vault, const Query::Log& query, const std::atomic<bool>& cancel);

}  // namespace ostrel_git::query
