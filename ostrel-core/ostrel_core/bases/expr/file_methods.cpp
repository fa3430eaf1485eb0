/*
 * Answers method calls on files and links by looking up rows in the evaluation's index. File
 * methods read one row's tags, links, properties or folder, while link methods first resolve the
 * link's target to a row. Tags and folders share one prefix test that respects "/" boundaries.
 * Arguments arrive already evaluated and are mostly read as text.
 */
#include "ostrel_core/bases/expr/file_methods.hpp"

#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

std::string_view without_hashes(std::string_view s) {
    while (s.starts_with('#')) s.remove_prefix(1);
    return s;
}

bool is_or_under(std::string_view s, std::string_view top) {
    // The size test comes first, so the index past the prefix is read only when `s` is longer than
    // `top`.
    return s.starts_with(top) && (s.size() == top.size() || s[top.size()] == '/');
}

// Folds only A to Z; every other byte must match exactly, which is why texts of different length
// can be refused at once.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool tag_matches(std::string_view tag, std::string_view wanted) {
    return is_or_under(text::lower(without_hashes(tag)), text::lower(without_hashes(wanted)));
}

bool in_folder(std::string_view folder, std::string_view wanted) {
    while (wanted.starts_with('/')) wanted.remove_prefix(1);
    while (wanted.ends_with('/')) wanted.remove_suffix(1);
    // Without this, an empty `wanted` (from "/" or "") would match only the empty folder or one
    // starting with "/". For "/Notes/", "notes" remains and "notes/2024" lies under it.
    if (wanted.empty()) return true;
    return is_or_under(text::lower(folder), text::lower(wanted));
}

errors::Result<Value> file_method(const Env& env, std::size_t row, MethodName name, const Args& args) {
    const Index& index = env.index;
    if (row >= index.rows.size()) {
        // A file value from another index: it has no fields, so no method finds anything.
        if (name.id == Method::HasTag || name.id == Method::HasLink || name.id == Method::HasProperty ||
            name.id == Method::InFolder)
            return Value(false);
        // asLink goes on with an empty path; all other names end in this block, so the row access
        // further down stays in range.
        if (name.id != Method::AsLink) return fault("files have no " + std::string(name.text) + "()");
    }
    if (name.id == Method::AsLink) {
        const std::string_view path = row < index.rows.size() ? std::string_view(index.rows[row].path) : "";
        if (args.empty()) return Value(Link{path});
        return Value(Link{path, arg_text(index, args, 0)});
    }
    const Row& r = index.rows[row];
    // True as soon as one argument matches one tag; with no arguments the answer is false.
    if (name.id == Method::HasTag) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string wanted = arg_text(index, args, i);
            for (const std::string_view tag : r.tags)
                if (tag_matches(tag, wanted)) return Value(true);
        }
        return Value(false);
    }
    if (name.id == Method::HasLink) {
        // When the argument names a row, links are compared by the row they resolve to, so
        // different spellings of one file match and an unresolved link never does. Otherwise the
        // link texts themselves are compared.
        if (const auto target = args.empty() ? std::nullopt : env.file_of(args[0])) {
            for (const std::string_view link : r.links)
                if (index.resolve(link) == target) return Value(true);
            return Value(false);
        }
        const std::string wanted = arg_text(index, args, 0);
        for (const std::string_view link : r.links)
            if (ascii_equal_ignoring_case(link, wanted)) return Value(true);
        return Value(false);
    }
    if (name.id == Method::HasProperty) {
        const std::string wanted = arg_text(index, args, 0);
        // Keys are compared exactly, case included, and the value is ignored, so a property
        // holding null still counts.
        for (const auto& [key, value] : r.properties)
            if (key == wanted) return Value(true);
        return Value(false);
    }
    if (name.id == Method::InFolder) return Value(in_folder(r.folder, arg_text(index, args, 0)));
    return fault("files have no " + std::string(name.text) + "()");
}

std::optional<Value> link_method(const Env& env, const Link& link, MethodName name, const Args& args) {
    const Index& index = env.index;
    if (name.id == Method::AsFile) {
        const auto row = index.resolve(link.target());
        return row ? Value(File{*row}) : Value();
    }
    if (name.id == Method::LinksTo) {
        if (args.empty()) return Value(false);
        // Once this link resolves, only the rows decide: an argument that names no row gives
        // false.
        if (const auto row = index.resolve(link.target())) return Value(env.file_of(args[0]) == row);
        const auto* other = args[0].get<Link>();
        // Two links that both fail to resolve can still match by target key; if just the other one
        // resolves, they differ. An empty key matches nothing, so two links without a usable
        // target are not equal.
        if (other == nullptr || index.resolve(other->target())) return Value(false);
        const std::string key = Index::target_key(link.target());
        return Value(!key.empty() && key == Index::target_key(other->target()));
    }
    return std::nullopt;
}

}  // namespace ostrel_core::bases::expr
