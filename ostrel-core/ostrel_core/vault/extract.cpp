// Moving a selection of a note into a new note beside it, with a wiki link to the new note left in its place.
#include <algorithm>
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/internal/new_files.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view not_written = "“{}” could not be written, so nothing was changed.";
constexpr std::string_view not_changed = "“{}” could not be changed, so the selection stays in it as well.";

// Whether a byte offset falls between two characters of UTF-8 text.
bool on_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}
}  // namespace

effects::Done<std::optional<Vault::TextRange>> Vault::extract(const Path& source, text::ByteOffset from,
                                                              text::ByteOffset to, write::Docs& docs) {
    const std::size_t start = from.value();
    const std::size_t end = to.value();
    Effects out;
    const note::Note* s = note(source);
    if (s == nullptr || start >= end || end > s->text().size() || !on_boundary(s->text(), start) ||
        !on_boundary(s->text(), end)) {
        return {std::nullopt, std::move(out)};
    }
    const std::string copied = s->text();
    const md::Eol eol = s->eol;
    const std::string chunk = copied.substr(start, end - start);
    const Path* base = folder();
    if (base == nullptr) return {std::nullopt, std::move(out)};
    const Path made = unique(source.parent(), files::chunk_name(chunk), ".md");

    const std::string bytes = md::unified(chunk, eol == md::Eol::Crlf);
    auto place = reach_entry(made, Actor::User);
    if (auto written =
            place ? fs::write_whole(place->at(), bytes, false) : fs::Status(std::unexpected(place.error()));
        !written) {
        out.push_back(files::failed(not_written, made, written.error()));
        return {std::nullopt, std::move(out)};
    }
    out.push_back(effects::Effect::edited());
    refresh_into(docs, out);

    // The scan may have read another program's change of the note meanwhile: taking the selection out of that
    // text would lose what the other program wrote.
    s = note(source);
    if (s == nullptr || s->text() != copied) {
        out.push_back(files::failed(not_changed, source, i18n::tr("it holds another text by now")));
        return {std::nullopt, std::move(out)};
    }
    note::Note* fresh = note_mut(made);
    const bool unread = is_unreadable(made);
    if (fresh == nullptr || fresh->text() != chunk || unread) {
        out.push_back(files::failed(not_changed, source, made));
        return {std::nullopt, std::move(out)};
    }
    fresh->eol = eol;

    const std::string link = "[[" + note_link(made) + "]]";
    std::string text = copied;
    text.replace(start, end - start, link);
    set_text(source, std::move(text));
    flush_into(docs, out);
    return {TextRange{from, from + link.size()}, std::move(out)};
}

}  // namespace ostrel_core::vault
