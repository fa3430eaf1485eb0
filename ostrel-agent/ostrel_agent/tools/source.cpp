/*
 * Finds the text behind a path of the vault, or words the reason why there is none. `file_source`
 * first asks whether the vault lists the path, then takes a note's text, a document converted to
 * Markdown, the UI's open text or a file opened on disk. `file_text` builds on it and reads a file
 * on disk whole, for callers that need one string. Failures come back as sentences from the small
 * functions above them.
 */
#include "ostrel_agent/tools/source.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ostrel_agent/tools/answer.hpp"
#include "ostrel_agent/tools/args.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_agent::tools {

namespace {

using ostrel_core::paths::rel_str;

std::string damaged(const Path& rel) {
    return in_quotes(rel_str(rel)) + " could not be read: it is damaged, protected or too large.";
}

}  // namespace

std::string refusal(ostrel_core::vault::Away away, const Path& rel) {
    switch (away) {
        case ostrel_core::vault::Away::Outside:
            return lies_outside(rel_str(rel), "read");
        case ostrel_core::vault::Away::Dotted:
            return not_a_vault_path(rel_str(rel));
        case ostrel_core::vault::Away::Unreadable:
            break;
    }
    // `Unreadable` leaves the switch and ends here, with the same answer as a file that is not
    // text.
    return no_text_file(rel_str(rel));
}

std::string lies_outside(std::string_view name, std::string_view verb) {
    return ostrel_core::vault::lies_outside(name, verb);
}

std::optional<std::string> real_refusal(const Path& root, const Path& real, std::string_view name,
                                        std::string_view verb) {
    if (!real.starts_with(root)) return lies_outside(name, verb);
    const std::vector<std::string_view> parts = real.components();
    // Only the parts below the root are checked for a leading dot: with the root "/home/.v",
    // "/home/.v/a.md" passes and "/home/.v/.git/config" does not. The `starts_with` test has to
    // come first, since this step skips as many parts as the root has.
    const auto below = parts.begin() + static_cast<std::ptrdiff_t>(root.components().size());
    if (std::any_of(below, parts.end(), [](std::string_view part) { return part.starts_with('.'); }))
        return not_a_vault_path(name);
    return std::nullopt;
}

std::string not_there(const Path& rel) {
    return "There is no " + in_quotes(rel_str(rel)) + " in the vault. Use glob to find it.";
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
    const auto* note = vault.note(rel);
    if (note == nullptr && std::find(vault.files.begin(), vault.files.end(), rel) == vault.files.end())
        return std::unexpected(not_there(rel));
    const ostrel_core::vault::Within within(vault);
    if (note != nullptr) {
        // Three outcomes: an error is a refusal, a string is the text to give in place of the one
        // in memory, and an empty value means that the note's own text stands.
        auto text = within.note(*note);
        if (!text) return std::unexpected(refusal(text.error(), rel));
        if (*text) return std::move(**text);
        return std::string(note->text());
    }
    const bool converted = ostrel_core::content::is_converted(rel);
    // Without a folder there is no file to open: a document that needs converting is refused, and
    // other files have a text only while the UI holds them open.
    if (vault.folder() == nullptr) {
        if (converted) return std::unexpected(damaged(rel));
        if (auto open = docs.text(rel)) return std::move(*open);
        return std::unexpected(no_text_file(rel_str(rel)));
    }
    auto found = within.find(rel);
    if (!found) return std::unexpected(refusal(found.error(), rel));
    if (converted) {
        // The converter reads the file found, not whatever the path names by now; its kind is the path's.
        auto file = ostrel_core::fs::open_placed(found->placed);
        // A file that does not open and one that does not convert both leave `markdown` empty and
        // get the same answer.
        auto markdown = file ? ostrel_core::content::read_markdown(rel, *file) : std::nullopt;
        if (!markdown) return std::unexpected(damaged(rel));
        return std::move(*markdown);
    }
    // The UI's text of an open document, unless the vault read it through a link out of the vault.
    if (found->direct && !vault.docs_outside.contains(rel)) {
        if (auto open = docs.text(rel)) return std::move(*open);
    }
    auto file = ostrel_core::fs::open_placed(found->placed);
    if (!file) return std::unexpected(no_text_file(rel_str(rel)));
    // The file is handed over open, so the caller reads the one found here even if the path names
    // another by then. It stays open as long as a copy of the pointer lives.
    return OnDisk{std::move(found->placed.real), std::make_shared<ostrel_core::fs::File>(std::move(*file))};
}

std::expected<std::string, std::string> file_text(const Vault& vault, Docs& docs, const Path& rel) {
    Source source = file_source(vault, docs, rel);
    if (!source) return std::unexpected(std::move(source.error()));
    if (auto* text = std::get_if<std::string>(&*source)) return std::move(*text);
    // Reads the whole file into memory, unlike the `read` tool, which takes the descriptor and
    // reads a part.
    auto read = ostrel_core::fs::read_text(*std::get<OnDisk>(*source).file);
    if (!read) return std::unexpected(no_text_file(rel_str(rel)));
    return std::move(*read);
}

}  // namespace ostrel_agent::tools
