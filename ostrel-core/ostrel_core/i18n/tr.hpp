// The UI texts in English and German. Every text shown to the user is written in English where it is
// used and passed through `tr`; texts with values carry "{}" placeholders that `fill` fills after
// translating. `visible` makes untrusted text (file names, commit messages) safe to show in a terminal.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace ostrel_core::i18n {

// One row of the text table: the English text and its German text.
struct Row {
    std::string_view en;
    std::string_view de;
};

// The German text of `text` when German is chosen and the table has a row for it, else `text` itself.
// The result views either the caller's text (so it lives as long as that) or a constant of the table.
// Allocates nothing; safe on any thread.
std::string_view tr(std::string_view text);

// The text with its "{}" placeholders filled in order; a placeholder without a value stays "{}", values
// beyond the placeholders are ignored.
std::string fill(std::string_view text, std::initializer_list<std::string_view> values);
std::string fill(std::string_view text, std::span<const std::string_view> values);
std::string fill(std::string_view text, std::span<const std::string> values);

// A count before a noun: `one` (as "{} line") when `n` is 1, else `many` ("{} lines"), translated and
// filled with `shown`, the count as it is written (by default its digits).
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);
std::string counted(std::uint64_t n, std::string_view shown, std::string_view one, std::string_view many);

// The language flag: 0 English, anything else German. Relaxed atomic; set by the application core.
std::uint8_t lang();
void set_lang(std::uint8_t flag);

// The text with control characters (C0, DEL, C1), the line and paragraph separators (U+2028, U+2029) and
// direction controls shown as "\u{hex}".
std::string visible(std::string_view text);

// `visible` for a text of several lines: line feeds and tabs are kept, everything else is escaped.
std::string visible_text(std::string_view text);

// The whole table, sorted by the bytes of the English texts.
std::span<const Row> table();

}  // namespace ostrel_core::i18n
