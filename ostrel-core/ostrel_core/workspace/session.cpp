// The session text of a workspace: writing it, and reading tabs and collapsed folders back.
#include <charconv>
#include <limits>

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/workspace/on_disk.hpp"
#include "ostrel_core/workspace/workspace.hpp"

namespace ostrel_core::workspace {

namespace {

// Starts the text of a tab that is not written as a file path; `read_session` looks for the same
// byte.
constexpr std::string_view kMark = "\x01";

std::string coded_of(const Path& path) {
    return paths::coded(path, paths::rel_str(path));
}

std::string tab_text(const Tab& tab) {
    switch (tab.kind) {
        case Tab::Empty:
            return std::string(kMark) + "empty";
        case Tab::Note:
        case Tab::Canvas:
        case Tab::Base:
        case Tab::File:
        case Tab::Script:
            return coded_of(tab.path);
        // These tabs are not restored, but each still gets a line, so that line numbers keep
        // matching the saved current index.
        case Tab::Output:
        case Tab::Changes:
        case Tab::Agent:
            return std::string(kMark) + "output";
        case Tab::Graph:
            return std::string(kMark) + "graph";
        case Tab::Web:
            return std::string(kMark) + "web:" + tab.address;
    }
    return {};
}

// The lines of a text split at "\n", each without a "\r" before it.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        // Only a "\r" that stands before a "\n" is dropped; one at the very end of the text stays.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// An optional "+" and decimal digits as an unsigned 64-bit number; anything else is 0.
std::uint64_t saved_index(std::string_view line) {
    // `from_chars` takes no plus sign, so it is removed first. A minus sign, trailing characters
    // or a number too large for 64 bits all give 0.
    if (!line.empty() && line.front() == '+') line.remove_prefix(1);
    if (line.empty()) return 0;
    std::uint64_t value = 0;
    auto [end, err] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (err != std::errc() || end != line.data() + line.size()) return 0;
    return value;
}

// A coded vault path that decodes to plain names only.
std::optional<Path> plain_path(std::string_view text) {
    std::optional<Path> p = paths::text_path(text);
    // An empty path is refused because joined to the vault folder it would name the folder itself.
    if (!p || p->empty() || !paths::inside(*p)) return std::nullopt;
    return p;
}

}  // namespace

std::string Workspace::session() const {
    std::string out = std::to_string(current);
    for (const TabS& t : tabs) {
        out += '\n';
        out += mode_word(t.mode);
        out += '\t';
        out += tab_text(t.tab);
    }
    for (const Path& folder : collapsed) {
        out += "\nclosed\t";
        out += coded_of(folder);
    }
    return out;
}

std::optional<Restored> Workspace::read_session(std::string_view text, const Path& folder) {
    std::vector<std::string_view> lines = lines_of(text);
    // `lines_of` gives at least one line even for an empty text, so `front` always has an element.
    const std::uint64_t saved = saved_index(lines.front());
    Restored out;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Counts every line after the first, also those skipped below, because the saved index
        // refers to the tabs as they were written.
        const std::uint64_t number = i - 1;
        std::string_view line = lines[i];
        const std::size_t tab_at = line.find('\t');
        if (tab_at == std::string_view::npos) continue;
        const std::string_view word = line.substr(0, tab_at);
        const std::string_view rest = line.substr(tab_at + 1);
        // Any word other than the ones tested here, "live" included, leaves the tab in live mode.
        Mode mode = Mode::Live;
        if (word == "reading") {
            mode = Mode::Reading;
        } else if (word == "source") {
            mode = Mode::Source;
        } else if (word == "closed") {
            continue;
        }
        Tab tab;
        if (rest == "\x01graph") {
            tab.kind = Tab::Graph;
        } else if (rest.starts_with("\x01web:")) {
            tab.kind = Tab::Web;
            // The mark and "web:" take 5 bytes; the rest is the address as written.
            tab.address = std::string(rest.substr(5));
        } else if (rest ==
                   "\x01"
                   "empty") {
            // The literal is split in two because "e" is a hex digit and would be read as part of
            // the escape.
            tab.kind = Tab::Empty;
        } else if (rest == "\x01output") {
            continue;
        } else {
            std::optional<Path> p = plain_path(rest);
            if (!p || !is_file_at(folder / *p)) continue;
            tab = Tab::of_file(*p);
        }
        out.first.emplace_back(std::move(tab), mode);
        if (number <= saved) out.second = out.first.size() - 1;
    }
    if (out.first.empty()) return std::nullopt;
    return out;
}

std::set<Path> Workspace::read_collapsed(std::string_view text, const Path& folder) {
    std::set<Path> out;
    for (std::string_view line : lines_of(text)) {
        // The prefix is 7 bytes long with its tab character, which is what the `substr` below cuts
        // off.
        if (!line.starts_with("closed\t")) continue;
        std::optional<Path> p = plain_path(line.substr(7));
        if (p && is_folder_at(folder / *p)) out.insert(std::move(*p));
    }
    return out;
}

}  // namespace ostrel_core::workspace
