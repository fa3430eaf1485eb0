#include "ostrel_agent/tools/source.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "ostrel_agent/tools/answer.hpp"
#include "ostrel_agent/tools/args.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_agent::tools {

namespace {

using ostrel_core::paths::rel_str;

// The real path of the vault file `rel`, or the error for the model: `real_refusal`'s, or "is no text file"
// when its place cannot be found.
std::expected<Path, std::string> real_inside(const Path& folder, const Path& rel) {
    const std::optional<Path> root = ostrel_core::paths::canonical(folder);
    const std::optional<Path> real = ostrel_core::paths::canonical(folder / rel);
    if (!root || !real) return std::unexpected(no_text_file(rel_str(rel)));
    if (auto refused = real_refusal(*root, *real, rel_str(rel), "read")) return std::unexpected(*refused);
    return *real;
}

}  // namespace

std::string lies_outside(std::string_view name, std::string_view verb) {
    return in_quotes(name) + " lies outside the vault (a link points out of it): the tools do not " +
           std::string(verb) + " it.";
}

std::optional<std::string> real_refusal(const Path& root, const Path& real, std::string_view name,
                                        std::string_view verb) {
    if (!real.starts_with(root)) return lies_outside(name, verb);
    const std::vector<std::string_view> parts = real.components();
    const auto below = parts.begin() + static_cast<std::ptrdiff_t>(root.components().size());
    if (std::any_of(below, parts.end(), [](std::string_view part) { return part.starts_with('.'); }))
        return not_a_vault_path(name);
    return std::nullopt;
}

std::string no_text_file(std::string_view name) {
    return in_quotes(name) + " is no text file.";
}

std::string yours(const Path& rel) {
    return in_quotes(rel_str(rel)) +
           " is in conflict and is the user's to settle: it is no text your tools take (a file that is not "
           "text, or too large, or in a folder that starts with a dot). Leave it as it is, and tell the "
           "user.";
}

Source file_source(const Vault& vault, Docs& docs, const Path& rel) {
    if (const auto* note = vault.note(rel)) return std::string(note->text());
    if (std::find(vault.files.begin(), vault.files.end(), rel) == vault.files.end())
        return std::unexpected("There is no " + in_quotes(rel_str(rel)) +
                               " in the vault. Use glob to find it.");
    const Path* folder = vault.folder();
    if (ostrel_core::content::is_converted(rel)) {
        const auto damaged = [&] {
            return std::unexpected(in_quotes(rel_str(rel)) +
                                   " could not be read: it is damaged, protected or too large.");
        };
        if (folder == nullptr) return damaged();
        auto real = real_inside(*folder, rel);
        if (!real) return std::unexpected(std::move(real.error()));
        auto markdown = ostrel_core::content::read_markdown(*real);
        if (!markdown) return damaged();
        return std::move(*markdown);
    }
    if (auto open = docs.text(rel)) return std::move(*open);
    if (folder == nullptr) return std::unexpected(no_text_file(rel_str(rel)));
    auto real = real_inside(*folder, rel);
    if (!real) return std::unexpected(std::move(real.error()));
    return OnDisk{std::move(*real)};
}

std::expected<std::string, std::string> file_text(const Vault& vault, Docs& docs, const Path& rel) {
    Source source = file_source(vault, docs, rel);
    if (!source) return std::unexpected(std::move(source.error()));
    if (auto* text = std::get_if<std::string>(&*source)) return std::move(*text);
    auto read = ostrel_core::fs::read_text(std::get<OnDisk>(*source).full);
    if (!read) return std::unexpected(no_text_file(rel_str(rel)));
    return std::move(*read);
}

}  // namespace ostrel_agent::tools
