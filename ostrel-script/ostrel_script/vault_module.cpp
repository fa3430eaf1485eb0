/*
 * Holds the table of the module's functions and derives each function's parameters by parsing its
 * signature text. The table is the only hand-written source: `rows` hands it out as it stands,
 * while `params` and `params_of` read lists parsed from it, which are built whole on the first
 * request and do not change afterwards. What the three return are views into static storage, so a
 * caller can hold on to them without copying the text.
 */
#include "ostrel_script/vault_module.hpp"

#include <array>
#include <cstdlib>
#include <vector>

namespace ostrel_script::vault_module {

namespace {

// A row's position is the index that `params` takes. The size is written out and must change with
// the table: a row too many does not compile, and a row too few leaves an empty one at the end,
// whose signature lacks the closing bracket and so aborts the first parse.
constexpr std::array<Row, 52> module_rows{{
    {"notes", "notes()", "The paths of all notes."},
    {"files", "files()", "The paths of all other files (attachments, canvases, bases, scripts)."},
    {"glob", "glob(pattern)", "The paths of the notes and files that match the pattern (`*`, `?`, `**`)."},
    {"read", "read(path)",
     "The text of a note or text file, as the app holds it. A workbook (xlsx, xls, ods), a document (docx) "
     "or a presentation (pptx) as Markdown."},
    {"search", "search(query)", "The lines that contain the query: a list of {path, line, text}."},
    {"resolve", "resolve(link)", "The path a wiki link target leads to, or None."},
    {"link", "link(path)", "A wiki link to the file, as the app would write it."},
    {"backlinks", "backlinks(path)", "The paths of the notes that link to the file."},
    {"links", "links(path)", "The links of a note: a list of {target, path}."},
    {"tags", "tags()", "Every tag of the vault with how many notes carry it."},
    {"properties", "properties(path)", "The properties of a note."},
    {"active", "active()", "The path of the file that was shown when the script was run, or None."},
    {"ask", "ask(prompt, default=\"\")", "Ask the user for a text, and wait for it."},
    {"pick", "pick(prompt, options)",
     "Let the user pick one of the options (a list of str), and wait for it."},
    {"folders", "folders()", "The paths of all folders."},
    {"exists", "exists(path)", "Whether a note, file or folder is at the path."},
    {"info", "info(path)",
     "What the app knows of a file: {path, name, folder, ext, size, created, modified, tags, links, "
     "embeds}."},
    {"headings", "headings(path)", "The headings of a note: a list of {level, text, line}."},
    {"templates", "templates()", "The paths of the templates."},
    {"bookmarks", "bookmarks()", "The paths of the bookmarked files."},
    {"base", "base(path, view=None)",
     "The rows of a view of a base: {view, columns, labels, rows, groups, total, errors}."},
    {"query", "query(text, view=None)", "As base(), for a base given as text (YAML) that is no file."},
    {"base_csv", "base_csv(path, view=None)", "The rows of a view of a base as CSV text."},
    {"base_markdown", "base_markdown(path, view=None)", "The rows of a view of a base as a Markdown table."},
    {"base_views", "base_views(path)",
     "The views of a base, each as its file writes it: {type, name, order, sort, ...}."},
    {"canvas", "canvas(path)", "A canvas: {nodes, edges}, as its file holds them."},
    {"create", "create(path, text=\"\")", "Make a new file; fails where one is there already."},
    {"write", "write(path, text)", "Replace the text of a note, or make the file."},
    {"append", "append(path, text)", "Add text at the end of a note."},
    {"insert", "insert(path, line, text)", "Insert text into a note before the line (from 0)."},
    {"set_property", "set_property(path, key, value)", "Set a property of a note; None removes it."},
    {"open", "open(path, line=None)", "Show the file in a tab, a note at the line where one is given."},
    {"create_folder", "create_folder(path)",
     "Make a folder, with the folders above it; one that is there stays."},
    {"daily", "daily()", "The path of today's daily note, made where there is none."},
    {"unique_note", "unique_note()", "Make a note named by the current time, and return its path."},
    {"insert_template", "insert_template(path, template, line=None)",
     "Insert a template into a note, before the line or at its end."},
    {"toggle_task", "toggle_task(path, line)",
     "Check or uncheck the task in the line; True where it is checked now."},
    {"bookmark", "bookmark(path, on=True)", "Bookmark a file, or take its bookmark away."},
    {"export_pdf", "export_pdf(paths, out)",
     "Write a note, or several, as one PDF file in the vault; fails where the file is there."},
    {"create_base", "create_base(path)", "Make a new base with one table; fails where a file is there."},
    {"add_view", "add_view(path, name, type=\"table\", options=None)", "Add a view to a base."},
    {"set_view", "set_view(path, view, options)", "Set options of a view of a base; None removes one."},
    {"remove_view", "remove_view(path, view)", "Remove a view of a base."},
    {"set_base_filter", "set_base_filter(path, filter)",
     "Set the filter of a base for all its views; None removes it."},
    {"set_formula", "set_formula(path, name, formula)", "Set a formula of a base; None removes it."},
    {"create_canvas", "create_canvas(path)", "Make a new empty canvas; fails where a file is there."},
    {"canvas_add",
     "canvas_add(path, text=None, file=None, url=None, label=None, x=None, y=None, width=None, height=None, "
     "color=None)",
     "Add a card to a canvas, and return its id."},
    {"canvas_connect", "canvas_connect(path, from_card, to_card, label=None, color=None)",
     "Draw an arrow between two cards of a canvas, and return its id."},
    {"rename", "rename(path, name)", "Rename a file or folder, rewriting the links to it. Asks the user."},
    {"move", "move(path, folder)", "Move a file or folder into another folder. Asks the user."},
    {"trash", "trash(path)", "Move a file or folder to the vault's trash. Asks the user."},
    {"merge", "merge(path, into)",
     "Append a note to another one, point the links at that, and trash the note. Asks the user."},
}};

// Every row's parameters, read from the signatures at first use: "name(a, b=default)".
struct ParamLists {
    // The parameters of all rows, end to end. Their views point into the signature literals, so
    // they survive the vector's growth; spans into the vector itself are handed out only once the
    // constructor is done.
    std::vector<Param> all;
    // Row i owns the entries from starts[i] up to, but not including, starts[i + 1]; the extra
    // slot closes the last row. With no parameters for `notes` and `files` and one each for `glob`
    // and `read`, the array begins 0, 0, 0, 1, 2.
    std::array<std::size_t, module_rows.size() + 1> starts{};

    ParamLists() {
        for (std::size_t i = 0; i < module_rows.size(); ++i) {
            starts[i] = all.size();
            // The name has to be checked first: a match proves the signature at least as long as
            // the name, and `substr` throws when it starts past the end.
            std::string_view list = module_rows[i].signature;
            // A signature that does not read is a fault of this file, caught by its test.
            if (!list.starts_with(module_rows[i].name) || !list.ends_with(')') ||
                list.substr(module_rows[i].name.size(), 1) != "(") {
                std::abort();
            }
            // Cuts off the name and both brackets: "read(path)" becomes "path", while "notes()"
            // becomes empty, so the loop is skipped and the row gets no parameters.
            list = list.substr(module_rows[i].name.size() + 1);
            list.remove_suffix(1);
            while (!list.empty()) {
                // Only a comma followed by a space separates parameters, and quotes are not looked
                // at, so a default in the table must not contain that pair.
                const std::size_t comma = list.find(", ");
                const std::string_view item = list.substr(0, comma);
                // For the last item `comma` is npos. The list is then emptied outright, because
                // npos + 2 would wrap round to 1 and keep the loop going.
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
                const std::size_t eq = item.find('=');
                if (eq == std::string_view::npos) {
                    all.push_back({item, std::nullopt});
                } else {
                    // The default stays as written, quotes included: `default=""` gives a fallback
                    // of two quote characters, which differs from having no fallback.
                    all.push_back({item.substr(0, eq), item.substr(eq + 1)});
                }
            }
        }
        starts[module_rows.size()] = all.size();
    }
};

// A local static is initialised once even when several threads arrive together; the others wait
// until the parse is done.
const ParamLists& param_lists() {
    static const ParamLists lists;
    return lists;
}

}  // namespace

std::span<const Row> rows() {
    return module_rows;
}

// `row` must be below the number of rows, as the entry after it is read too. Equal starts give an
// empty span.
std::span<const Param> params(std::size_t row) {
    const ParamLists& lists = param_lists();
    return std::span<const Param>(lists.all).subspan(lists.starts[row],
                                                     lists.starts[row + 1] - lists.starts[row]);
}

// The match is exact, case included. "notes" gives an optional that holds an empty span, an
// unknown name gives none, so a caller has to test the optional and not the span's size.
std::optional<std::span<const Param>> params_of(std::string_view name) {
    for (std::size_t i = 0; i < module_rows.size(); ++i) {
        if (module_rows[i].name == name) return params(i);
    }
    return std::nullopt;
}

}  // namespace ostrel_script::vault_module
