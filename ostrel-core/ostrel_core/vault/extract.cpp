// Moving a selection of a note into a new note beside it, with a wiki link to the new note left in its place.
#include <algorithm>
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/files.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view not_written = "“{}” could not be written, so nothing was changed.";
constexpr std::string_view not_changed = "“{}” could not be changed, so the selection stays in it as well.";
constexpr std::size_t kNameChars = 60;

// Whether a byte offset falls between two characters of UTF-8 text.
bool on_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

bool dropped(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    return std::u32string_view(U"/\\:[]|#^?*\"<>").find(cp) != std::u32string_view::npos;
}

// Without white space and dots at either end.
std::string_view trimmed(std::string_view s) {
    auto trims = [](char32_t cp) { return cp == '.' || text::is_white_space(cp); };
    while (!s.empty()) {
        text::Decoded first = text::decode_at(s, 0);
        if (!trims(first.cp)) break;
        s.remove_prefix(first.len);
    }
    while (!s.empty()) {
        std::size_t last = text::char_start_before(s, s.size());
        if (!trims(text::decode_at(s, last).cp)) break;
        s.remove_suffix(s.size() - last);
    }
    return s;
}

}  // namespace

namespace files {

std::string chunk_name(std::string_view chunk) {
    std::string_view line;
    bool found = false;
    for (std::size_t at = 0; at <= chunk.size() && !found;) {
        std::size_t nl = chunk.find('\n', at);
        std::size_t end = nl == std::string_view::npos ? chunk.size() : nl;
        line = chunk.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        found = !text::is_blank(line);
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    if (!found) return "Untitled";

    std::size_t skip = line.find_first_not_of(" #*->");
    line.remove_prefix(skip == std::string_view::npos ? line.size() : skip);
    std::string kept;
    std::size_t count = 0;
    for (std::size_t at = 0; at < line.size() && count < kNameChars;) {
        text::Decoded d = text::decode_at(line, at);
        if (!dropped(d.cp)) {
            text::append_utf8(kept, d.cp);
            ++count;
        }
        at += d.len;
    }
    std::string_view name = trimmed(kept);
    return name.empty() ? "Untitled" : std::string(name);
}

}  // namespace files

std::pair<std::optional<Vault::TextRange>, Effects> Vault::extract(const Path& source, std::size_t start,
                                                                   std::size_t end, write::Docs& docs) {
    Effects out;
    const note::Note* s = note(source);
    if (s == nullptr || start >= end || end > s->text.size() || !on_boundary(s->text, start) ||
        !on_boundary(s->text, end)) {
        return {std::nullopt, std::move(out)};
    }
    const std::string copied = s->text;
    const md::Eol eol = s->eol;
    const std::string chunk = copied.substr(start, end - start);
    const Path* base = folder();
    if (base == nullptr) return {std::nullopt, std::move(out)};
    const Path made = unique(source.parent(), files::chunk_name(chunk), ".md");

    const std::string bytes = md::unified(chunk, eol == md::Eol::Crlf);
    if (auto written = fs::write_whole(*base / made, bytes, false); !written) {
        out.push_back(files::failed(not_written, made, written.error()));
        return {std::nullopt, std::move(out)};
    }
    out.push_back(write::Effect::edited());
    refresh_into(docs, out);

    // The scan may have read another program's change of the note meanwhile: taking the selection out of that
    // text would lose what the other program wrote.
    s = note(source);
    if (s == nullptr || s->text != copied) {
        out.push_back(files::failed(not_changed, source, i18n::tr("it holds another text by now")));
        return {std::nullopt, std::move(out)};
    }
    note::Note* fresh = note_mut(made);
    const bool unread = is_unreadable(made);
    if (fresh == nullptr || fresh->text != chunk || unread) {
        out.push_back(files::failed(not_changed, source, made));
        return {std::nullopt, std::move(out)};
    }
    fresh->eol = eol;

    const std::string link = "[[" + note_link(made) + "]]";
    std::string text = copied;
    text.replace(start, end - start, link);
    set_text(source, std::move(text));
    flush_into(docs, out);
    return {TextRange{start, start + link.size()}, std::move(out)};
}

}  // namespace ostrel_core::vault
