/*
 * Keeps canvas boards and scripts in two stores and answers for both under one path. A board's
 * `unsaved` mark is set by `hold` and `recard` and cleared by `hand_over`, `reload` and
 * `show_canvas`. `revision` rises when content is put in, read again or rewritten, but not when
 * documents are dropped or moved.
 */
#include "ostrel_tui/docs/open_docs.hpp"

#include <utility>

#include "ostrel_core/paths/relations.hpp"

namespace ostrel_tui::docs {

bool OpenDocs::open(const Path& path) {
    return held.contains(path) || scripts.is_open(path);
}

std::optional<std::string> OpenDocs::text(const Path& path) {
    if (std::optional<std::string> script = scripts.text(path)) return script;
    auto it = held.find(path);
    if (it == held.end()) return std::nullopt;
    return it->second.doc.serialize();
}

bool OpenDocs::unsaved(const Path& path) {
    auto it = held.find(path);
    return it != held.end() && it->second.unsaved;
}

bool OpenDocs::busy(const Path& path) {
    return unsaved(path);
}

std::vector<Path> OpenDocs::paths() {
    std::vector<Path> out;
    out.reserve(held.size());
    for (const auto& entry : held) out.push_back(entry.first);
    for (Path& p : scripts.paths()) out.push_back(std::move(p));
    return out;
}

// Clears each mark as it lists the path, so a board is handed over once per change: a second call
// right after gives an empty list.
std::vector<Path> OpenDocs::hand_over() {
    std::vector<Path> out;
    for (auto& [path, board] : held) {
        if (!board.unsaved) continue;
        board.unsaved = false;
        out.push_back(path);
    }
    return out;
}

// The two stores are checked separately, and a path in neither leaves `revision` alone. For a held
// board it rises even when the text did not parse.
void OpenDocs::reload(const Path& path, std::string_view text) {
    if (auto it = held.find(path); it != held.end()) {
        if (std::optional<ostrel_core::canvas::Doc> board = ostrel_core::canvas::Doc::parse(text)) {
            it->second.doc = std::move(*board);
        }
        it->second.unsaved = false;
        ++revision;
    }
    if (scripts.is_open(path)) {
        scripts.reload(path, text);
        ++revision;
    }
}

// Drops every board whose path starts with `path`, so a folder takes its boards along; `release`
// drops only the exact path.
void OpenDocs::forget(const Path& path) {
    std::erase_if(held, [&](const auto& entry) { return entry.first.starts_with(path); });
    scripts.forget(path);
}

void OpenDocs::release(const Path& path) {
    held.erase(path);
    scripts.release(path);
}

void OpenDocs::clear() {
    held.clear();
    scripts.clear();
}

void OpenDocs::moved(const ostrel_core::vault::write::MoveFn& move) {
    ostrel_core::paths::rekey(held, move);
    scripts.moved(move);
}

// A board counts as changed only when `rewrite` answers true; its mark then makes the next
// `hand_over` list it.
std::vector<Path> OpenDocs::recard(const ostrel_core::vault::write::RecardFn& rewrite) {
    std::vector<Path> out;
    for (auto& [path, board] : held) {
        if (!rewrite(path, board.doc)) continue;
        board.unsaved = true;
        ++revision;
        out.push_back(path);
    }
    return out;
}

void OpenDocs::hold(const Path& path, const ostrel_core::canvas::Doc& board) {
    held.insert_or_assign(path, Held{board, true});
    ++revision;
}

// Replaces a held board as `hold` does, but leaves it unmarked, so `hand_over` will not list it.
void OpenDocs::show_canvas(const Path& path, const ostrel_core::canvas::Doc& board) {
    held.insert_or_assign(path, Held{board, false});
    ++revision;
}

void OpenDocs::show_base(const Path&, const ostrel_core::bases::Base&) {}

void OpenDocs::show_script(const Path& path, std::string_view text) {
    scripts.show(path, text);
    ++revision;
}

std::vector<Path> OpenDocs::shown_elsewhere() {
    return {};
}

}  // namespace ostrel_tui::docs
