/*
 * Sorts paths by the kind their shown name gives, so a misnamed file is judged by its name; the
 * other tests all rest on `kind_of`.
 */
#include "ostrel_core/content/kinds.hpp"

#include "ostrel_core/paths/forms.hpp"

namespace ostrel_core::content {

using ostrel_content::Kind;

Kind kind_of(const paths::Path& path) {
    return ostrel_content::kind(paths::shown(path));
}

bool is_document(const paths::Path& path) {
    const Kind k = kind_of(path);
    return k == Kind::Word || k == Kind::Slides;
}

bool is_converted(const paths::Path& path) {
    const Kind k = kind_of(path);
    return k == Kind::Book || k == Kind::Word || k == Kind::Slides;
}

std::optional<ostrel_content::Lang> text_lang(const paths::Path& path) {
    return kind_of(path).lang();
}

}  // namespace ostrel_core::content
