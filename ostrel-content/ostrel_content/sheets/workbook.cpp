#include "ostrel_content/sheets/workbook.hpp"

#include <charconv>
#include <unordered_map>

#include "ostrel_content/docx/rels.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::sheets {
namespace {

// Relationship types differ between transitional and strict files only before their last "/".
bool is_type(std::string_view type, std::string_view last) {
    return type.size() > last.size() && type.ends_with(last) && type[type.size() - last.size() - 1] == '/';
}

std::optional<std::uint32_t> to_u32(std::string_view s) {
    std::uint32_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string resolve(std::string_view from, std::string_view target) {
    std::string path;
    if (target.starts_with('/')) {
        target.remove_prefix(1);
    } else {
        const std::size_t slash = from.rfind('/');
        if (slash != std::string_view::npos) path.assign(from.substr(0, slash));
    }
    while (!target.empty()) {
        const std::size_t slash = target.find('/');
        const std::string_view step = target.substr(0, slash);
        target = slash == std::string_view::npos ? std::string_view{} : target.substr(slash + 1);
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            const std::size_t up = path.rfind('/');
            path.erase(up == std::string::npos ? 0 : up);
            continue;
        }
        if (!path.empty()) path += '/';
        path.append(step);
    }
    return path;
}

std::optional<Workbook> workbook(const pack::Pack& pack, Budget& budget) {
    std::string book_part = "xl/workbook.xml";
    if (const auto root = small_part(pack, "_rels/.rels", budget)) {
        for (const docx::Rel& r : docx::relationships(*root)) {
            if (!r.external && is_type(r.type, "officeDocument")) {
                book_part = resolve("", r.target);
                break;
            }
        }
    }
    const auto text = small_part(pack, book_part, budget);
    if (!text) return std::nullopt;

    std::unordered_map<std::string, docx::Rel> rels;
    Workbook book;
    const std::size_t slash = book_part.rfind('/');
    const std::string rels_part =
        (slash == std::string::npos ? std::string() : book_part.substr(0, slash + 1)) + "_rels/" +
        book_part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    if (const auto rels_text = small_part(pack, rels_part, budget)) {
        for (docx::Rel& r : docx::relationships(*rels_text)) {
            if (r.external) continue;
            if (is_type(r.type, "sharedStrings") && book.strings_part.empty()) {
                book.strings_part = resolve(book_part, r.target);
            } else if (is_type(r.type, "styles") && book.styles_part.empty()) {
                book.styles_part = resolve(book_part, r.target);
            }
            rels.insert_or_assign(r.id, std::move(r));
        }
    }

    xml::Reader reader(*text);
    std::string scratch;
    bool seen_root = false;
    for (;;) {
        const auto ev = reader.next();
        if (!ev) return std::nullopt;
        if (ev->type == xml::Event::Eof) break;
        if (ev->type != xml::Event::Start && ev->type != xml::Event::Empty) continue;
        const std::string_view n = local(ev->name);
        if (!seen_root) {
            if (n != "workbook") return std::nullopt;
            seen_root = true;
        }
        if (n == "workbookPr") {
            const auto v = local_attr(*ev, "date1904", scratch);
            book.base1904 = v && (*v == "1" || *v == "true");
        } else if (n == "sheet") {
            SheetRef ref;
            if (const auto name = local_attr(*ev, "name", scratch)) ref.name = *name;
            // The relationship id is the prefixed "id" (r:id), whatever the prefix is called.
            for (const xml::Attr& a : ev->attrs) {
                if (a.name.find(':') == std::string_view::npos || local(a.name) != "id") continue;
                const auto it = rels.find(std::string(a.raw));
                if (it != rels.end() && is_type(it->second.type, "worksheet")) {
                    ref.part = resolve(book_part, it->second.target);
                }
            }
            book.sheets.push_back(std::move(ref));
        }
    }
    if (!seen_root) return std::nullopt;
    return book;
}

std::vector<Shown> cell_styles(std::string_view styles_xml) {
    std::unordered_map<std::uint32_t, Shown> codes;
    std::vector<Shown> out;
    xml::Reader reader(styles_xml);
    std::string scratch;
    bool in_xfs = false;
    for (;;) {
        const auto ev = reader.next();
        // A damaged part keeps what came before the damage.
        if (!ev || ev->type == xml::Event::Eof) break;
        const std::string_view n = local(ev->name);
        if (ev->type == xml::Event::End) {
            if (n == "cellXfs") in_xfs = false;
            continue;
        }
        if (ev->type != xml::Event::Start && ev->type != xml::Event::Empty) continue;
        if (n == "numFmt") {
            const auto id_text = local_attr(*ev, "numFmtId", scratch);
            const auto id = id_text ? to_u32(*id_text) : std::nullopt;
            if (!id) continue;
            const auto code = local_attr(*ev, "formatCode", scratch);
            codes.insert_or_assign(*id, code ? format_code(*code) : Shown::Number);
        } else if (n == "cellXfs") {
            in_xfs = ev->type == xml::Event::Start;
        } else if (n == "xf" && in_xfs) {
            const auto id_text = local_attr(*ev, "numFmtId", scratch);
            const auto id = id_text ? to_u32(*id_text) : std::optional<std::uint32_t>(0);
            Shown shown = Shown::Number;
            if (id) {
                const auto it = codes.find(*id);
                shown = it != codes.end() ? it->second : builtin_format(*id);
            }
            out.push_back(shown);
        }
    }
    return out;
}

}  // namespace ostrel_content::sheets
