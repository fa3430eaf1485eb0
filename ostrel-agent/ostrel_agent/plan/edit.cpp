#include "ostrel_agent/plan/edit.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ostrel_agent/skills/skills.hpp"
#include "ostrel_agent/tools/answer.hpp"
#include "ostrel_agent/tools/args.hpp"
#include "ostrel_agent/tools/source.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/write/write.hpp"

namespace ostrel_agent::tools {

namespace {

namespace paths = ostrel_core::paths;
using Planned = std::expected<Edit, std::string>;

std::string lf(std::string text) {
    std::size_t to = 0;
    for (std::size_t from = 0; from < text.size(); ++from) {
        if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') continue;
        text[to++] = text[from];
    }
    text.resize(to);
    return text;
}

// The places of `old` in `text`, each after the end of the one before.
std::uint64_t places(std::string_view text, std::string_view old) {
    std::uint64_t n = 0;
    for (std::size_t at = text.find(old); at != std::string_view::npos;
         at = text.find(old, at + old.size())) {
        ++n;
    }
    return n;
}

std::string replaced(std::string_view text, std::string_view old, std::string_view by, std::uint64_t count) {
    std::string out;
    out.reserve(text.size() + count * by.size() - std::min<std::size_t>(text.size(), count * old.size()));
    std::size_t from = 0;
    for (std::size_t at = text.find(old); at != std::string_view::npos; at = text.find(old, from)) {
        out.append(text.substr(from, at - from));
        out.append(by);
        from = at + old.size();
    }
    out.append(text.substr(from));
    return out;
}

// `replaced` for a file whose line ends are not all "\n": the places are those found in `plain`, the file's
// text with "\n" line ends, and every byte outside them is copied from the file's own text `raw` as it is,
// so that only the planned lines change; what is put in takes the file's kind of line end.
std::string replaced_in(std::string_view raw, std::string_view plain, std::string_view old,
                        std::string_view by, std::uint64_t count) {
    const bool crlf = ostrel_core::vault::write::eol_of(raw) == ostrel_core::md::Eol::Crlf;
    const std::string put = ostrel_core::md::unified(std::string(by), crlf);
    std::string out;
    out.reserve(raw.size() + count * put.size());
    // `r` walks `raw` in step with a place in `plain`: a "\r" that `plain` dropped goes with its "\n".
    std::size_t r = 0;
    const auto step = [&](std::size_t n) {
        for (; n > 0; --n) r += raw[r] == '\r' && r + 1 < raw.size() && raw[r + 1] == '\n' ? 2 : 1;
    };
    std::size_t from = 0;
    for (std::size_t at = plain.find(old); at != std::string_view::npos; at = plain.find(old, from)) {
        const std::size_t kept = r;
        step(at - from);
        out.append(raw.substr(kept, r - kept));
        step(old.size());
        out.append(put);
        from = at + old.size();
    }
    out.append(raw.substr(r));
    return out;
}

// The refusal of a path whose real place lies outside the vault's real root, or under a folder that starts
// with a dot below it, so that an approved edit never writes through a link to elsewhere or into .git: for a
// file, where its links lead (a link that leads nowhere counts as leading out); for a new file, the nearest
// folder above it that is there. None while it lies inside, or when the vault has no folder to compare with.
std::optional<std::string> leads_out(const ostrel_core::vault::Vault& vault, const Path& rel,
                                     std::string_view given) {
    const Path* folder = vault.folder();
    if (folder == nullptr) return std::nullopt;
    const std::optional<Path> root = paths::canonical(*folder);
    if (!root) return std::nullopt;
    const Path target = *folder / rel;
    std::optional<Path> real = paths::canonical(target);
    struct stat st {};
    const bool dangling =
        !real && ostrel_core::fs::calls().lstat(target.bytes().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!real && !dangling) {
        for (Path above = rel.parent();; above = above.parent()) {
            real = paths::canonical(above.empty() ? *folder : *folder / above);
            if (real || above.empty()) break;
        }
        if (!real) return std::nullopt;
    }
    if (!real) return lies_outside(given, "change");
    return real_refusal(*root, *real, given, "change");
}

// Every line of `text` after `mark`, each ending in "\n"; an empty text gives none.
void lines_into(std::string& out, std::string_view mark, std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        out += mark;
        out += text.substr(0, end);
        out += '\n';
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

}  // namespace

bool always_asks(const Path& path) {
    return path == Path("AGENTS.md") || skills::skill_folder(path).has_value();
}

std::string Edit::what() const {
    namespace i18n = ostrel_core::i18n;
    return i18n::fill(i18n::tr(before ? "Edit “{}”" : "Create “{}”"), {i18n::visible(paths::rel_str(path))});
}

std::string Edit::change() const {
    std::string out;
    lines_into(out, "- ", old);
    lines_into(out, "+ ", new_text);
    if (count > 1) out += "(" + std::to_string(count) + " places)\n";
    return out;
}

std::string Edit::done() const {
    const std::string name = paths::rel_str(path);
    if (!before) return "Created " + in_quotes(name) + ".\n";
    if (count == 1) return "Edited " + in_quotes(name) + ".\n";
    return "Edited " + in_quotes(name) + " in " + std::to_string(count) + " places.\n";
}

Planned plan_edit(const ostrel_core::vault::Vault& vault, ostrel_core::vault::write::Docs& docs,
                  const nlohmann::json& args) {
    auto given = text_arg(args, "path");
    if (!given) return std::unexpected(given.error());
    auto rel = rel_arg(*given);
    if (!rel) return std::unexpected(rel.error());
    if (ostrel_core::content::is_converted(*rel)) {
        return std::unexpected(in_quotes(*given) +
                               (" is no text file: `read` gives it as Markdown, and it cannot be edited or "
                                "made here. Write what you change to a note or a csv file instead."));
    }
    auto old = opt_text(args, "old");
    if (!old) return std::unexpected(old.error());
    auto by = text_arg(args, "new");
    if (!by) return std::unexpected(by.error());
    bool all = false;
    if (const auto* flag = member(args, "all")) {
        if (!flag->is_boolean()) return std::unexpected("The argument “all” must be true or false.");
        all = flag->get<bool>();
    }
    Edit edit;
    edit.path = *rel;
    edit.old = lf(old->value_or(""));
    edit.new_text = lf(std::move(*by));
    edit.always_asks = always_asks(edit.path);

    const bool is_file =
        vault.note(*rel) != nullptr || std::ranges::find(vault.files, *rel) != vault.files.end();
    if (is_file) {
        if (edit.old.empty()) {
            return std::unexpected(in_quotes(*given) +
                                   " is there already, and `old` is empty: give the text to replace.");
        }
        if (edit.old == edit.new_text) {
            return std::unexpected("`old` and `new` are the same: nothing would change.");
        }
        if (auto out = leads_out(vault, *rel, *given)) return std::unexpected(std::move(*out));
        auto text = file_text(vault, docs, *rel);
        if (!text) return std::unexpected(text.error());
        // Most texts have "\n" line ends already: they are not copied for the counting.
        std::string converted;
        std::string_view plain = *text;
        if (plain.find('\r') != std::string_view::npos) {
            converted = lf(*text);
            plain = converted;
        }
        edit.count = places(plain, edit.old);
        if (edit.count == 0) {
            return std::unexpected("`old` is not in " + in_quotes(*given) +
                                   (" as given. It must match exactly, blanks and line breaks included, "
                                    "and without the line numbers `read` shows. Read the file again."));
        }
        if (edit.count > 1 && !all) {
            return std::unexpected("`old` is in " + in_quotes(*given) + " " + std::to_string(edit.count) +
                                   " times. Give more of the text around the place you mean, or set "
                                   "`all` to replace every one.");
        }
        edit.text = converted.empty() ? replaced(plain, edit.old, edit.new_text, edit.count)
                                      : replaced_in(*text, plain, edit.old, edit.new_text, edit.count);
        // An open document's text has "\n" line ends: the edit writes it in those of the file it was read
        // from, as the vault's own save of that document does.
        if (vault.note(*rel) == nullptr && docs.open(*rel)) {
            const auto recorded = vault.doc_texts.find(*rel);
            if (recorded != vault.doc_texts.end() &&
                ostrel_core::vault::write::eol_of(recorded->second) == ostrel_core::md::Eol::Crlf)
                edit.text = ostrel_core::md::unified(std::move(edit.text), true);
        }
        edit.before = std::move(*text);
        return edit;
    }
    if (std::ranges::find(vault.folders, *rel) != vault.folders.end()) {
        return std::unexpected(in_quotes(*given) + " is a folder.");
    }
    if (!edit.old.empty()) {
        return std::unexpected("There is no " + in_quotes(*given) +
                               " in the vault. Use glob to find it; to make it, give an empty `old`.");
    }
    if (auto out = leads_out(vault, *rel, *given)) return std::unexpected(std::move(*out));
    edit.text = edit.new_text;
    return edit;
}

}  // namespace ostrel_agent::tools
