/*
 * Writes a paragraph's runs as inline Markdown. Neighbouring runs with the same link target form a
 * group; each run of the group is first given its own marks, and the link is then put around the
 * finished group. White space at the edges is kept outside marks and links, because Markdown does
 * not read a mark that has a blank on its inner side.
 */
#include "ostrel_content/docx/runs.hpp"

#include <string_view>

#include "ostrel_content/docx/space.hpp"

namespace ostrel_content::docx {
namespace {

void segment(const Run& run, bool heading, std::string& out) {
    std::string open;
    if (run.fmt.strike) open += "~~";
    if (run.fmt.bold && !heading) open += "**";
    if (run.fmt.italic) open += "*";
    const std::string_view text = run.text;
    if (open.empty() || is_blank(text)) {
        out += text;
        return;
    }
    // Reversing the characters also reverses the order of the marks, since each mark repeats a
    // single character: "~~**" closes with "**~~".
    const std::string close(open.rbegin(), open.rend());
    const std::string_view lead = text.substr(0, text.size() - trim_start(text).size());
    const std::string_view body = trim(text);
    const std::string_view trail = text.substr(lead.size() + body.size());
    out += lead;
    // Marks are set line by line, and blank lines get none. A bold " a\n\nb " becomes "
    // **a**\n\n**b** ".
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = body.find('\n', start);
        const std::string_view line =
            body.substr(start, lf == std::string_view::npos ? body.npos : lf - start);
        if (is_blank(line)) {
            out += line;
        } else {
            out += open;
            out += trim(line);
            out += close;
        }
        if (lf == std::string_view::npos) break;
        out += '\n';
        start = lf + 1;
    }
    out += trail;
}

// Whether "<target>" is an autolink to a Markdown reader: a scheme of 2 to 32 letters, digits, "+", "." or
// "-" starting with a letter, a colon, then no blank, control character, "<" or ">". Anything else in angle
// brackets reads as an HTML tag, which readers drop.
bool autolinks(std::string_view target) {
    // The colon's position is the length of the scheme: "https:" has it at 5, while the drive
    // letter in "C:/x" has it at 1 and is refused.
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2 || colon > 32) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(target[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = target[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '.' && c != '-') return false;
    }
    for (const char c : target.substr(colon + 1)) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == '\x7F') return false;
    }
    return true;
}

void linked(std::string_view text, const std::string& target, std::string& out) {
    const std::string_view lead = text.substr(0, text.size() - trim_start(text).size());
    const std::string_view body = trim(text);
    const std::string_view trail = text.substr(lead.size() + body.size());
    std::string label(body);
    // A line break in the label becomes a blank, which keeps the link on one line.
    for (char& c : label) {
        if (c == '\n') c = ' ';
    }
    out += lead;
    // The label already carries its marks here, so a bold text equal to the target is written in
    // the bracket form.
    if (label == target && autolinks(target)) {
        out += '<';
        out += target;
        out += '>';
    } else {
        out += '[';
        out += label;
        out += "](";
        // A blank or a closing parenthesis would end the target early for a Markdown reader, so
        // both are percent-encoded.
        for (const char c : target) {
            if (c == ' ') {
                out += "%20";
            } else if (c == ')') {
                out += "%29";
            } else {
                out += c;
            }
        }
        out += ')';
    }
    out += trail;
}

}  // namespace

std::string inline_markdown(const std::vector<Run>& runs, bool heading) {
    std::string out;
    std::string group;
    for (std::size_t i = 0; i < runs.size();) {
        const auto& link = runs[i].fmt.link;
        group.clear();
        std::size_t j = i;
        // The run at `i` matches its own link, so `j` moves at least one step and the outer loop
        // ends.
        for (; j < runs.size() && runs[j].fmt.link == link; ++j) segment(runs[j], heading, group);
        // A link around nothing but white space would have no visible label, so just the white
        // space is written.
        if (link && !is_blank(group)) {
            linked(group, *link, out);
        } else {
            out += group;
        }
        i = j;
    }
    const std::string_view t = trim(out);
    return std::string(t);
}

}  // namespace ostrel_content::docx
