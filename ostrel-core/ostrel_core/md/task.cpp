/*
 * Reads a task line by fixed offsets after its indentation and switches its status byte in a copy.
 * `toggle_task` relies on the position that `task` reports.
 */
#include "ostrel_core/md/task.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {

std::optional<Task> task(std::string_view line) {
    std::string_view t = text::trim_start(line);
    if (t.size() < 4 || (t[0] != '-' && t[0] != '*' && t[0] != '+') || t[1] != ' ' || t[2] != '[') {
        return std::nullopt;
    }
    auto status = static_cast<unsigned char>(t[3]);
    // Only a one-byte status counts, so `toggle_task` can overwrite it without splitting a
    // character.
    if (status >= 0x80 || t.size() < 5 || t[4] != ']') return std::nullopt;
    std::string_view after = t.substr(5);
    if (!after.empty()) {
        if (after[0] != ' ' && after[0] != '\t') return std::nullopt;
        after.remove_prefix(1);
    }
    // For "  - [x] a" the position is 2 + 3 = 5.
    return Task{after, line.size() - t.size() + 3, status != ' '};
}

std::optional<std::string> toggle_task(std::string_view line) {
    std::optional<Task> found = task(line);
    if (!found) return std::nullopt;
    std::string out(line);
    out[found->pos] = found->done ? ' ' : 'x';
    return out;
}

}  // namespace ostrel_core::md
