#include "ostrel_core/vault/internal/notices.hpp"

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/vault/internal/templates.hpp"

namespace ostrel_core::vault::files {

effects::Effect failed(std::string_view message, const paths::Path& path, std::string_view reason) {
    std::string text(i18n::tr(message));
    replace_all(text, "{}", paths::rel_str(path));
    text += " (";
    text += reason;
    text += ')';
    return effects::Effect::failed(std::nullopt, std::move(text));
}

effects::Effect failed(std::string_view message, const paths::Path& path, const fs::Error& reason) {
    return failed(message, path, reason.text());
}

effects::Effect failed(std::string_view message, const paths::Path& path, const paths::Path& reason) {
    return failed(message, path, paths::rel_str(reason));
}

effects::Effect kept_nowhere(const paths::Path& path, const fs::Error& reason) {
    effects::Effect out =
        failed("The changes to “{}” could not be saved anywhere. They are kept here.", path, reason);
    out.as<effects::Failed>()->path = path;
    return out;
}

std::string not_saved_yet(const paths::Path& pending) {
    return i18n::fill(i18n::tr("“{}” has changes that are not saved yet"), {paths::rel_str(pending)});
}

}  // namespace ostrel_core::vault::files
