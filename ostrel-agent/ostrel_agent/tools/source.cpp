#include "ostrel_agent/tools/source.hpp"

#include <algorithm>
#include <optional>

#include "ostrel_agent/tools/answer.hpp"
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

// The real path of the vault file `rel`, or the error for the model: a file whose real place lies outside
// the vault's real folder is not read, nor one whose place cannot be found.
std::expected<Path, std::string> real_inside(const Path& folder, const Path& rel) {
    const std::optional<Path> root = ostrel_core::paths::canonical(folder);
    const std::optional<Path> real = ostrel_core::paths::canonical(folder / rel);
    if (!root || !real) return std::unexpected(no_text_file(rel_str(rel)));
    if (!real->starts_with(*root) || *real == *root)
        return std::unexpected(
            in_quotes(rel_str(rel)) +
            " lies outside the vault (a link points out of it): the tools do not read it.");
    return *real;
}

}  // namespace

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
