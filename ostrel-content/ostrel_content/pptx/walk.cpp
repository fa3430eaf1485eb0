/*
 * Turns one slide or notes page into a title, Markdown blocks and picture references by reacting
 * to XML events in document order. `run` feeds `start`, `text` and `end`: runs collect in a
 * paragraph, a closed paragraph goes to the open table or else the open shape, and closing a table
 * or shape produces blocks. Open containers are optional members, so content that arrives outside
 * one is ignored. `run` resets nothing, so each part needs a walk of its own.
 */
#include "ostrel_content/pptx/walk.hpp"

#include <algorithm>

#include "ostrel_content/docx/rels.hpp"
#include "ostrel_content/docx/space.hpp"
#include "ostrel_content/docx/table.hpp"
#include "ostrel_content/kind.hpp"

namespace ostrel_content::pptx {

namespace {

// `from` must not be empty, or the search would never advance. Inserted text is not searched
// again, so a replacement may contain `from`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0;;) {
        const std::size_t hit = s.find(from, at);
        if (hit == std::string_view::npos) {
            out += s.substr(at);
            return out;
        }
        out += s.substr(at, hit - at);
        out += to;
        at = hit + from.size();
    }
}

bool flag(const xml::Event& element, std::string_view name) {
    const auto v = docx::attr(element, name);
    return v && (*v == "1" || *v == "true");
}

}  // namespace

Walk::Walk(bool notes_mode, std::unordered_map<std::string, std::string> rels)
    : relationships(std::move(rels)), notes(notes_mode) {}

bool Walk::run(std::string_view xml_text) {
    xml::Reader reader(xml_text);
    while (!room.cut) {
        const auto ev = reader.next();
        if (!ev) return false;
        switch (ev->type) {
            case xml::Event::Eof:
                return true;
            case xml::Event::Start:
                // The fallback repeats content already given by its alternative, so it is skipped
                // whole. The depth finds its end: 1 at the fallback, 2 inside a child, 1 after the
                // child, 0 when the fallback closes.
                if (skip_depth > 0) {
                    ++skip_depth;
                } else if (ev->name == "mc:Fallback") {
                    skip_depth = 1;
                } else {
                    start(*ev, false);
                }
                break;
            case xml::Event::Empty:
                // An empty element leaves the depth alone, and the flag keeps `start` from opening
                // state that no end event would close.
                if (skip_depth == 0) start(*ev, true);
                break;
            case xml::Event::End:
                if (skip_depth > 0) {
                    --skip_depth;
                } else {
                    end(ev->name);
                }
                break;
            case xml::Event::Text:
                // Only text inside "a:t" counts; whitespace between elements is dropped here.
                if (in_text && skip_depth == 0) text(ev->text);
                break;
            case xml::Event::Cdata:
                break;
        }
    }
    // Running out of room also returns true, so callers must look at `room.cut` to tell it from a
    // complete walk.
    return true;
}

void Walk::start(const xml::Event& element, bool empty) {
    const std::string_view name = element.name;
    if (name == "p:sp") {
        if (!empty) shape = Shape{};
    } else if (name == "p:ph") {
        // A placeholder without a type counts as body, while a shape with no "p:ph" keeps none.
        // `close_shape` relies on the difference for notes.
        if (shape) shape->placeholder = docx::attr(element, "type").value_or("body");
    } else if (name == "a:p") {
        if (!empty) {
            paragraph.emplace();
            level = 0;
        }
    } else if (name == "a:pPr") {
        const auto lvl = docx::attr(element, "lvl");
        const auto n = lvl ? docx::small_number(*lvl) : std::nullopt;
        // Holding the level at 8 limits the list indent to 16 spaces.
        if (n && paragraph) level = std::min<std::uint8_t>(*n, 8);
    } else if (name == "a:r" || name == "a:fld") {
        if (!empty) format = docx::Fmt{};
    } else if (name == "a:rPr") {
        format.link.reset();
        format.bold = flag(element, "b");
        format.italic = flag(element, "i");
        const auto strike = docx::attr(element, "strike");
        format.strike = strike && *strike != "noStrike";
    } else if (name == "a:hlinkClick") {
        format.link.reset();
        const auto id = docx::attr(element, "r:id");
        if (!id) return;
        const auto it = relationships.find(*id);
        if (it == relationships.end()) return;
        // Only targets that look like outside addresses become links. A jump to "slide3.xml" keeps
        // its text but gets no link.
        if (it->second.find("://") != std::string::npos || it->second.starts_with("mailto:"))
            format.link = it->second;
    } else if (name == "a:t") {
        if (!empty) in_text = true;
    } else if (name == "a:br") {
        text("\n");
    } else if (name == "a:tbl") {
        if (!empty) table = docx::Grid{};
    } else if (name == "p:pic") {
        if (!empty) in_picture = true;
    } else if (name == "p:cNvPr") {
        // Shapes carry this element too; only a picture's description is wanted.
        if (in_picture) description = docx::attr(element, "descr").value_or("");
    } else if (name == "a:blip") {
        if (in_picture && !notes) picture(element);
    }
}

void Walk::text(std::string_view t) {
    if (!paragraph) return;
    // Neighbouring runs of equal format are merged, so a bold word split into "Hel" and "lo" is
    // marked up once.
    if (!paragraph->empty() && paragraph->back().fmt == format) {
        paragraph->back().text += t;
    } else {
        paragraph->push_back(docx::Run{std::string(t), format});
    }
}

void Walk::end(std::string_view name) {
    if (name == "a:t") {
        in_text = false;
    } else if (name == "a:p") {
        close_paragraph();
    } else if (name == "a:tc") {
        if (!table) return;
        // A Markdown table row must fit on one line, so the cell's paragraphs are joined with
        // "<br>".
        std::string cell;
        for (std::size_t i = 0; i < table->cell.size(); ++i) {
            if (i > 0) cell += "<br>";
            cell += table->cell[i];
        }
        table->row.push_back(std::move(cell));
        table->cell.clear();
    } else if (name == "a:tr") {
        if (!table) return;
        table->rows.push_back(std::move(table->row));
        table->row.clear();
    } else if (name == "a:tbl") {
        close_table();
    } else if (name == "p:sp") {
        close_shape();
    } else if (name == "p:pic") {
        in_picture = false;
        description.clear();
    }
}

void Walk::close_paragraph() {
    if (!paragraph) return;
    std::string md = docx::inline_markdown(*paragraph, false);
    paragraph.reset();
    if (docx::is_blank(md)) return;
    // The table comes first, so text in a cell never ends up among the shape's paragraphs.
    if (table) {
        // An unescaped bar would start a new cell: "a|b" is stored as "a\|b".
        table->cell.push_back(replace_all(replace_all(md, "\n", "<br>"), "|", "\\|"));
    } else if (shape) {
        shape->paragraphs.emplace_back(level, std::move(md));
    }
}

void Walk::close_table() {
    if (!table) return;
    // Tables on a notes page are collected like others but give no block.
    auto md = notes ? std::nullopt : docx::table(table->rows, room.left);
    table.reset();
    if (md) room.add(blocks, docx::Block{std::move(*md), false});
}

void Walk::close_shape() {
    if (!shape) return;
    Shape done = std::move(*shape);
    shape.reset();
    // A view into `done`, which therefore must not be moved from or reset below. Without a
    // placeholder it is empty, matches no type and lets the shape become list items.
    const std::string_view type = done.placeholder ? std::string_view(*done.placeholder) : std::string_view();
    // Dates, footers, headers, slide numbers and the slide image are page furniture, not content.
    if (type == "dt" || type == "ftr" || type == "hdr" || type == "sldNum" || type == "sldImg") return;
    const bool is_body = done.placeholder && type == "body";
    if (notes && !is_body) return;

    // The first title with text wins; a further title shape falls through and becomes list items.
    if ((type == "title" || type == "ctrTitle") && title.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < done.paragraphs.size(); ++i) {
            if (i > 0) joined += '\n';
            joined += done.paragraphs[i].second;
        }
        // The heading is already prominent, so bold marks are taken out.
        title = replace_all(joined, "**", "");
        return;
    }
    if (type == "subTitle") {
        for (auto& [lvl, md] : done.paragraphs) room.add(blocks, docx::Block{std::move(md), false});
        return;
    }
    for (auto& [lvl, md] : done.paragraphs) {
        const std::string indent(std::size_t{2} * lvl, ' ');
        // Continuation lines are indented to the item's text so that they stay in it: at level 2
        // the item starts with four spaces and "- ", and its further lines with six spaces.
        room.add(blocks, docx::Block{indent + "- " + replace_all(md, "\n", "\n" + indent + "  "), true});
        std::string().swap(md);  // a shape of much text is not held twice
    }
}

void Walk::picture(const xml::Event& blip) {
    const auto id = docx::attr(blip, "r:embed");
    if (!id) return;
    const auto it = relationships.find(*id);
    if (it == relationships.end()) return;
    const std::string& target = it->second;
    const std::size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    // Taking the description away means a second image in the same picture element does not repeat
    // it.
    std::string desc = std::move(description);
    description.clear();
    // Brackets or line breaks could break the image reference, so they become spaces.
    std::ranges::replace_if(
        desc, [](char c) { return c == '[' || c == ']' || c == '\r' || c == '\n'; }, ' ');
    desc = std::string(docx::trim(desc));

    if (kind(name) == Kind::Image) {
        room.add(blocks, docx::Block{"![" + desc + "](" + name + ")", false});
        // Each appearance gets its reference, but the picture is listed once. `insert` copies the
        // name, so it can still be moved afterwards.
        if (picture_names_.insert(name).second) pictures.emplace_back(std::move(name), target);
    } else {
        room.add(blocks, docx::Block{"*(picture: " + (desc.empty() ? name : desc) + ")*", false});
    }
}

}  // namespace ostrel_content::pptx
