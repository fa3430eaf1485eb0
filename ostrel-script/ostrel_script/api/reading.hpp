// The calls that only read the vault: notes, files, folders, glob, read, search, resolve, link, backlinks,
// links, tags, properties, exists, info, headings, templates and bookmarks. They change nothing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "ostrel_script/api/writing.hpp"

namespace ostrel_script::api {

// The result of a reading call; none when the call's name is none of theirs.
std::optional<Result<nlohmann::json>> reading(Lent& lent, run::Call& call);

// The target text a link names: trimmed, every leading "[[" and trailing "]]" taken off, cut before the
// first "|" or "#".
std::string_view link_target(std::string_view link);

}  // namespace ostrel_script::api
