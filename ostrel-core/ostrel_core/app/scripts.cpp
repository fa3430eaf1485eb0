// Starting and stopping the vault's scripts through the script host. The checks and their notices hold
// whether or not a host is installed; only the start itself needs one.
#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/script/script.hpp"

namespace ostrel_core::app {

namespace {

// Every part of the path a plain name: no root, no "." and no "..".
bool plain_parts(const Path& path) {
    const auto parts = path.components();
    return !parts.empty() && std::none_of(parts.begin(), parts.end(), [](std::string_view p) {
        return p == "/" || p == "." || p == "..";
    });
}

// A tab a script may call the active file: a vault file that is no script.
bool active_tab(const Tab& tab) {
    return tab.is_file() && !script::is_script(tab.path);
}

}  // namespace

std::optional<Path> Core::script_of(const std::optional<Path>& path) const {
    if (path) return path;
    const Tab tab = workspace.tab();
    if (tab.kind == Tab::Script || tab.kind == Tab::Output) return tab.path;
    return std::nullopt;
}

std::optional<Path> Core::active_file() const {
    const Tab tab = workspace.tab();
    if (active_tab(tab)) return tab.path;
    const auto& history = workspace.history;
    if (history.empty()) return std::nullopt;
    for (std::size_t i = std::min(workspace.history_at, history.size() - 1) + 1; i-- > 0;) {
        if (active_tab(history[i])) return history[i].path;
    }
    return std::nullopt;
}

void Core::run_script_into(const std::optional<Path>& path, Docs& docs, Effects& out) {
    const std::optional<Path> script = script_of(path);
    if (!script) {
        out.push_back(Effect::failed(
            std::nullopt, std::string(i18n::tr("Open a script first: a Python file (.py) of the vault."))));
        return;
    }
    const bool known =
        vault.folder() != nullptr && plain_parts(*script) && script::is_script(*script) &&
        std::any_of(vault.files.begin(), vault.files.end(), [&](const Path& f) { return f == *script; });
    if (!known) {
        out.push_back(
            Effect::failed(*script, i18n::fill(i18n::tr("“{}” is no script of the vault. It was not run."),
                                               {paths::rel_str(*script)})));
        return;
    }
    flush_into(docs, out);
    // Another program may have rewritten the script a moment ago, before the watcher's report settled:
    // the file is compared now, so that an open script without an edit held here takes up the disk's text
    // (and one with an edit becomes a conflict) before the run starts from it.
    Effects checked;
    vault.check_doc(*script, docs, checked);
    settle_into(std::move(checked), docs, out);
    // The open editor's text with its unsaved changes, else what the vault holds or reads.
    std::optional<std::string> text = docs.open(*script) ? docs.text(*script) : std::nullopt;
    if (!text) text = vault.doc_text(*script);
    if (!text || vault.is_unreadable(*script)) {
        out.push_back(Effect::failed(*script, i18n::fill(i18n::tr("“{}” could not be read. It was not run."),
                                                         {paths::rel_str(*script)})));
        return;
    }
    if (!scripts) return;
    const std::optional<Path> active = active_file();
    lend(&Core::scripts,
         [&](script::Host& h) { h.start(*this, *script, std::move(*text), active, docs, out); });
    place(Tab{Tab::Output, *script, std::nullopt, {}}, true, true, docs, out);
    release(docs);
}

void Core::stop_script(const std::optional<Path>& path) {
    // No script named and none in front: every live run.
    const std::optional<Path> script = script_of(path);
    lend(&Core::scripts, [&](script::Host& h) { h.stop(*this, script); });
}

}  // namespace ostrel_core::app
