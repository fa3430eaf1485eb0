/*
 * Gives a text one kind of line end, copying it only when something has to change. A "\r" that
 * does not lead up to a "\n" is ordinary text and is kept.
 */
#include "ostrel_core/md/eol.hpp"

namespace ostrel_core::md {
namespace {

bool uniform(std::string_view text, bool crlf) {
    if (!crlf) return text.find("\r\n") == std::string_view::npos;
    for (std::size_t k = text.find('\n'); k != std::string_view::npos; k = text.find('\n', k + 1)) {
        // Exactly one "\r" must precede each "\n", so "\r\r\n" also counts as mixed.
        if (k == 0 || text[k - 1] != '\r' || (k >= 2 && text[k - 2] == '\r')) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> unify(std::string_view text, bool crlf) {
    if (uniform(text, crlf)) return std::nullopt;
    std::string out;
    out.reserve(text.size() + (crlf ? text.size() / 16 : 0));
    std::size_t i = 0;
    for (std::size_t k = text.find('\n'); k != std::string_view::npos; k = text.find('\n', i)) {
        std::size_t end = k;
        while (end > i && text[end - 1] == '\r') --end;
        out.append(text, i, end - i);
        out.append(crlf ? "\r\n" : "\n");
        i = k + 1;
    }
    out.append(text, i);
    return out;
}

std::string unified(std::string text, bool crlf) {
    std::optional<std::string> changed = unify(text, crlf);
    return changed ? std::move(*changed) : std::move(text);
}

}  // namespace ostrel_core::md
