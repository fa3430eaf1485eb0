// The inline Markdown of one paragraph: its runs of formatted text with strike-through, bold and italic
// marks per line and hyperlinks around groups of runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostrel_content::docx {

// The formatting of a run: the target of the enclosing hyperlink, bold, italic, strike-through.
struct Fmt {
    std::optional<std::string> link;
    bool bold = false;
    bool italic = false;
    bool strike = false;

    bool operator==(const Fmt&) const = default;
};

struct Run {
    std::string text;
    Fmt fmt;

    bool operator==(const Run&) const = default;
};

// The paragraph's inline Markdown, trimmed. Marks open as "~~", "**", "*" and close in reverse order around
// each line that is not blank (a run's outer white space stays outside); a heading gets no bold marks.
// Consecutive runs with one link become "[label](target)", or "<target>" when the label is the target and
// that makes an autolink (a target with a scheme).
// No other Markdown character is escaped.
std::string inline_markdown(const std::vector<Run>& runs, bool heading);

}  // namespace ostrel_content::docx
