// The skills of the open vault: texts of instructions for one kind of work that the model reads when it
// needs them. Four are built in (Markdown files beside this one, built into the program); a vault adds
// its own as notes `skills/<folder>/SKILL.md`. The list is made anew at each call, so a skill note written
// a moment ago counts at once. Every text here is for the model and never translated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {
class Vault;
}

namespace ostrel_agent::skills {

using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;

// One skill of the list.
struct Listed {
    std::string name;
    std::string description;   // may be empty
    std::optional<Path> note;  // the skill's SKILL.md; none for a built-in skill
    friend bool operator==(const Listed&, const Listed&) = default;
};

// A built-in skill: its name, its description and the producer of its text.
struct Builtin {
    std::string_view name;
    std::string_view description;
    std::string (*text)();
};
// The four built-in skills, in their order.
extern const Builtin BUILTIN[4];

// The skill folder of a vault path of the shape skills/<folder>/SKILL.md (any ASCII case); none otherwise.
std::optional<std::string_view> skill_folder(const Path& path);

// What a skill note's front matter gives (read line by line, not as YAML) and the text after it.
struct Front {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::string_view body;
};
Front front(std::string_view text);

// The vault's skill notes as skills, in the vault's order of notes.
std::vector<Listed> of_vault(const Vault& vault);

// The vault's skills sorted by name (bytes), one per name, then the built-in skills whose names no vault
// skill takes.
std::vector<Listed> all(const Vault& vault);

// The text of the first skill of that name; none when there is none (or its note is gone).
std::optional<std::string> text(const Vault& vault, std::string_view name);

// What the `read` tool gets for a path: the skill's text, an error for the model, or none when the path
// names no skill ("skill:" and a name after it) and is read as a file.
struct Read {
    std::string text;
    bool error = false;
};
std::optional<Read> read(const Vault& vault, std::string_view path);

// The index of the skills for the system prompt.
std::string index(const Vault& vault);

// The text of the built-in `vault-python` skill, with the `vault` module's functions in three sections.
std::string vault_python();

}  // namespace ostrel_agent::skills
