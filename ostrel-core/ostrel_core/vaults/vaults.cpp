// Known vaults: the path a folder is entered under, vaults sharing a folder name, the sorted list, new vault
// folders, kept paths and the vault link.
#include "ostrel_core/vaults/vaults.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ostrel_core/fs/c_path.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/names.hpp"
#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/area.hpp"

namespace ostrel_core::vaults {

namespace {

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool has_dotdot(const Path& p) {
    auto parts = p.components();
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

}  // namespace

std::optional<Path> real(const Path& path) {
    // c_str() ends at the first NUL, so a path with one inside would be resolved as its shorter
    // beginning; it gives none instead.
    if (path.bytes().empty() || path.bytes().find('\0') != std::string::npos) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.bytes().c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return Path(std::string(resolved.get()));
}

// Tries the spellings in a fixed order: the canonical path if already known, then the first known
// path leading to the folder whose record agrees, then the given one, and last the canonical path
// again.
Path spelled(const std::vector<Path>& known, const Path& given, const Path& real_path) {
    if (std::find(known.begin(), known.end(), real_path) != known.end()) return real_path;
    for (const Path& k : known) {
        auto canonical = real(k);
        if (!canonical || *canonical != real_path) continue;
        auto binding = bound(k);
        // A missing record leaves the spelling free to use. The empty path, which bound returns
        // for a foreign record, never equals a canonical path, so it rules the spelling out like a
        // record for another folder.
        if (!binding || *binding == real_path) return k;
    }
    if (has_dotdot(given)) return real_path;
    auto binding = bound(given);
    if (!binding || *binding == real_path) return given;
    return real_path;
}

std::vector<Path> named(const std::vector<Path>& known, const std::optional<Path>& extra,
                        std::string_view name) {
    std::vector<Path> out;
    auto consider = [&](const Path& p) {
        std::string_view last = p.file_name();
        if (last.empty() || !equal_ascii_nocase(text::lossy(last), name)) return;
        // When extra is also among the known paths it counts once; uri_for relies on this to take
        // two results as two vaults.
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    };
    for (const Path& k : known) consider(k);
    if (extra) consider(*extra);
    return out;
}

void remember(std::vector<Path>& known, const Path& path) {
    if (std::find(known.begin(), known.end(), path) != known.end()) return;
    known.push_back(path);
    std::vector<std::pair<std::string, Path>> keyed;
    keyed.reserve(known.size());
    // Keys are worked out once per path, not in each comparison. The paths are moved out here, so
    // known holds emptied entries until the last loop refills it in order.
    for (Path& p : known) keyed.emplace_back(text::lower(paths::vault_name(p)), std::move(p));
    // Stable, so vaults with equal lower-cased names keep their earlier order and a new one
    // follows them.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) known[i] = std::move(keyed[i].second);
}

std::optional<Path> make(const Path& parent, std::string_view name) {
    std::string cleaned(text::trim(name));
    // With its slashes replaced the name stays one component below parent: " a/b:c " becomes
    // "a-b-c" and "../x" becomes "..-x".
    for (char& c : cleaned) {
        if (c == '/' || c == ':' || c == '\\') c = '-';
    }
    // "." and ".." would name the parent or the folder above it, not a new vault folder.
    if (cleaned.empty() || cleaned == "." || cleaned == "..") return std::nullopt;
    // The place must be a folder already: a typing slip must not make a chain of folders nobody asked for.
    struct stat st {};
    const auto place = fs::c_path(parent);
    if (!place || fs::calls().stat(*place, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    Path folder = parent / Path(std::move(cleaned));
    if (!make_folders(folder)) return std::nullopt;
    return folder;
}

std::optional<std::pair<Path, Path>> kept_file(const Path& root, const Path& path) {
    if (!path.starts_with(root)) return std::nullopt;
    auto all = path.components();
    std::size_t skip = root.components().size();
    std::string rest;
    Path key = root;
    // The length is given because a plain literal would end at the NUL and compare as empty. With
    // root "/k/ab" and a path of root, NUL component, "n", "a.md", the key is the root plus the
    // NUL component and the rest is "n/a.md".
    if (skip < all.size() && all[skip] == std::string_view("\0", 1)) {
        key = root / Path(std::string(1, '\0'));
        ++skip;
    }
    for (std::size_t i = skip; i < all.size(); ++i) {
        if (!rest.empty()) rest.push_back('/');
        rest.append(all[i]);
    }
    return std::pair{std::move(key), Path(std::move(rest))};
}

std::string uri_for(const std::optional<Path>& vault, const std::vector<Path>& known, const Path& file) {
    std::string vault_value;
    if (vault) {
        std::string_view last = vault->file_name();
        // The folder name alone finds the vault while no other known vault has that name.
        if (named(known, vault, text::lossy(last)).size() >= 2) {
            // The vault itself is among the matches, so a second one is another vault of that name
            // and the full path must tell them apart.
            vault_value = paths::path_text(*vault);
        } else if (text::is_valid_utf8(last)) {
            vault_value = std::string(last);
        } else {
            vault_value = paths::path_text(*vault);
        }
    }
    // The link form drops exactly ".md": "a.MD", a note all the same (paths::is_note), keeps its extension.
    std::string file_value =
        file.extension() == "md" ? paths::rel_str(file.with_extension("")) : paths::rel_str(file);
    // Starts from the path with its extension: for "n/a.md" the file value comes from "n/a", this
    // one from "n/a.md".
    std::string exact_value = paths::coded(file, paths::rel_str(file));
    return "quondel://open?vault=" + paths::pct_encode(vault_value) +
           "&file=" + paths::pct_encode(file_value) + "&exact=" + paths::pct_encode(exact_value);
}

}  // namespace ostrel_core::vaults
