/*
 * Serves the script calls that change the vault or act on the workspace, through one function for
 * each name in the table at the end. A call takes its arguments, checks the path, and only then
 * hands the change to the vault or the core. What the vault or core returns as effects goes one of
 * two ways: note edits settle them quietly, while opening, bookmarking and rescans append them to
 * the shared `lent.effects`. After settling, an edit asks `saved` whether the note was kept before
 * it replies. Failures travel back as an `Error` with a Python exception name, so the order of the
 * checks decides which one the script sees.
 */
#include "ostrel_script/api/editing.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bases/typed.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/export/pdf.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/md/task.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/props/edit.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "ostrel_script/api/named_calls.hpp"

namespace ostrel_script::api {

namespace {

using nlohmann::json;
using ostrel_core::command::Command;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::rel_str;
using Reply = Result<json>;

// The parameter type lets callers pass a braced name and message, which a plain `std::unexpected`
// could not deduce.
Reply failing(Error e) {
    return std::unexpected(std::move(e));
}

// `editable`, and the note's real place lies in the vault: a script changes nothing through a link out.
Checked changeable(const Vault& vault, const Path& path) {
    if (auto ok = editable(vault, path); !ok) return ok;
    return inside_vault(vault, path);
}

// The path, then the text argument, then `changeable` of the path: the common start of the note edits.
Result<std::pair<Path, std::string>> edit_args(const Vault& vault, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto text = args.take_str("text");
    if (!text) return std::unexpected(text.error());
    // Checked last, so a missing or mistyped argument is reported before anything about the note
    // itself.
    if (auto ok = changeable(vault, *path); !ok) return std::unexpected(ok.error());
    return std::pair{std::move(*path), std::move(*text)};
}

// The vault's operation was carried out: its effects settled without tabs, then whether the note is saved.
Reply settled_saved(Lent& lent, const Path& path, Effects effects, bool edited) {
    // Settling comes before the `saved` test, and a failure here ends the call without recording
    // an edit.
    if (auto ok = settle_quiet(lent, std::move(effects)); !ok) return failing(ok.error());
    // Toggling a task passes true; the two insertions pass false, so no `edited` effect is added
    // for them here.
    if (edited) lent.effects.push_back(Effect::edited());
    if (auto ok = saved(lent.core.vault, path); !ok) return failing(ok.error());
    return json(nullptr);
}

// An omitted 'text' makes an empty file, while a given value that is no string is a TypeError. The
// reply is the path that `make` returns, which need not be spelled by the caller.
Reply call_create(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return failing(path.error());
    std::string text;
    if (const json* given = args.get("text")) {
        if (!given->is_string()) return failing({"TypeError", "create(): 'text' must be a str"});
        text = given->get<std::string>();
    }
    if (auto ok = text_file(*path); !ok) return failing(ok.error());
    auto made = make(lent, *path, text);
    if (!made) return failing(made.error());
    return json(std::move(*made));
}

// Both arguments are read before `write` is entered, and the path checks are left to it. The reply
// is the path as text, where `append` and `insert` reply None.
Reply call_write(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return failing(path.error());
    auto text = args.take_str("text");
    if (!text) return failing(text.error());
    if (auto ok = write(lent, *path, std::move(*text), std::nullopt); !ok) return failing(ok.error());
    return json(rel_str(*path));
}

// Rebuilds the whole text and sets it, rather than going through an insertion of the vault.
// `edit_args` has already checked the path, which is why the note is used without a null test.
Reply call_append(Lent& lent, const Args& args) {
    auto edit = edit_args(lent.core.vault, args);
    if (!edit) return failing(edit.error());
    auto& [path, text] = *edit;
    Vault& vault = lent.core.vault;
    std::string now = vault.note(path)->text();
    // The added text starts on a line of its own: "a" with "b" appended becomes "a\nb", and "a\n"
    // becomes the same. An empty note gets no leading line feed, and none is added after the new
    // text.
    if (!now.empty() && !now.ends_with('\n')) now += '\n';
    now += text;
    vault.set_text(path, std::move(now));
    lent.effects.push_back(Effect::edited());
    // The flush has to come before `saved`, since `set_text` is followed by no other write here
    // and the reply depends on the note being saved.
    Effects flushed = lent.core.flush(lent.docs);
    lent.effects.insert(lent.effects.end(), std::make_move_iterator(flushed.begin()),
                        std::make_move_iterator(flushed.end()));
    if (auto ok = saved(vault, path); !ok) return failing(ok.error());
    return json(nullptr);
}

// The line is read after the path was checked, so a note that may not be changed is reported
// before a bad line number.
Reply call_insert(Lent& lent, const Args& args) {
    auto edit = edit_args(lent.core.vault, args);
    if (!edit) return failing(edit.error());
    auto& [path, text] = *edit;
    auto line = args.need("line");
    if (!line) return failing(line.error());
    const json& n = **line;
    // The unsigned test comes first because reading a value such as 2^63 as a signed integer would
    // make it look negative. Floats and booleans are not integers to the JSON library, so 3.0 and
    // True are refused as well.
    if (!n.is_number_integer() || (!n.is_number_unsigned() && n.get<std::int64_t>() < 0))
        return failing({"TypeError", "insert(): 'line' must be an int, from 0"});
    const auto at = static_cast<std::size_t>(n.get<std::uint64_t>());
    return settled_saved(lent, path, lent.core.vault.insert_text(path, at, text, lent.docs), false);
}

// A list element's property text: a string as it is, anything else as its compact JSON text.
std::string item_text(const json& v) {
    // "a" stays a without quotes, 3 becomes "3", and a null inside a list becomes "null" instead
    // of removing anything.
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Sets or removes one property through a callback that the vault runs with the present value.
// Since the vault reports only whether something changed, the callback also notes whether the
// property was already as asked; that tells a needless call from a refused one.
Reply call_set_property(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return failing(path.error());
    auto key_arg = args.str("key");
    if (!key_arg) return failing(key_arg.error());
    // Surrounding blanks are no part of the key, so " status " edits "status"; a key of blanks
    // alone ends up empty and is refused below.
    const std::string key(ostrel_core::text::trim(*key_arg));
    auto value = args.need("value");
    if (!value) return failing(value.error());
    const json& v = **value;
    Vault& vault = lent.core.vault;
    if (auto ok = changeable(vault, *path); !ok) return failing(ok.error());
    if (key.empty() || v.is_object()) {
        return failing(
            {"ValueError", "set_property(): a key, and a str, number, bool, list or None as its value"});
    }
    namespace props = ostrel_core::props;
    // Whether the property already is as asked (the vault then changes nothing, which is no failure).
    bool as_asked = false;
    // `current` is null when the note has no such property. None removes the property, a list
    // replaces it whole, and another value is typed with regard to the key and the present value.
    // When `typed` yields nothing, `d` keeps its default.
    const props::Decide decide = [&](const props::Val* current) -> props::Decision {
        props::Decision d;
        if (v.is_null()) {
            d = props::Decision::remove();
        } else if (v.is_array()) {
            // An empty list is stored as a list without items; only None removes the property.
            props::List list;
            for (const json& item : v) list.items.push_back(props::Item{item_text(item), false});
            d = props::Decision::set(std::move(list));
        } else if (auto val = ostrel_core::bases::typed(key, current, item_text(v))) {
            d = props::Decision::set(std::move(*val));
        }
        // Removing is already done when there is no property, and setting is already done when the
        // present value equals the new one. A decision of another kind never counts as done.
        as_asked = d.kind == props::Decision::Kind::Remove ? current == nullptr
                   : d.kind == props::Decision::Kind::Set  ? current != nullptr && *current == d.val
                                                           : false;
        return d;
    };
    // `decide` captures locals by reference, so it is only good during this call; `as_asked` holds
    // its verdict afterwards. Had the vault not run it, the flag would still be false and an
    // unchanged note would be reported as an error.
    auto [changed, effects] = vault.edit_prop(*path, key, decide, lent.docs);
    if (auto ok = settle_quiet(lent, std::move(effects)); !ok) return failing(ok.error());
    if (!changed && as_asked) return json(nullptr);
    if (!changed) {
        return failing({"ValueError", "the properties of " + quoted(*path) +
                                          " are kept as they are: they cannot be changed here"});
    }
    // Reached only when the note did change, so a call that had nothing to do leaves no `edited`
    // effect and skips the `saved` test.
    lent.effects.push_back(Effect::edited());
    if (auto ok = saved(vault, *path); !ok) return failing(ok.error());
    return json(nullptr);
}

// Finds the line itself before toggling, because the call must fail on a line that is no task and
// must know the old state for its reply.
Reply call_toggle_task(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return failing(path.error());
    auto line = args.opt_line();
    if (!line) return failing(line.error());
    // `opt_line` accepts a missing line, which other calls allow; here the argument is required,
    // so its absence is turned into an error.
    if (!*line) return failing({"TypeError", "toggle_task() missing required argument 'line'"});
    Vault& vault = lent.core.vault;
    if (auto ok = changeable(vault, *path); !ok) return failing(ok.error());
    // The text's lines split at line feeds: a text ending in one has an empty last line.
    std::string_view rest = vault.note(*path)->text();
    std::optional<std::string_view> found;
    for (std::uint64_t at = 0;; ++at) {
        const auto end = rest.find('\n');
        if (at == **line) {
            found = rest.substr(0, end);
            break;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    const auto task = found ? ostrel_core::md::task(*found) : std::nullopt;
    if (!task) {
        return failing(
            {"ValueError", "line " + std::to_string(**line) + " of " + quoted(*path) + " is no task"});
    }
    // Copied before the toggle, as `found` is a view into the text that the vault is about to
    // change. The reply is the opposite of this value: toggling an open task gives True.
    const bool was_done = task->done;
    auto done = settled_saved(lent, *path,
                              vault.toggle_task(*path, static_cast<std::size_t>(**line), lent.docs), true);
    if (!done) return done;
    return json(!was_done);
}

// Both paths and the line are parsed first, then the target is checked, then the template. The
// template must be a note that may be read, but it need not be changeable.
Reply call_insert_template(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return failing(path.error());
    auto tmpl = args.path("template");
    if (!tmpl) return failing(tmpl.error());
    auto line = args.opt_line();
    if (!line) return failing(line.error());
    Vault& vault = lent.core.vault;
    if (auto ok = changeable(vault, *path); !ok) return failing(ok.error());
    if (auto ok = note_arg(vault, *tmpl); !ok) return failing(ok.error());
    // The template's text is copied into the note: never one read through a link out of the vault.
    if (auto ok = seen(lent, *tmpl); !ok) return failing(ok.error());
    // Without a line this stays empty, and the vault's own operation chooses the place.
    std::optional<std::size_t> at;
    if (*line) at = static_cast<std::size_t>(**line);
    return settled_saved(lent, *path, vault.insert_template(*path, *tmpl, at, lent.docs), false);
}

// The path of the first created or shown file among the effects of a note the vault made or found.
Reply note_made(Lent& lent, Effects effects) {
    // The search has to run before the effects are moved into `settle_quiet`. A note that was
    // already there is known by its `OpenFile` effect, since nothing was created; the first effect
    // of either kind decides.
    std::optional<Path> made;
    for (const Effect& e : effects) {
        if (const auto* c = e.as<ostrel_core::effects::Created>()) {
            made = c->path;
            break;
        }
        if (const auto* o = e.as<ostrel_core::effects::OpenFile>()) {
            made = o->path;
            break;
        }
    }
    if (auto ok = settle_quiet(lent, std::move(effects)); !ok) return failing(ok.error());
    // With neither effect there is no path to reply with, so the call counts as failed even though
    // the effects were settled.
    if (!made) return failing({"OSError", "the note could not be created"});
    return json(rel_str(*made));
}

// The unused arguments keep the signature that the table requires. The effects pass through
// `note_made`, so the note's path is replied without its tab being opened.
Reply call_daily(Lent& lent, const Args&) {
    return note_made(lent, lent.core.vault.daily_note(lent.docs));
}

Reply call_unique_note(Lent& lent, const Args&) {
    return note_made(lent, lent.core.vault.unique_note(lent.docs));
}

// Appends the effects unsettled and in their order, so what they do to the workspace is kept,
// unlike with `settle_quiet`.
void hand_on(Lent& lent, Effects effects) {
    lent.effects.insert(lent.effects.end(), std::make_move_iterator(effects.begin()),
                        std::make_move_iterator(effects.end()));
}

// Changes no text, so the path need only be a note or another file of the vault, without the test
// for editing.
Reply call_open(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return failing(path.error());
    const Vault& vault = lent.core.vault;
    if (vault.note(*path) == nullptr && !other_file(vault, *path)) return failing(missing(*path));
    auto line = args.opt_line();
    if (!line) return failing(line.error());
    if (*line) {
        hand_on(lent, lent.core.run(Command{Command::OpenAt{*path, **line}}, lent.docs));
    } else {
        hand_on(lent, lent.core.run(Command{Command::Open{*path}}, lent.docs));
    }
    return json(nullptr);
}

// Without 'on' the bookmark is set, and only a real boolean is accepted, so 1 or 0 is a TypeError.
Reply call_bookmark(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return failing(path.error());
    bool on = true;
    if (const json* given = args.get("on")) {
        if (!given->is_boolean()) return failing({"TypeError", "bookmark(): 'on' must be True or False"});
        on = given->get<bool>();
    }
    if (auto ok = listed(lent.core.vault, *path); !ok) return failing(ok.error());
    // The command carries no wanted state and flips the bookmark, so it runs only when the state
    // differs. Otherwise a second `bookmark(path)` would take the mark away again.
    if (lent.core.bookmarked(*path) != on)
        hand_on(lent, lent.core.run(Command{Command::Bookmark{*path}}, lent.docs));
    return json(nullptr);
}

// The folder at the path below the vault's real root, opened (and with `make`, made) without following a
// link among its components, so that what is made there lies inside the vault.
ostrel_core::fs::Result<ostrel_core::fs::File> vault_folder(const Path& base, const Path& folder, bool make) {
    // The vault's own location may be reached through links, so it is resolved first; the rule
    // against links then holds for the components below it.
    const auto root = ostrel_core::vaults::real(base);
    if (!root) return std::unexpected(ostrel_core::fs::Error::os(ENOENT));
    return ostrel_core::fs::folder_below(*root, folder, make);
}

Reply call_create_folder(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return failing(path.error());
    const Path* base = lent.core.vault.folder();
    if (base == nullptr) return failing({"OSError", "no vault is open"});
    const std::string full = (*base / *path).bytes();
    struct stat st {};
    const auto& calls = ostrel_core::fs::calls();
    // A folder that exists already is a success and needs no rescan. `stat` follows links, so a
    // link to a folder counts as a folder here.
    if (calls.stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return json(rel_str(*path));
    // `lstat` looks at the entry itself, so even a link that leads nowhere counts as taken.
    if (calls.lstat(full.c_str(), &st) == 0)
        return failing({"FileExistsError", quoted(*path) + " is there already, and is no folder"});
    if (auto made = vault_folder(*base, *path, true); !made)
        return failing({"OSError", quoted(*path) + " could not be created: " + made.error().text()});
    // The folder was made behind the vault's back, directly on disk, so the core has to scan again
    // to learn of it.
    hand_on(lent, lent.core.rescan(lent.docs));
    return json(rel_str(*path));
}

// Collects all texts and builds the whole PDF in memory before it makes a folder or file, so a bad
// note among several leaves nothing on disk.
Reply call_export_pdf(Lent& lent, const Args& args) {
    const Error paths_error{"TypeError", "export_pdf(): 'paths' must be a path or a list of paths"};
    auto given = args.need("paths");
    if (!given) return failing(given.error());
    std::vector<Path> notes;
    // Used for a lone path and for each list element, so both forms give the same errors. It adds
    // to `notes` in the order given, which is the order handed to the PDF.
    const auto take = [&](const json& one) -> Result<std::monostate> {
        if (!one.is_string()) return std::unexpected(paths_error);
        auto p = rel_arg(one.get<std::string>());
        if (!p) return std::unexpected(p.error());
        notes.push_back(std::move(*p));
        return std::monostate{};
    };
    if ((*given)->is_array()) {
        for (const json& one : **given) {
            if (auto ok = take(one); !ok) return failing(ok.error());
        }
    } else if (auto ok = take(**given); !ok) {
        return failing(ok.error());
    }
    auto out = args.path("out");
    if (!out) return failing(out.error());
    // An empty list passes the loop above without an error and is caught here.
    if (!has_ext(*out, "pdf") || notes.empty()) {
        return failing({"ValueError", "export_pdf(): at least one note, and a file name that ends in .pdf"});
    }
    Vault& vault = lent.core.vault;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Path& p : notes) {
        // Must precede the lookups below, which use the note without a null test.
        if (auto ok = note_arg(vault, p); !ok) return failing(ok.error());
        auto text = note_text(lent, *vault.note(p));
        if (!text) return failing(text.error());
        // `note_text` may supply a text of its own; when it gives none, the vault's text is used.
        // The title is the file name without extension, made valid text since a path may hold
        // other bytes.
        pairs.emplace_back(ostrel_core::text::lossy(p.stem()),
                           *text ? std::move(**text) : vault.note(p)->text());
    }
    const Path* base = vault.folder();
    if (base == nullptr) return failing({"OSError", "no vault is open"});
    struct stat st {};
    // An existing file is never replaced, and a link that leads nowhere also counts as being
    // there.
    if (ostrel_core::fs::calls().lstat((*base / *out).bytes().c_str(), &st) == 0)
        return failing({"FileExistsError", quoted(*out) + " is there already"});
    const std::string bytes = ostrel_core::export_::pdf_of(pairs);
    // Missing parent folders are made; a plain file name has no parent and goes into the vault's
    // top folder.
    auto folder = vault_folder(*base, out->has_parent() ? out->parent() : Path(), true);
    // Writes relative to the opened folder, so the path is not walked a second time and a link put
    // in meanwhile cannot redirect it.
    ostrel_core::fs::Status wrote = folder
                                        ? ostrel_core::fs::write_new_at(folder->fd(), out->file_name(), bytes)
                                        : ostrel_core::fs::Status(std::unexpected(folder.error()));
    if (!wrote) return failing({"OSError", quoted(*out) + " could not be written: " + wrote.error().text()});
    hand_on(lent, lent.core.rescan(lent.docs));
    return json(rel_str(*out));
}

// A name listed here must also have parameters in the module table, because `serve_named` uses
// them without a test.
constexpr NamedCall editing_calls[] = {
    {"create", call_create},
    {"write", call_write},
    {"append", call_append},
    {"insert", call_insert},
    {"set_property", call_set_property},
    {"toggle_task", call_toggle_task},
    {"insert_template", call_insert_template},
    {"daily", call_daily},
    {"unique_note", call_unique_note},
    {"create_folder", call_create_folder},
    {"export_pdf", call_export_pdf},
    {"open", call_open},
    {"bookmark", call_bookmark},
};

}  // namespace

std::optional<Result<nlohmann::json>> editing(Lent& lent, run::Call& call) {
    return serve_named(editing_calls, lent, call);
}

}  // namespace ostrel_script::api
