#include "ostrel_core/md/fence.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {

bool Fence::take(std::string_view line) {
    // Outside a block, a line opens one only when it starts, after white space, with a backtick or a
    // tilde: most lines of a note show at their first byte that they do not (every note's every line
    // comes here while a vault is read).
    if (!is_open() && !line.empty()) {
        const auto b = static_cast<unsigned char>(line.front());
        if (b < 0x80 && b != '`' && b != '~' && b != ' ' && (b < 0x09 || b > 0x0D)) return false;
    }
    std::string_view t = text::trim(line);
    if (t.empty()) return is_open();
    char first = t.front();
    std::size_t run = t.find_first_not_of(first);
    if (run == std::string_view::npos) run = t.size();
    if (!is_open()) {
        if (run < 3 || (first != '`' && first != '~')) return false;
        if (first == '`' && t.find('`', run) != std::string_view::npos) return false;
        marker_ = first;
        run_ = run;
        return true;
    }
    if (first == marker_ && run == t.size() && run >= run_) {
        marker_ = 0;
        run_ = 0;
    }
    return true;
}

}  // namespace ostrel_core::md
