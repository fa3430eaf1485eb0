/*
 * Gives a script's highlighting to its reading page and its editor, each in its own mark type.
 * Both page() and rows() go through kept(), which stores one script text with its revision and a
 * highlighter cache. Before using it, page() compares the text and rows() the revision.
 * editor_script_marks() fixes path and revision ahead of the frame, and the function it returns
 * calls rows() while the editor draws; if the script has moved on by then, no marks come back.
 */
#include "ostrel_tui/app/script_marks.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_script/highlight/highlight.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/editor/ed.hpp"

namespace ostrel_tui::app {

namespace script_marks_cpp {

namespace highlight = ostrel_script::highlight;

// An end no line number reaches, so the range from 0 covers the whole text.
constexpr std::size_t all_lines = std::numeric_limits<std::size_t>::max();

// The page numbers the kinds in the highlighter's order.
std::vector<read::ScriptMark> for_page(const std::vector<highlight::Mark>& marks) {
    std::vector<read::ScriptMark> out;
    out.reserve(marks.size());
    for (const highlight::Mark& m : marks) {
        // The kind crosses over as its bare number, so reordering highlight::Kind changes what the
        // page receives without a compile error.
        out.push_back({m.line, m.start, m.end, static_cast<std::uint8_t>(m.kind)});
    }
    return out;
}

// The editor lists the classes in an order of its own.
views::ScriptClass editor_class(highlight::Kind kind) {
    using C = views::ScriptClass;
    switch (kind) {
        case highlight::Kind::Keyword:
            return C::Keyword;
        case highlight::Kind::String:
            return C::String;
        case highlight::Kind::Number:
            return C::Number;
        case highlight::Kind::Comment:
            return C::Comment;
        case highlight::Kind::Defined:
            return C::Definition;
        case highlight::Kind::Decorator:
            return C::Decorator;
    }
    // Reached only by a value outside the enumerators; without it the function could end with no
    // return value.
    return C::Keyword;
}

}  // namespace script_marks_cpp

struct ScriptMarks::Kept {
    std::uint64_t rev = 0;
    std::string text;
    ostrel_script::highlight::Cache cache;
};

// These are defaulted here and not in the header because destroying the unique_ptr needs Kept to
// be a complete type.
ScriptMarks::ScriptMarks() = default;
ScriptMarks::~ScriptMarks() = default;
ScriptMarks::ScriptMarks(ScriptMarks&&) noexcept = default;
ScriptMarks& ScriptMarks::operator=(ScriptMarks&&) noexcept = default;

ScriptMarks::Kept* ScriptMarks::kept(const ostrel_core::script::Open& open,
                                     const ostrel_core::paths::Path& path) {
    const std::optional<std::uint64_t> rev = open.rev(path);
    if (!rev) return nullptr;
    if (!kept_ || kept_->rev != *rev) {
        // The text is fetched before anything is written, so when it is missing the kept revision
        // and text still belong together.
        std::optional<std::string> text = open.text(path);
        if (!text) return nullptr;
        if (!kept_) kept_ = std::make_unique<Kept>();
        kept_->rev = *rev;
        kept_->text = std::move(*text);
    }
    return kept_.get();
}

std::vector<read::ScriptMark> ScriptMarks::page(const ostrel_core::script::Open& open,
                                                const ostrel_core::paths::Path& path, std::string_view text) {
    using namespace script_marks_cpp;
    if (Kept* k = kept(open, path); k != nullptr && k->text == text) {
        return for_page(k->cache.marks(k->rev, k->text, 0, all_lines));
    }
    // The given text differs from the open script's, or the script is not open: it is highlighted
    // on its own and the kept cache stays untouched.
    return for_page(highlight::marks(text, 0, all_lines));
}

std::vector<views::ScriptMark> ScriptMarks::rows(const ostrel_core::script::Open& open,
                                                 const ostrel_core::paths::Path& path, std::uint64_t rev,
                                                 std::size_t first, std::size_t end) {
    using namespace script_marks_cpp;
    Kept* k = kept(open, path);
    if (k == nullptr || k->rev != rev) return {};
    std::vector<views::ScriptMark> out;
    for (const highlight::Mark& m : k->cache.marks(k->rev, k->text, first, end)) {
        out.push_back({m.line, m.start, m.end, editor_class(m.kind)});
    }
    return out;
}

std::function<std::vector<views::ScriptMark>(std::size_t first, std::size_t end)> editor_script_marks(
    App& app, const editor::Ed& ed) {
    // Rows typed since they were last handed to the open script are not its text yet.
    if (!ed.taken || !(ed.state.borrow()->lines == *ed.taken)) return {};
    // Path and revision are copied, so the editor is not touched during the draw; the App is held
    // by reference and must outlive the function.
    return [&app, path = ed.path, rev = ed.rev](std::size_t first, std::size_t end) {
        return app.script_marks.rows(app.docs.scripts, path, rev, first, end);
    };
}

}  // namespace ostrel_tui::app
