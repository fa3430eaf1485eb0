/*
 * Finds out what the vault has at a path and turns a mismatch into the error the script gets. The
 * lookups answer yes or no, and the checks built on them return an empty success or the first
 * error that applies. Nothing is changed or remembered here, so an answer holds only as long as
 * the vault's lists stay as they are.
 */
#include "ostrel_script/api/checks.hpp"

#include <algorithm>

#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_script::api {

namespace {

// A linear search, which needs no order in the list; it serves the unreadable and held lists,
// while files and folders are searched by halving.
bool listed_in(const std::vector<Path>& list, const Path& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

}  // namespace

std::string quoted(const Path& path) {
    return "'" + ostrel_core::paths::rel_str(path) + "'";
}

bool has_ext(const Path& path, std::string_view ext) {
    const std::string_view own = path.extension();
    // The sizes are compared first because std::equal reads as many characters from ext as own
    // has. Bytes outside A to Z must match exactly.
    return own.size() == ext.size() && std::equal(own.begin(), own.end(), ext.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

// The scan keeps the vault's files and folders sorted.
bool other_file(const Vault& vault, const Path& path) {
    return std::binary_search(vault.files.begin(), vault.files.end(), path);
}

bool folder_of(const Vault& vault, const Path& path) {
    return std::binary_search(vault.folders.begin(), vault.folders.end(), path);
}

Error missing(const Path& path) {
    return {"FileNotFoundError", "no such file in the vault: " + quoted(path)};
}

Checked note_arg(const Vault& vault, const Path& path) {
    if (vault.note(path) != nullptr) {
        // A note can be found here and still be unreadable, so finding it is not enough to pass.
        if (listed_in(vault.unreadable, path)) {
            return std::unexpected(
                Error{"OSError", quoted(path) + " could not be read, and stays untouched"});
        }
        return std::monostate{};
    }
    if (other_file(vault, path)) return std::unexpected(Error{"ValueError", quoted(path) + " is no note"});
    return std::unexpected(missing(path));
}

Checked listed(const Vault& vault, const Path& path) {
    if (vault.note(path) != nullptr || other_file(vault, path) || folder_of(vault, path))
        return std::monostate{};
    return std::unexpected(missing(path));
}

Checked of_kind(const Vault& vault, const Path& path, std::string_view ext) {
    if (other_file(vault, path)) {
        // Another file with the wrong extension falls through to the ValueError at the end, as a
        // note does. A path that is neither, a folder included, is reported as missing.
        if (has_ext(path, ext)) return std::monostate{};
    } else if (vault.note(path) == nullptr) {
        return std::unexpected(missing(path));
    }
    return std::unexpected(Error{"ValueError", quoted(path) + " is no ." + std::string(ext) + " file"});
}

Checked text_file(const Path& path) {
    // Judged by the path alone, so passing says nothing of whether a file is there.
    if (!ostrel_core::content::is_converted(path)) return std::monostate{};
    return std::unexpected(Error{"ValueError", quoted(path) +
                                                   " is no text file: read() gives it as Markdown, and it "
                                                   "cannot be written"});
}

Checked editable(const Vault& vault, const Path& path) {
    if (auto ok = note_arg(vault, path); !ok) return ok;
    if (listed_in(vault.held, path)) {
        return std::unexpected(Error{"OSError", quoted(path) +
                                                    " was changed by another program and in the app at "
                                                    "once: it waits for the user's answer, and stays "
                                                    "untouched"});
    }
    return std::monostate{};
}

}  // namespace ostrel_script::api
