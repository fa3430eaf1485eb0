#include "ostrel_agent/message/message.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <expected>

#include "ostrel_agent/skills/skills.hpp"
#include "ostrel_agent/tools/bounded.hpp"
#include "ostrel_agent/tools/source.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_agent::message {

namespace {

namespace i18n = ostrel_core::i18n;
namespace text = ostrel_core::text;
using ostrel_core::paths::rel_str;
using ostrel_core::vault::Away;

constexpr std::string_view kCutNotice = "\n[Cut here: read the rest with the `read` tool.]";
constexpr std::size_t kLineChars = 160;

// The word after "/" up to the first white space, and the trimmed rest.
std::pair<std::string_view, std::string_view> word_and_argument(std::string_view command) {
    for (std::size_t at = 0; at < command.size();) {
        const text::Decoded d = text::decode_at(command, at);
        if (text::is_white_space(d.cp))
            return {command.substr(0, at), text::trim(command.substr(at + d.len))};
        at += d.len;
    }
    return {command, {}};
}

// Appends the body as a fenced block: six tildes when it holds a run of four backticks, else four backticks.
void append_fenced(std::string& out, std::string_view body) {
    const std::string_view fence = body.find("````") != std::string_view::npos ? "~~~~~~" : "````";
    out += fence;
    out += '\n';
    out += text::trim_end(body);
    out += '\n';
    out += fence;
    out += '\n';
}

// The line of that index ("\n" ends a line, a "\r" before it goes; a final "\n" starts none).
std::optional<std::string_view> line_of(std::string_view whole, std::uint64_t index) {
    std::size_t start = 0;
    for (std::uint64_t i = 0; i < index; ++i) {
        const auto end = whole.find('\n', start);
        if (end == std::string_view::npos) return std::nullopt;
        start = end + 1;
    }
    if (start >= whole.size() && (index > 0 || whole.empty())) return std::nullopt;
    std::string_view line = whole.substr(start, whole.find('\n', start) - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// The first 160 characters of the line, backticks made apostrophes.
std::string cursor_text(std::string_view line) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < kLineChars && at < line.size(); ++n) at += text::decode_at(line, at).len;
    std::string out(line.substr(0, at));
    std::ranges::replace(out, '`', '\'');
    return out;
}

// The text cut at the last character start at or before `limit` bytes, with the notice; whole within.
std::string cut(std::string_view text, std::size_t limit) {
    if (limit == 0 || text.size() <= limit) return std::string(text);
    std::string out(text.substr(0, text::char_start_before(text, limit + 1)));
    out += kCutNotice;
    return out;
}

// An open file read as text: bytes past `keep` are only checked to be UTF-8, not kept, so a huge file
// mentioned by mistake costs no more memory than the cut lets through. None when it cannot be read or is not
// UTF-8.
std::optional<std::string> read_kept(const ostrel_core::fs::File& file, std::size_t keep) {
    std::string kept;
    std::string pending;  // a character begun at a piece's end
    std::string piece(16 * 1024, '\0');
    for (;;) {
        const ssize_t got = ::read(file.fd(), piece.data(), piece.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        const std::string_view fresh(piece.data(), static_cast<std::size_t>(got));
        if (keep == 0 || kept.size() < keep)
            kept.append(keep == 0 ? fresh : fresh.substr(0, keep - kept.size()));
        pending.append(fresh);
        const std::size_t valid = utf8kit::valid_prefix(pending);
        // What is not valid may only be a character the next piece completes.
        if (pending.size() - valid >= 4) return std::nullopt;
        pending.erase(0, valid);
    }
    if (!pending.empty()) return std::nullopt;
    return kept;
}

// The mentioned file's text for the message, or why it is not given (Unreadable: it is no text file). A
// file, a note too, is read only when its real place lies inside the vault's real folder, under no folder
// that starts with a dot; the file checked is the file read.
std::expected<std::string, Away> attached(const Vault& vault, const Path& rel, std::size_t limit) {
    const ostrel_core::vault::Within within(vault);
    if (const auto* note = vault.note(rel)) {
        auto text = within.note(*note);
        if (!text) return std::unexpected(text.error());
        return cut(*text ? **text : note->text(), limit);
    }
    auto found = within.find(rel);
    if (!found) return std::unexpected(found.error());
    if (ostrel_core::content::is_converted(rel)) {
        auto file = ostrel_core::fs::open_placed(found->placed);
        auto markdown = file ? ostrel_core::content::read_markdown(rel, *file) : std::nullopt;
        if (!markdown) return std::unexpected(Away::Unreadable);
        return cut(*markdown, limit);
    }
    auto file = ostrel_core::fs::open_placed(found->placed);
    if (!file) return std::unexpected(Away::Unreadable);
    // One byte more than the limit shows that the text is longer and where the cut's character starts.
    auto text = read_kept(*file, limit == 0 ? 0 : limit + 1);
    if (!text) return std::unexpected(Away::Unreadable);
    return cut(*text, limit);
}

// Whether what the user has open may be shown to the model (its cursor line, their selection): not when it
// is a link out of the vault.
bool shown(const Vault& vault, const Path& open) {
    const ostrel_core::vault::Within within(vault);
    if (const auto* note = vault.note(open)) return within.note(*note).has_value();
    if (vault.folder() == nullptr) return true;
    const auto found = within.find(open);
    return found || found.error() == Away::Unreadable;
}

}  // namespace

const Command COMMANDS[8] = {
    {"new", "Start a new session"},
    {"clear", "Start a new session"},
    {"save", "Save the session as a note"},
    {"compact", "Summarise the older turns, to make room"},
    {"retry", "Ask again for the last answer"},
    {"model", "Ask another model in this session: /model name"},
    {"skills", "List the skills"},
    {"help", "List these commands"},
};

std::string help_list() {
    std::string out;
    for (const Command& c : COMMANDS) {
        if (!out.empty()) out += '\n';
        out += i18n::fill("- `/{}`: {}", {c.name, i18n::tr(c.help)});
    }
    return out;
}

std::string skill_list(const Vault& vault) {
    std::string out;
    for (const skills::Listed& s : skills::all(vault)) {
        if (!out.empty()) out += '\n';
        out += i18n::fill("- `/{}`: {}", {std::string_view(s.name), std::string_view(s.description)});
        if (s.note) {
            out += " (";
            out += i18n::tr("of this vault");
            out += ')';
        }
    }
    return out;
}

Slash slash(const Vault& vault, std::string_view input) {
    const std::string_view trimmed = text::trim(input);
    if (!trimmed.starts_with('/')) return Plain{};
    const auto [word, argument] = word_and_argument(trimmed.substr(1));
    if (word == "new" || word == "clear") return New{};
    if (word == "save") return Save{};
    if (word == "compact") return Compact{};
    if (word == "retry") return Retry{};
    if (word == "model") return Model{std::string(argument)};
    if (word == "help") return Reply{help_list()};
    if (word == "skills") return Reply{skill_list(vault)};
    if (auto skill = skills::text(vault, word)) {
        if (argument.empty()) return Send{std::move(*skill)};
        std::string out(text::trim_end(*skill));
        out += "\n\n";
        out += argument;
        return Send{std::move(out)};
    }
    return Reply{i18n::fill(
        i18n::tr("There is no command “/{}”. Type /help for the commands, /skills for the skills."),
        {word, word, word})};
}

std::vector<Path> mentions(const Vault& vault, std::string_view text) {
    std::vector<Path> out;
    // A note inside a folder a link leads out to is not named to the model, as in the lists.
    ostrel_core::vault::Listed listed(vault);
    for (std::size_t at = 0;;) {
        const auto open = text.find("@[[", at);
        if (open == std::string_view::npos) break;
        const auto close = text.find("]]", open + 3);
        if (close == std::string_view::npos) break;
        std::string_view target = text.substr(open + 3, close - open - 3);
        target = target.substr(0, target.find_first_of("|#"));
        if (auto path = vault.resolve(text::trim(target));
            path && listed(*path) && std::ranges::find(out, *path) == out.end())
            out.push_back(std::move(*path));
        at = close + 2;
    }
    return out;
}

std::string compose(const Vault& vault, std::string_view typed, const std::optional<Path>& open,
                    std::optional<std::uint64_t> line, std::string_view selection) {
    std::string out(text::trim(typed));
    if (open) {
        out += i18n::fill("\n\n[The user has the note `{}` open.]\n", {rel_str(*open)});
        const bool seen = shown(vault, *open);
        const auto* note = seen ? vault.note(*open) : nullptr;
        if (line && note != nullptr) {
            if (auto at = line_of(note->text(), *line))
                out += i18n::fill("[Their cursor is in line {} of it: `{}`]\n",
                                  {std::to_string(*line + 1), cursor_text(*at)});
        }
        if (seen && !text::trim(selection).empty()) {
            out += "[They selected this in it:]\n";
            append_fenced(out, tools::bounded(std::string(selection)));
        }
    }
    const std::size_t limit = std::size_t{ostrel_core::content::limits().agent_kb} * 1024;
    const std::vector<Path> mentioned = mentions(vault, typed);
    // Room for every attachment at its cut, so that the message is not copied as it grows: pages of it
    // never written cost no memory.
    if (limit != 0)
        out.reserve(std::min<std::size_t>(out.size() + 4096 + mentioned.size() * (limit + 512), 64 << 20));
    for (const Path& rel : mentioned) {
        if (auto body = attached(vault, rel, limit)) {
            out += i18n::fill("\n[The user attached `{}`:]\n", {rel_str(rel)});
            append_fenced(out, *body);
        } else if (body.error() != Away::Unreadable) {
            out += i18n::fill("\n[The user mentioned `{}`. {}]\n",
                              {rel_str(rel), tools::refusal(body.error(), rel)});
        } else {
            out += i18n::fill("\n[The user mentioned `{}`, which is no text file.]\n", {rel_str(rel)});
        }
    }
    return out;
}

}  // namespace ostrel_agent::message
