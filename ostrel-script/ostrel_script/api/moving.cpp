#include "ostrel_script/api/moving.hpp"

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_script/api/named_calls.hpp"

namespace ostrel_script::api {

namespace {

using nlohmann::json;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::rel_str;

Result<json> refused(Error e) {
    return std::unexpected(std::move(e));
}

// Where the path went: the new path of the first move of that very path, else the path itself; the
// effects settled so that open tabs follow.
Result<json> moved_to(Lent& lent, const Path& path, Effects effects) {
    Path now = path;
    for (const Effect& e : effects) {
        const auto* m = e.as<ostrel_core::effects::Moved>();
        if (m && m->from == path) {
            now = m->to;
            break;
        }
    }
    if (auto ok = settle_quiet(lent, std::move(effects)); !ok) return refused(ok.error());
    return json(rel_str(now));
}

// `listed`, and the file or folder really lies in the vault: a script moves nothing whose place is elsewhere.
Checked placed(const Vault& vault, const Path& path) {
    if (auto ok = listed(vault, path); !ok) return ok;
    return inside_vault(vault, path);
}

Result<json> call_rename(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return refused(path.error());
    if (auto ok = placed(lent.core.vault, *path); !ok) return refused(ok.error());
    auto name = args.str("name");
    if (!name) return refused(name.error());
    // The vault's rename takes the name as the user types it, without the extension a file keeps; a script
    // names the whole file, so its own extension is taken off first.
    std::string_view typed = *name;
    const std::string_view ext = path->extension();
    if (!folder_of(lent.core.vault, *path) && !ext.empty() && typed.size() > ext.size() + 1 &&
        typed[typed.size() - ext.size() - 1] == '.' && has_ext(Path(std::string(typed)), ext)) {
        typed.remove_suffix(ext.size() + 1);
    }
    return moved_to(lent, *path, lent.core.vault.rename(*path, typed, lent.docs));
}

Result<json> call_move(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return refused(path.error());
    if (auto ok = placed(lent.core.vault, *path); !ok) return refused(ok.error());
    auto text = args.str("folder");
    if (!text) return refused(text.error());
    auto folder = folder_arg(*text);
    if (!folder) return refused(folder.error());
    if (!folder->empty() && !folder_of(lent.core.vault, *folder)) return refused(missing(*folder));
    if (auto ok = inside_vault(lent.core.vault, *folder); !ok) return refused(ok.error());
    return moved_to(lent, *path, lent.core.vault.move_path(*path, *folder, lent.docs));
}

Result<json> call_trash(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return refused(path.error());
    if (auto ok = placed(lent.core.vault, *path); !ok) return refused(ok.error());
    if (auto ok = settle_quiet(lent, lent.core.vault.trash(*path, lent.docs)); !ok)
        return refused(ok.error());
    return json(nullptr);
}

Result<json> call_merge(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return refused(path.error());
    auto into = args.path("into");
    if (!into) return refused(into.error());
    Vault& vault = lent.core.vault;
    if (auto ok = note_arg(vault, *path); !ok) return refused(ok.error());
    if (auto ok = note_arg(vault, *into); !ok) return refused(ok.error());
    if (*path == *into) return refused({"ValueError", "merge(): a note is not merged into itself"});
    // The note's text goes into the other one: neither is read or changed through a link out.
    if (auto ok = inside_vault(vault, *path); !ok) return refused(ok.error());
    if (auto ok = inside_vault(vault, *into); !ok) return refused(ok.error());
    if (auto ok = settle_quiet(lent, vault.merge_into(*path, *into, lent.docs)); !ok)
        return refused(ok.error());
    if (vault.note(*path) != nullptr) return refused({"OSError", quoted(*path) + " could not be merged"});
    return json(rel_str(*into));
}

constexpr NamedCall moving_calls[] = {
    {"rename", call_rename},
    {"move", call_move},
    {"trash", call_trash},
    {"merge", call_merge},
};

}  // namespace

std::optional<Result<nlohmann::json>> moving(Lent& lent, run::Call& call) {
    return serve_named(moving_calls, lent, call);
}

}  // namespace ostrel_script::api
