/*
 * Gathers the skills offered to the model, from vault notes and built-in texts, and answers the
 * questions asked of them. A note is chosen by its path, checked to lie within the vault and then
 * parsed by `front`; `all` merges the result with `BUILTIN`. `text`, `read` and `index` each go
 * through `all`, so they agree on which skill a name means. No state is kept between calls; the
 * built-in texts are constant arrays, copied into strings on request.
 */
#include "ostrel_agent/skills/skills.hpp"

#include <algorithm>
#include <array>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_script/vault_module.hpp"

namespace ostrel_agent::skills {

namespace {

using ostrel_core::text::trim;

// The built-in texts, as the Markdown files beside this source hold them (made into arrays by the build).
constexpr char kPythonText[] = {
#include "ostrel_agent/skills/vault-python.md.inc"
};
constexpr char kMarkdownText[] = {
#include "ostrel_agent/skills/vault-markdown.md.inc"
};
constexpr char kBasesText[] = {
#include "ostrel_agent/skills/bases.md.inc"
};
constexpr char kCanvasText[] = {
#include "ostrel_agent/skills/canvas.md.inc"
};

// N comes from the array's type, so no search for the end is made. The view stays valid for the
// whole run, as the arrays are constants of the program.
template <std::size_t N>
std::string_view embedded(const char (&bytes)[N]) {
    return {bytes, N - 1};  // the build ends each array with a NUL
}

// A function of its own because `Builtin::text` is a plain function pointer, shared in form with
// `vault_python`, which has to compute its text.
std::string markdown_text() {
    return std::string(embedded(kMarkdownText));
}
std::string bases_text() {
    return std::string(embedded(kBasesText));
}
std::string canvas_text() {
    return std::string(embedded(kCanvasText));
}

// Folds only A to Z; other bytes, those of UTF-8 letters among them, must be equal. The sizes are
// compared first because `std::equal` reads as many bytes of `b` as `a` has.
bool same_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The value of `key` in the front matter: its first line that begins "key:", trimmed of white space and
// then of quotes; none when there is no such line or its value is empty.
std::optional<std::string> front_value(std::string_view matter, std::string_view key) {
    while (!matter.empty()) {
        const std::size_t end = matter.find('\n');
        std::string_view line = matter.substr(0, end);
        // Without a further line break the rest was the last line, and the emptied `matter` ends
        // the loop.
        matter = end == std::string_view::npos ? std::string_view() : matter.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The colon must follow the key directly: for "name", neither "names: x" nor an indented "
        // name: x" counts. The second `substr` makes a line that ends right after the key compare
        // as empty instead of reading past it.
        if (!line.starts_with(key) || line.substr(key.size()).substr(0, 1) != ":") continue;
        std::string_view value = trim(line.substr(key.size() + 1));
        // Quotes of either kind are stripped from both ends, however many; `"it's"` gives it's.
        // White space inside the quotes stays, since the trimming came before.
        const auto quote = [](char c) { return c == '"' || c == '\''; };
        while (!value.empty() && quote(value.front())) value.remove_prefix(1);
        while (!value.empty() && quote(value.back())) value.remove_suffix(1);
        // A line such as `name: ""` ends the search: a later line with the same key is not tried.
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

// Every "|" written "\|", for a cell of a Markdown table.
std::string cell(std::string_view text) {
    // An unescaped bar would end the cell and shift the rest of the row, even within the
    // backquotes put around a signature.
    std::string out;
    for (const char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// Functions of the `vault` module listed under "Changing the vault". A name in neither this list
// nor `kMoving` is documented as reading, "never asked for", so a new function that changes
// something must be added to one of them, and the array's size raised with it.
constexpr std::array<std::string_view, 21> kChanging{
    "write",          "daily",           "create",          "append",       "insert",        "bookmark",
    "add_view",       "set_view",        "export_pdf",      "canvas_add",   "unique_note",   "toggle_task",
    "create_base",    "remove_view",     "set_formula",     "set_property", "create_folder", "create_canvas",
    "canvas_connect", "insert_template", "set_base_filter",
};
constexpr std::array<std::string_view, 4> kMoving{"rename", "move", "trash", "merge"};

}  // namespace

std::optional<std::string_view> skill_folder(const Path& path) {
    // Most notes are passed over on their first bytes, without splitting their paths.
    const std::string_view bytes = path.bytes();
    // "skills/" alone is 7 bytes, so nothing shorter can match. "skillset/a/SKILL.md" gets past
    // this test and fails on the whole first component below.
    if (bytes.size() < 7 || !same_ascii_case(bytes.substr(0, 6), "skills")) return std::nullopt;
    const auto parts = path.components();
    if (parts.size() != 3 || !same_ascii_case(parts[0], "skills") || !same_ascii_case(parts[2], "SKILL.md"))
        return std::nullopt;
    return parts[1];
}

std::string vault_python() {
    using ostrel_script::vault_module::Row;
    const auto rows = ostrel_script::vault_module::rows();
    // Makes one heading and table from the rows whose name `belongs` accepts, in the module's own
    // order.
    auto section = [&](std::string_view title, auto belongs) {
        std::string out = "### " + std::string(title) + "\n\n| Function | What it does |\n| --- | --- |\n";
        for (const Row& row : rows) {
            if (belongs(row.name))
                out += "| `vault." + cell(row.signature) + "` | " + cell(row.help) + " |\n";
        }
        return out;
    };
    auto in = [](const auto& names, std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // The three conditions exclude one another, as the two lists share no name, so each row lands
    // in exactly one table.
    std::string api = section("Reading (never asked for)",
                              [&](std::string_view n) { return !in(kChanging, n) && !in(kMoving, n); }) +
                      "\n" +
                      section("Changing the vault (the user is asked once)",
                              [&](std::string_view n) { return in(kChanging, n); }) +
                      "\n" +
                      section("Renaming, moving, trashing, merging (the user is asked, separately)",
                              [&](std::string_view n) { return in(kMoving, n); });
    // The last table ends in a line break; it is cut so that the text around the marker alone
    // decides the spacing.
    api.erase(api.find_last_not_of(" \t\r\n") + 1);
    std::string text(embedded(kPythonText));
    // 5 is the length of "{API}". Only the first marker is replaced; without one the text goes out
    // without the tables.
    const std::size_t marker = text.find("{API}");
    if (marker != std::string::npos) text.replace(marker, 5, api);
    return text;
}

// The order here is the order in the index. The description is all the model sees before it reads
// a skill, so it says when to read it.
const Builtin BUILTIN[4] = {
    {"vault-python",
     "The `vault` module and what Python can do in `run_python`. Read it before you call `run_python` for "
     "the "
     "first time.",
     vault_python},
    {"vault-markdown",
     "What this app shows of Markdown: wiki links, embeds, properties, tags, tasks, callouts, math, and "
     "which "
     "diagrams are drawn. Read it before you write or restructure a note.",
     markdown_text},
    {"bases",
     "Bases (`.base` files): tables, boards and lists over the notes' properties, their file format, "
     "filters, "
     "and the functions that read and change them.",
     bases_text},
    {"canvas",
     "Canvases (`.canvas` files): boards of cards and arrows, their file format, and the functions that read "
     "and change them.",
     canvas_text},
};

Front front(std::string_view text) {
    Front out;
    out.body = text;
    if (!text.starts_with("---\n")) return out;
    // The search starts at the line break of the opening line, so that an empty block is found
    // too: in "---\n---\nText" `close` is 3, and the body is "Text".
    const std::size_t close = text.find("\n---", 3);
    if (close == std::string_view::npos) return out;
    // With `close` at 3 the length `close - 4` would wrap around, hence the test.
    const std::string_view matter = close > 4 ? text.substr(4, close - 4) : std::string_view();
    // For "---\nname: a\n---\n\nText" `close` is 11 and `matter` is "name: a"; `body` starts at
    // 15, and passing the two line breaks brings it to 17, the "T".
    std::size_t body = close + 4;
    while (body < text.size() && text[body] == '-') ++body;
    while (body < text.size() && (text[body] == '\n' || text[body] == '\r')) ++body;
    out.body = text.substr(body);
    out.name = front_value(matter, "name");
    out.description = front_value(matter, "description");
    return out;
}

std::vector<Listed> of_vault(const Vault& vault) {
    std::vector<Listed> out;
    // A skill's text goes to the model: a skill note that is a link out of the vault is none.
    const ostrel_core::vault::Within within(vault);
    for (const auto& note : vault.notes) {
        const auto folder = skill_folder(note.path);
        if (!folder) continue;
        // The note counts only when the check gave an answer and that answer is false; a check
        // without an answer leaves it out.
        if (const auto seen = within.note(note); !seen || *seen) continue;
        Front f = front(note.text());
        // Without a name in the front matter the skill goes by its folder's name.
        out.push_back(Listed{f.name ? std::move(*f.name) : ostrel_core::text::lossy(*folder),
                             f.description.value_or(""), note.path});
    }
    return out;
}

std::vector<Listed> all(const Vault& vault) {
    std::vector<Listed> list = of_vault(vault);
    // Stable, so that among skills of one name the first in the vault's order stays first and is
    // the one `unique` keeps. `unique` drops only neighbours, so the sort must come before it.
    std::stable_sort(list.begin(), list.end(),
                     [](const Listed& a, const Listed& b) { return a.name < b.name; });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const Listed& a, const Listed& b) { return a.name == b.name; }),
               list.end());
    // Taken before built-in skills are appended, so that they are compared with the vault's only.
    // The names must match byte for byte: a vault skill "bases" replaces the built-in one, "Bases"
    // stands beside it.
    const std::size_t from_vault = list.size();
    for (const Builtin& b : BUILTIN) {
        const bool taken = std::any_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(from_vault),
                                       [&](const Listed& l) { return l.name == b.name; });
        if (!taken) list.push_back(Listed{std::string(b.name), std::string(b.description), std::nullopt});
    }
    return list;
}

std::optional<std::string> text(const Vault& vault, std::string_view name) {
    for (const Listed& l : all(vault)) {
        if (l.name != name) continue;
        if (!l.note) {
            for (const Builtin& b : BUILTIN) {
                if (b.name == name) return b.text();
            }
            return std::nullopt;
        }
        const auto* note = vault.note(*l.note);
        if (note == nullptr) return std::nullopt;
        return std::string(front(note->text()).body);
    }
    return std::nullopt;
}

std::optional<Read> read(const Vault& vault, std::string_view path) {
    path = trim(path);
    // None tells the caller that the path is no skill's. From here on there is always an answer,
    // if only an error.
    if (path.size() <= 5 || !path.starts_with("skill:")) return std::nullopt;
    const std::string_view name = trim(path.substr(6));
    if (auto found = text(vault, name)) return Read{std::move(*found), false};
    // The error names the skills there are, so that the model can choose a right one at its next
    // call.
    std::string names;
    for (const Listed& l : all(vault)) {
        if (!names.empty()) names += ", ";
        names += l.name;
    }
    return Read{"There is no skill \u201c" + std::string(name) + "\u201d. The skills are: " + names + ".",
                true};
}

std::string index(const Vault& vault) {
    std::string out =
        "Skills hold instructions for particular work. Read one with the `read` tool, under the path "
        "`skill:<name>`, when what you are asked to do is what it is for:\n";
    // The name is written in the form `read` takes apart again; the two must change together.
    for (const Listed& l : all(vault)) out += "- `skill:" + l.name + "`: " + l.description + "\n";
    return out;
}

}  // namespace ostrel_agent::skills
