#include "ostrel_script/api/writing.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/script/script.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_script::api {

namespace {

using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;

Error os_error(const Path& path, std::string_view what) {
    return {"OSError", quoted(path) + std::string(what)};
}

// Whether anything is at the full path, a link counted as itself.
bool taken_on_disk(const Path& full) {
    struct stat st {};
    return ostrel_core::fs::calls().lstat(full.bytes().c_str(), &st) == 0;
}

bool regular_on_disk(const Path& full) {
    struct stat st {};
    return ostrel_core::fs::calls().stat(full.bytes().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string made_elsewhere(const Path& path) {
    return "“" + ostrel_core::paths::rel_str(path) +
           "” was made by someone else since this was proposed, so nothing was written. Read it, and propose "
           "an edit of it instead.";
}

std::string changed_since(const Path& path) {
    return "“" + ostrel_core::paths::rel_str(path) +
           "” was changed since this edit was proposed, so nothing was written: the edit was made for "
           "another "
           "text than the file holds now. Read it again, and propose the edit anew.";
}

using ostrel_core::vault::Away;

// The error of a script's run for a note or file it does not read; the agent's run is told in the words of
// its tools.
Error away_error(const Lent& lent, Away away, const Path& path) {
    if (away == Away::Unreadable) return os_error(path, " could not be read");
    if (lent.agent)
        return {"OSError", ostrel_core::vault::lies_outside(ostrel_core::paths::rel_str(path), "read")};
    return os_error(path, " lies outside the vault");
}

// `doc_text` of a file of the vault: the file placed, checked and read as found.
Result<std::string> placed_doc_text(Lent& lent, const Path& path) {
    const Vault& vault = lent.core.vault;
    const ostrel_core::vault::Within within(vault);
    auto found = within.find(path);
    if (!found) {
        if (found.error() != Away::Unreadable) return std::unexpected(away_error(lent, found.error(), path));
        if (vault.folder() != nullptr) {
            if (ostrel_core::content::is_converted(path))
                return std::unexpected(Error{"ValueError", quoted(path) + " could not be read"});
            return std::unexpected(Error{"ValueError", quoted(path) + " is no text file"});
        }
        if (ostrel_core::content::is_converted(path))
            return std::unexpected(Error{"ValueError", quoted(path) + " could not be read"});
        if (auto open = lent.docs.text(path)) return std::move(*open);
        return std::unexpected(Error{"ValueError", quoted(path) + " is no text file"});
    }
    if (ostrel_core::content::is_converted(path)) {
        // The kind is the vault path's; the bytes are the file found's.
        auto file = ostrel_core::fs::open_placed(found->placed);
        auto markdown = file ? ostrel_core::content::read_markdown(path, *file) : std::nullopt;
        if (!markdown) return std::unexpected(Error{"ValueError", quoted(path) + " could not be read"});
        return std::move(*markdown);
    }
    // The UI's text of an open document, unless the vault read it through a link out of the vault.
    if (found->direct && !vault.docs_outside.contains(path)) {
        if (auto open = lent.docs.text(path)) return std::move(*open);
    }
    auto file = ostrel_core::fs::open_placed(found->placed);
    if (file) {
        if (auto read = ostrel_core::fs::read_text(*file)) return std::move(*read);
    }
    return std::unexpected(Error{"ValueError", quoted(path) + " is no text file"});
}

}  // namespace

Checked settle_quiet(Lent& lent, Effects in) {
    std::optional<std::string> failure;
    Effects kept;
    kept.reserve(in.size());
    for (Effect& e : in) {
        if (e.kind() == Effect::Created || e.kind() == Effect::OpenFile) continue;
        if (auto* f = e.as<ostrel_core::effects::Failed>(); f && !f->path) {
            if (!failure) failure = std::move(f->text);
            continue;
        }
        kept.push_back(std::move(e));
    }
    Effects settled = lent.core.settle(std::move(kept), lent.docs);
    lent.effects.insert(lent.effects.end(), std::make_move_iterator(settled.begin()),
                        std::make_move_iterator(settled.end()));
    if (failure) return std::unexpected(Error{"OSError", std::move(*failure)});
    return std::monostate{};
}

Checked saved(const Vault& vault, const Path& path) {
    if (const Path* base = vault.folder(); base != nullptr && !regular_on_disk(*base / path)) {
        return std::unexpected(os_error(
            path, " was moved away or deleted by another program meanwhile, so nothing was written"));
    }
    if (vault.pending.contains(path)) {
        const bool held = std::find(vault.held.begin(), vault.held.end(), path) != vault.held.end();
        return std::unexpected(os_error(
            path, std::string(" is changed in the app but not saved: ") +
                      (held ? "another program changed the file meanwhile, and the user is asked which "
                              "version to keep"
                            : "the file could not be written, and saving is tried again")));
    }
    return std::monostate{};
}

Checked inside_vault(const Vault& vault, const Path& path) {
    const Path* base = vault.folder();
    if (base == nullptr) return std::monostate{};
    const Error outside = os_error(path, " lies outside the vault");
    // A note whose text the vault read through a link out: a change made on that text is no script's.
    if (const auto* note = vault.note(path); note != nullptr && note->read_outside)
        return std::unexpected(outside);
    const ostrel_core::vault::Within within(vault);
    // The nearest of the path and the folders above it that is there; a link that leads nowhere counts as
    // there and unresolved.
    for (Path at = path; !at.empty(); at = at.parent()) {
        if (taken_on_disk(*base / at)) {
            if (within.find(at)) return std::monostate{};
            return std::unexpected(outside);
        }
        if (!at.has_parent()) break;
    }
    // Nothing of the path is there: it is made right in the vault's folder, which must be found.
    if (!ostrel_core::vaults::real(*base)) return std::unexpected(outside);
    return std::monostate{};
}

Result<std::string> make(Lent& lent, const Path& path, std::string_view text) {
    Vault& vault = lent.core.vault;
    const Path* base = vault.folder();
    if (base == nullptr) return std::unexpected(Error{"OSError", "no vault is open"});
    if (taken_on_disk(*base / path))
        return std::unexpected(Error{"FileExistsError", quoted(path) + " is there already"});
    if (auto inside = inside_vault(vault, path); !inside) return std::unexpected(inside.error());
    Effects made = vault.create(path, text, lent.docs);
    const bool created =
        std::any_of(made.begin(), made.end(), [](const Effect& e) { return e.kind() == Effect::Created; });
    if (auto settled = settle_quiet(lent, std::move(made)); !settled) return std::unexpected(settled.error());
    if (!created) return std::unexpected(os_error(path, " could not be created"));
    return ostrel_core::paths::rel_str(path);
}

Result<std::optional<std::string>> note_text(const Lent& lent, const ostrel_core::note::Note& note) {
    auto text = ostrel_core::vault::Within(lent.core.vault).note(note);
    if (!text) return std::unexpected(away_error(lent, text.error(), note.path));
    return std::move(*text);
}

Checked seen(const Lent& lent, const Path& path) {
    if (const auto* note = lent.core.vault.note(path)) {
        auto text = note_text(lent, *note);
        if (!text) return std::unexpected(text.error());
        // The vault's own reading of the note no longer holds: what it found in it is not given either.
        if (*text) return std::unexpected(away_error(lent, Away::Unreadable, path));
        return std::monostate{};
    }
    const auto found = ostrel_core::vault::Within(lent.core.vault).find(path);
    if (!found && found.error() != Away::Unreadable)
        return std::unexpected(away_error(lent, found.error(), path));
    return std::monostate{};
}

Result<std::string> doc_text(Lent& lent, const Path& path) {
    if (!other_file(lent.core.vault, path)) return std::unexpected(missing(path));
    return placed_doc_text(lent, path);
}

Checked rewrite(Lent& lent, const Path& path, std::string_view text, std::string_view old) {
    if (auto inside = inside_vault(lent.core.vault, path); !inside) return inside;
    auto [wrote, effects] = lent.core.vault.replace(path, text, old, lent.docs);
    if (!wrote) {
        // The vault says why it did not write in notices of its own, which name the path in their text
        // rather than in their path: the error below says it for the script instead.
        std::erase_if(effects, [&](const Effect& e) {
            const auto* f = e.as<ostrel_core::effects::Failed>();
            return f && (!f->path || *f->path == path);
        });
    }
    if (auto settled = settle_quiet(lent, std::move(effects)); !settled) return settled;
    if (!wrote) return std::unexpected(os_error(path, " could not be written"));
    return std::monostate{};
}

Checked write(Lent& lent, const Path& path, std::string text, std::optional<std::string_view> expected) {
    if (auto ok = text_file(path); !ok) return ok;
    Vault& vault = lent.core.vault;
    if (const auto* note = vault.note(path)) {
        if (auto ok = editable(vault, path); !ok) return ok;
        if (auto inside = inside_vault(vault, path); !inside) return inside;
        // The user's unsaved edit would be gone without a trace once the script's text is saved over it:
        // it is kept as a snapshot of the note first, and without one nothing is written.
        if (vault.pending.contains(path) && !vault.script_edits.contains(path) && note->text() != text) {
            // The text on disk before that edit is kept first: the snapshots keep the order of the texts.
            if (auto before = vault.unkept_base(path)) vault.keep_replaced(path, *before);
            if (!vault.snap_kept(path, note->text())) {
                return std::unexpected(os_error(
                    path, " has unsaved edits that could not be kept as a snapshot, and stays untouched"));
            }
        }
        vault.set_text(path, std::move(text));
        lent.effects.push_back(Effect::edited());
        Effects flushed = lent.core.flush(lent.docs);
        lent.effects.insert(lent.effects.end(), std::make_move_iterator(flushed.begin()),
                            std::make_move_iterator(flushed.end()));
        return saved(vault, path);
    }
    if (other_file(vault, path)) {
        std::string old;
        if (expected) {
            old = *expected;
        } else {
            auto current = doc_text(lent, path);
            if (!current) return std::unexpected(current.error());
            old = std::move(*current);
        }
        return rewrite(lent, path, text, old);
    }
    if (auto made = make(lent, path, text); !made) return std::unexpected(made.error());
    return std::monostate{};
}

std::optional<std::string> write_file(Lent& lent, const Path& path, std::string text,
                                      std::optional<std::string_view> expected) {
    if (auto ok = text_file(path); !ok) return ok.error().message;
    Vault& vault = lent.core.vault;
    auto [rescan, changes] = vault.outside_change(path, lent.docs);
    Effects settled = lent.core.settle(std::move(changes), lent.docs);
    lent.effects.insert(lent.effects.end(), std::make_move_iterator(settled.begin()),
                        std::make_move_iterator(settled.end()));
    if (rescan) {
        Effects read = lent.core.rescan(lent.docs);
        lent.effects.insert(lent.effects.end(), std::make_move_iterator(read.begin()),
                            std::make_move_iterator(read.end()));
    }
    // The current text, compared where it lies: a note's text is not copied for it.
    std::optional<Result<std::string>> doc;
    const auto* note = vault.note(path);
    if (note == nullptr) doc.emplace(doc_text(lent, path));
    const bool current = note != nullptr || doc->has_value();
    if (!expected) {
        if (current) return made_elsewhere(path);
        auto made = make(lent, path, text);
        return made ? std::nullopt : std::optional<std::string>(made.error().message);
    }
    if (!current || (note != nullptr ? note->text() : **doc) != *expected) return changed_since(path);
    doc.reset();
    Checked written = std::monostate{};
    {
        ostrel_core::script::Writing by_script(vault);
        written = write(lent, path, std::move(text), expected);
    }
    if (written) return std::nullopt;
    if (vault.note(path) == nullptr) {
        auto now = doc_text(lent, path);
        if (now && *now != *expected) return changed_since(path);
    }
    return written.error().message;
}

}  // namespace ostrel_script::api
