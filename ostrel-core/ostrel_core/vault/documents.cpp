// Opening canvases, bases and scripts for a tab, following links (a missing note is created), and the small
// edits of a note's text that commands and scripts make without the editor; each edit is saved at once.
#include <algorithm>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/canvas/file_reads.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/internal/templates.hpp"
#include "ostrel_core/vault/task_line.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view document_not_created = "“{}” could not be created.";
constexpr std::string_view not_shown = "a note there would not be shown in the vault";

// The note a link to a missing note creates: the target trimmed, without leading "/", with ":" and "\"
// made "-", and ".md" added unless it ends so already (in any case). Folders in it are kept.
std::string link_note_path(std::string_view target) {
    std::string_view t = text::trim(target);
    // An exact link names its path percent-encoded: the note it makes has the name it names.
    std::optional<Path> exact = paths::exact_target(t);
    std::string named = exact ? exact->bytes() : std::string();
    if (exact) t = named;
    while (!t.empty() && t.front() == '/') t.remove_prefix(1);
    std::string out(t);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == ':' || c == '\\'; }, '-');
    if (!paths::has_note_extension(out)) out += ".md";
    return out;
}

// Whether the scan would walk to a path made of plain names: none may begin with "." (an empty link
// target gives ".md").
bool is_shown(const Path& path) {
    std::vector<std::string_view> parts = path.components();
    return std::none_of(parts.begin(), parts.end(),
                        [](std::string_view c) { return !c.empty() && c.front() == '.'; });
}

}  // namespace

std::shared_ptr<canvas::Doc> Vault::open_canvas(const Path& path, bool held_by_ui) {
    held_docs.erase(path);
    if (held_by_ui) return nullptr;
    std::string text = read_open(path);
    std::optional<canvas::Doc> read = canvas::canvas_doc(text);
    // An unreadable board shows empty; the mark keeps every save from writing that empty board over the file.
    if (!read) mark_unreadable(path);
    auto board = std::make_shared<canvas::Doc>(read ? std::move(*read) : canvas::Doc{});
    doc_texts.insert_or_assign(path, std::move(text));
    return board;
}

std::shared_ptr<bases::Base> Vault::open_base(const Path& path) {
    std::string text = read_open(path);
    auto base = std::make_shared<bases::Base>(bases::Base::parse(text));
    // A base with a read error shows what could be read; the mark keeps every save from writing it back.
    if (base->error) mark_unreadable(path);
    doc_texts.insert_or_assign(path, std::move(text));
    return base;
}

std::string Vault::open_script(const Path& path) {
    std::string text = read_open(path);
    doc_texts.insert_or_assign(path, text);
    return text;
}

Effects Vault::open_link(std::string_view target, write::Docs& docs) {
    if (folder() == nullptr) return {};
    if (auto found = resolve(target)) return {effects::Effect::open_file(0, std::move(*found))};
    Path path(link_note_path(target));
    // `create` refuses what leaves the vault; a hidden name would make a note the vault never lists.
    if (paths::inside(path) && !is_shown(path)) {
        return {files::failed(document_not_created, path, i18n::tr(not_shown))};
    }
    // The link text need not resolve to the note it made ("a:b" made "a-b.md"): following it again opens
    // that note instead of failing to create it a second time.
    if (note(path) != nullptr || std::binary_search(files.begin(), files.end(), path)) {
        return {effects::Effect::open_file(0, std::move(path))};
    }
    return create(path, "", docs);
}

Effects Vault::insert_text(const Path& path, std::optional<std::size_t> line, std::string_view text,
                           write::Docs& docs) {
    const note::Note* n = note(path);
    if (n == nullptr) return {};
    std::string merged = files::insert_lines(n->text(), line, text);
    Effects out;
    out.push_back(effects::Effect::edited());
    set_text(path, std::move(merged));
    flush_into(docs, out);
    return out;
}

Effects Vault::toggle_task(const Path& path, std::size_t line, write::Docs& docs) {
    const note::Note* n = note(path);
    if (n == nullptr) return {};
    std::optional<std::string> ticked = files::toggle_task_line(n->text(), line);
    if (!ticked) return {};
    Effects out;
    set_text(path, std::move(*ticked));
    flush_into(docs, out);
    return out;
}

effects::Done<bool> Vault::edit_prop(const Path& path, std::string_view key, const props::Decide& decide,
                                     write::Docs& docs) {
    const note::Note* n = note(path);
    if (n == nullptr) return {false, {}};
    std::optional<std::string> changed = props::edit(n->text(), key, decide);
    // A note that could not be read holds no text worth writing back.
    if (!changed || is_unreadable(path)) return {false, {}};
    Effects out;
    set_text(path, std::move(*changed));
    flush_into(docs, out);
    return {true, std::move(out)};
}

}  // namespace ostrel_core::vault
