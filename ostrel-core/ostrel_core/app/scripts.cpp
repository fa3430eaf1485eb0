// Starting and stopping the vault's scripts through the script host.
#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/script/script.hpp"

namespace ostrel_core::app {

std::optional<Path> Core::script_of(const std::optional<Path>& path) const {
    if (path) return path;
    const Tab tab = workspace.tab();
    if (tab.kind == Tab::Script || tab.kind == Tab::Output) return tab.path;
    return std::nullopt;
}

void Core::run_script_into(const std::optional<Path>& path, Docs& docs, Effects& out) {
    if (!scripts) return;
    const std::optional<Path> script = script_of(path);
    if (!script) {
        out.push_back(Effect::failed(
            std::nullopt, std::string(i18n::tr("Open a script first: a Python file (.py) of the vault."))));
        return;
    }
    const bool known =
        std::any_of(vault.files.begin(), vault.files.end(), [&](const Path& f) { return f == *script; });
    if (!known || !script::is_script(*script)) {
        out.push_back(
            Effect::failed(*script, i18n::fill(i18n::tr("“{}” is no script of the vault. It was not run."),
                                               {paths::rel_str(*script)})));
        return;
    }
    flush_into(docs, out);
    std::optional<std::string> text = vault.doc_text(*script);
    if (!text || vault.is_unreadable(*script)) {
        out.push_back(Effect::failed(*script, i18n::fill(i18n::tr("“{}” could not be read. It was not run."),
                                                         {paths::rel_str(*script)})));
        return;
    }
    lend(&Core::scripts, [&](script::Host& h) { h.start(*this, *script, std::move(*text), docs, out); });
}

void Core::stop_script(const std::optional<Path>& path) {
    const std::optional<Path> script = script_of(path);
    if (!script) return;
    lend(&Core::scripts, [&](script::Host& h) { h.stop(*this, *script); });
}

}  // namespace ostrel_core::app
