// The `edit` tool's call made into a plan before anyone is asked: checked whole, so that a question only
// ever shows an edit that can be made, and every mistake of the model comes back to it at once as an error
// text. The plan carries the question's texts and the answer the model gets once it is written.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {
class Vault;
}
namespace ostrel_core::vault::write {
class Docs;
}

namespace ostrel_agent::tools {

using ostrel_core::paths::Path;

// One planned edit; a plain value, copied whole by the question and by the carrying out.
struct Edit {
    Path path;                          // vault-relative: the file to change or create
    std::string text;                   // the file's whole text after the edit, in the file's line ends
    std::string old;                    // the text replaced, "\n" line ends; empty for a new file
    std::string new_text;               // what is put in its place, "\n" line ends
    std::optional<std::string> before;  // the file's text as read for the plan; none for a new file
    std::uint64_t count = 0;            // the places replaced; 0 for a new file
    // The file's text becomes every later session's instructions (AGENTS.md at the top, a skill's
    // SKILL.md): the question is put even when edits are allowed, and offers no answer for longer.
    bool always_asks = false;

    // The question's title, translated: "Edit “{}”" or "Create “{}”".
    std::string what() const;
    // The change line by line: "- " before each line of `old`, "+ " before each of `new_text`, then
    // "({} places)" when more than one place is replaced.
    std::string change() const;
    // The model's answer once written: "Created “{}”.", "Edited “{}”." or "Edited “{}” in {} places.".
    std::string done() const;

    friend bool operator==(const Edit&, const Edit&) = default;
};

// The plan of an `edit` call with its arguments, or the error text for the model. `docs` gives the texts
// of the documents the UI holds open.
std::expected<Edit, std::string> plan_edit(const ostrel_core::vault::Vault& vault,
                                           ostrel_core::vault::write::Docs& docs, const nlohmann::json& args);

// Whether an edit of the vault path must always be asked for: "AGENTS.md" at the top, or a skill's note
// skills/<folder>/SKILL.md (any ASCII case).
bool always_asks(const Path& path);

}  // namespace ostrel_agent::tools
