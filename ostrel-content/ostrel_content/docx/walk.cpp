/*
 * Turns the document's XML events into Markdown blocks. Open paragraphs and open tables are kept
 * on stacks, because a text box or a cell can hold further ones, and start events set the state
 * that the matching end events use up. Text gathers as runs in the innermost paragraph, and the
 * end of a paragraph writes it either into the current cell or as a block. Tables gather cells and
 * rows in the same way, and just the outermost becomes a Markdown table. List counters and indents
 * live on between paragraphs, so events must be fed in document order.
 */
#include "ostrel_content/docx/walk.hpp"

#include <algorithm>
#include <array>

#include "ostrel_content/docx/space.hpp"
#include "ostrel_content/docx/table.hpp"
#include "ostrel_content/kind.hpp"

namespace ostrel_content::docx {
namespace {

enum class Tag : std::uint8_t {
    Other,
    P,
    R,
    T,
    PPr,
    RPr,
    B,
    I,
    Strike,
    Br,
    Cr,
    Tab,
    NoBreakHyphen,
    Tbl,
    Tc,
    Tr,
    PStyle,
    NumId,
    Ilvl,
    DocPr,
    Hyperlink,
    Blip,
    ImageData,
    Drawing,
    Pict,
    Fallback,
    PPrChange,
    RPrChange,
    TcPrChange,
    TrPrChange,
    GridSpan,
    GridBefore,
    VMerge,
};

struct Name {
    std::string_view name;
    Tag tag;
};

// Every element name the walk acts on; looked up by length first, since nearly every event is one of these
// few short names or none of them.
constexpr std::array<Name, 32> kNames{{
    {"w:p", Tag::P},
    {"w:r", Tag::R},
    {"w:t", Tag::T},
    {"w:b", Tag::B},
    {"w:i", Tag::I},
    {"w:br", Tag::Br},
    {"w:cr", Tag::Cr},
    {"w:tc", Tag::Tc},
    {"w:tr", Tag::Tr},
    {"w:pPr", Tag::PPr},
    {"w:rPr", Tag::RPr},
    {"w:tab", Tag::Tab},
    {"w:tbl", Tag::Tbl},
    {"w:ilvl", Tag::Ilvl},
    {"a:blip", Tag::Blip},
    {"w:pict", Tag::Pict},
    {"w:numId", Tag::NumId},
    {"w:pStyle", Tag::PStyle},
    {"w:strike", Tag::Strike},
    {"wp:docPr", Tag::DocPr},
    {"w:drawing", Tag::Drawing},
    {"w:hyperlink", Tag::Hyperlink},
    {"v:imagedata", Tag::ImageData},
    {"mc:Fallback", Tag::Fallback},
    {"w:pPrChange", Tag::PPrChange},
    {"w:rPrChange", Tag::RPrChange},
    {"w:noBreakHyphen", Tag::NoBreakHyphen},
    {"w:tcPrChange", Tag::TcPrChange},
    {"w:trPrChange", Tag::TrPrChange},
    {"w:gridSpan", Tag::GridSpan},
    {"w:gridBefore", Tag::GridBefore},
    {"w:vMerge", Tag::VMerge},
}};

Tag tag_of(std::string_view name) {
    // The shortest name in the table has 3 characters ("w:p") and the longest 15
    // ("w:noBreakHyphen"); a new name outside these lengths needs the bounds moved as well.
    if (name.size() < 3 || name.size() > 15) return Tag::Other;
    for (const Name& n : kNames) {
        if (n.name.size() == name.size() && n.name == name) return n.tag;
    }
    return Tag::Other;
}

std::string replaced(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += sep;
        out += parts[i];
    }
    return out;
}

std::string joined(const Row& row, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) out += sep;
        out += row[i].text;
    }
    return out;
}

// A count of grid columns ("w:gridSpan", "w:gridBefore"), at most kMaxSpan; none when unreadable.
std::optional<std::size_t> columns(std::optional<std::string_view> v) {
    const auto n = v ? small_number(*v) : std::nullopt;
    if (!n) return std::nullopt;
    // A count that cannot be read, or is above 255, has already given none, which callers tell
    // apart from a count of 0.
    return std::min<std::size_t>(*n, kMaxSpan);
}

}  // namespace

bool on(const xml::Event& element) {
    const xml::Attr* a = element.find("w:val");
    // A switch element without a value is on: "<w:b/>" means bold, and a value of "0" turns it
    // off.
    if (!a) return true;
    std::string scratch;
    const auto v = xml::value(a->raw, scratch);
    if (!v) return true;  // an unreadable value counts as missing
    return *v != "0" && *v != "none" && *v != "false";
}

Walk::Walk(Styles s, Numbering n, std::unordered_map<std::string, std::string> r)
    : styles(std::move(s)), numbering(std::move(n)), relationships(std::move(r)) {}

void Walk::feed(const xml::Event& ev) {
    // The depth counts open elements inside a skipped subtree. It starts at 1, a nested start
    // makes it 2, and reading resumes when the subtree's own end brings it to 0. Empty elements
    // leave it alone, as no end event follows them.
    if (skip_depth > 0) {
        if (ev.type == xml::Event::Start) ++skip_depth;
        if (ev.type == xml::Event::End) --skip_depth;
        return;
    }
    switch (ev.type) {
        case xml::Event::Start: {
            const Tag t = tag_of(ev.name);
            // A fallback repeats content in another form for older readers, and the change
            // elements hold the former properties. Reading either would double the content or
            // overwrite the current formatting.
            if (t == Tag::Fallback || t == Tag::PPrChange || t == Tag::RPrChange || t == Tag::TcPrChange ||
                t == Tag::TrPrChange) {
                skip_depth = 1;
                return;
            }
            start(ev);
            return;
        }
        case xml::Event::Empty:
            start(ev);
            return;
        case xml::Event::Text:
            // Character data outside "w:t", such as the white space between elements or the code
            // of a field, is dropped.
            if (in_text) text(ev.text);
            return;
        case xml::Event::End:
            end(ev.name);
            return;
        default:
            return;
    }
}

void Walk::start(const xml::Event& ev) {
    // Flags and stack entries that an end event closes are opened on real start events alone; an
    // empty element would leave them open.
    const bool only_start = ev.type == xml::Event::Start;
    // The returned view may point into `scratch_`, so it has to be used or copied before the next
    // value is read.
    const auto val = [&]() -> std::optional<std::string_view> {
        const xml::Attr* a = ev.find("w:val");
        if (!a) return std::nullopt;
        return xml::value(a->raw, scratch_);
    };
    switch (tag_of(ev.name)) {
        case Tag::P:
            if (only_start) paragraphs.emplace_back();
            break;
        case Tag::R:
            // The link is left as it is, because it belongs to the hyperlink around the run and
            // not to the run.
            if (only_start) format.bold = format.italic = format.strike = false;
            break;
        case Tag::T:
            if (only_start) in_text = true;
            break;
        case Tag::PPr:
            if (only_start) in_paragraph_properties = true;
            break;
        case Tag::RPr:
            // Run properties inside paragraph properties format the paragraph mark, not its text,
            // so they must not touch the format.
            if (only_start && !in_paragraph_properties) in_run_properties = true;
            break;
        case Tag::B:
            if (in_run_properties) format.bold = on(ev);
            break;
        case Tag::I:
            if (in_run_properties) format.italic = on(ev);
            break;
        case Tag::Strike:
            if (in_run_properties) format.strike = on(ev);
            break;
        case Tag::Br:
            // A break with a type, such as a page or column break, gives no line feed.
            if (!ev.find("w:type")) text("\n");
            break;
        case Tag::Cr:
            text("\n");
            break;
        case Tag::Tab:
            // Inside paragraph properties the same element defines a tab stop and stands for no
            // character.
            if (!in_paragraph_properties) text(" ");
            break;
        case Tag::NoBreakHyphen:
            text("-");
            break;
        case Tag::Tbl:
            if (only_start) tables.emplace_back();
            break;
        case Tag::PStyle:
            if (in_paragraph_properties && !paragraphs.empty()) {
                const auto v = val();
                paragraphs.back().style = v ? std::optional<std::string>(*v) : std::nullopt;
            }
            break;
        case Tag::NumId:
            if (in_paragraph_properties && !paragraphs.empty()) {
                const auto v = val();
                if (v && *v != "0") {
                    Para& p = paragraphs.back();
                    // The level and the id may come in either order. If the level came first, it
                    // left an empty id behind, so `num` is set and the level is kept; otherwise
                    // the level starts at 0.
                    if (!p.num) p.level = 0;
                    p.num = std::string(*v);
                }
            }
            break;
        case Tag::Ilvl:
            if (in_paragraph_properties && !paragraphs.empty()) {
                const auto v = val();
                const auto level = v ? small_number(*v) : std::nullopt;
                if (level) {
                    Para& p = paragraphs.back();
                    p.level = *level;
                    // An empty id says that a level was read but no id yet. If none follows, the
                    // paragraph is written without a marker.
                    if (!p.num) p.num = std::string();
                }
            }
            break;
        case Tag::DocPr: {
            const xml::Attr* a = ev.find("descr");
            const auto v = a ? xml::value(a->raw, scratch_) : std::nullopt;
            // Held until the picture reference that follows in the same drawing takes it.
            description = v ? std::string(*v) : std::string();
            break;
        }
        case Tag::Hyperlink:
            if (only_start) {
                // Clearing first keeps a hyperlink without a known relationship, such as a jump
                // within the document, from taking over an earlier target.
                format.link.reset();
                const xml::Attr* a = ev.find("r:id");
                const auto id = a ? xml::value(a->raw, scratch_) : std::nullopt;
                if (id) {
                    const auto it = relationships.find(std::string(*id));
                    if (it != relationships.end() && !it->second.empty()) format.link = it->second;
                }
            }
            break;
        case Tag::GridSpan:
            if (!tables.empty()) {
                // A span of 0 is raised to 1, since a cell with no columns would lose its text in
                // the table.
                if (const auto n = columns(val())) tables.back().span = std::max<std::size_t>(*n, 1);
            }
            break;
        case Tag::GridBefore:
            // Grid columns left free before the row's first cell.
            if (!tables.empty()) {
                const auto n = columns(val());
                if (n && *n > 0) tables.back().row.emplace_back(std::string(), *n);
            }
            break;
        case Tag::VMerge:
            // A cell that continues the merged cell above it ("restart" begins one) is written empty.
            if (!tables.empty()) tables.back().merged = val() != "restart";
            break;
        case Tag::Blip:
        case Tag::ImageData: {
            // The two picture elements name their relationship in different attributes.
            const xml::Attr* a = ev.find(tag_of(ev.name) == Tag::Blip ? "r:embed" : "r:id");
            picture(a ? xml::value(a->raw, scratch_) : std::nullopt);
            break;
        }
        default:
            break;
    }
}

void Walk::text(std::string_view t) {
    if (paragraphs.empty()) return;
    auto& runs = paragraphs.back().runs;
    // Word often splits a word into several runs. Joining those of equal format gives "**ab**"
    // where separate runs would give "**a****b**".
    if (!runs.empty() && runs.back().fmt == format) {
        runs.back().text += t;
    } else {
        runs.push_back(Run{std::string(t), format});
    }
}

void Walk::picture(std::optional<std::string_view> id) {
    if (!id) return;
    const auto it = relationships.find(std::string(*id));
    if (it == relationships.end()) return;
    const std::string& target = it->second;
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Taking the description out leaves it empty, so a second picture in the same drawing does not
    // repeat it.
    std::string desc = std::exchange(description, std::string());
    // Square brackets and line breaks could end the image's alternative text early, so they become
    // blanks.
    for (char& c : desc) {
        if (c == '\n' || c == '\r' || c == '[' || c == ']') c = ' ';
    }
    desc = std::string(trim(desc));
    std::string line;
    if (kind(name) == Kind::Image) {
        // A name is recorded the first time it is met; later uses write their line but add no
        // second record.
        if (recorded_.insert(name).second) picture_records.emplace_back(name, target);
        line = "![" + desc + "](" + name + ")";
    } else {
        line = "*(picture: " + (desc.empty() ? name : desc) + ")*";
    }
    // The line is kept apart from the runs and so comes after the paragraph's text, wherever in
    // the paragraph the picture stands.
    if (!paragraphs.empty()) paragraphs.back().extras.push_back(std::move(line));
}

// Needs a paragraph whose `num` is set. The counters belong to a numbering id and level, so a list
// goes on counting after other paragraphs have come between its items.
std::string Walk::marker(const Para& para) {
    const std::string& id = *para.num;
    // An item ends the deeper levels of its own list, whose counters then begin anew. Levels 0, 1,
    // 1, 0, 1 with start 1 give "1.", "1.", "2.", "2.", "1.".
    for (auto it = counts_.upper_bound({id, para.level}); it != counts_.end() && it->first.first == id;)
        it = counts_.erase(it);
    const auto it = numbering.find({id, para.level});
    const std::uint32_t start = it == numbering.end() ? 1 : it->second.start;
    // The first item takes the start number itself and later ones add 1, so a start of 5 gives 5,
    // 6, 7. Bullets are counted as well, but the number is not written.
    const auto [count, first] = counts_.try_emplace({id, para.level}, start);
    if (!first) ++count->second;
    if (it == numbering.end() || !it->second.ordered) return "-";
    return std::to_string(count->second) + ".";
}

std::size_t Walk::indent(std::uint8_t level, std::size_t marker_width) {
    while (!items_.empty() && items_.back().first >= level) items_.pop_back();
    // Each entry of `items_` holds a level and the column where its text begins. After "1." at
    // column 0 that column is 3, so a level 1 item goes to 3, and a level 2 item that skips level
    // 1 goes to 5. With no open parent, each level counts two blanks.
    const std::size_t at = items_.empty()
                               ? 2 * std::size_t{level}
                               : items_.back().second + 2 * std::size_t(level - items_.back().first - 1);
    items_.emplace_back(level, at + marker_width + 1);
    return at;
}

// A block that is no list item closes the open items, so the next item is indented afresh. The
// counters in `counts_` are not touched, and numbering goes on.
void Walk::add(Block block) {
    items_.clear();
    room.add(blocks, std::move(block));
}

void Walk::paragraph(Para para) {
    std::optional<Style> style;
    if (para.style) {
        const auto it = styles.find(*para.style);
        if (it != styles.end()) style = it->second;
    }
    const bool heading = style && style->kind == Style::Heading;
    std::string text = inline_markdown(para.runs, heading);
    // Every numbered paragraph counts, as the document numbers it, also where no marker is written.
    const std::string mark = para.num && !para.num->empty() ? marker(para) : std::string();
    if (!tables.empty()) {
        // A table row must stay on one line and a bare pipe would start a new column, so line
        // feeds become "<br>" and pipes are escaped. Heading, quote and list marks are not written
        // in cells.
        Grid& grid = tables.back();
        std::string cell;
        cell.reserve(text.size());
        for (const char c : text) {
            if (c == '\n') {
                cell += "<br>";
            } else if (c == '|') {
                cell += "\\|";
            } else {
                cell += c;
            }
        }
        if (!is_blank(cell)) grid.cell.push_back(std::move(cell));
        for (auto& extra : para.extras) {
            if (!is_blank(extra)) grid.cell.push_back(std::move(extra));
        }
        return;
    }
    if (!text.empty()) {
        if (heading) {
            std::string line(style->level, '#');
            line += ' ';
            // A Markdown heading ends with its line, so line breaks inside it become blanks.
            line += replaced(text, '\n', " ");
            add(Block{std::move(line), false});
        } else if (!mark.empty()) {
            const std::string blanks(indent(para.level, mark.size()), ' ');
            std::string line = blanks + mark + " ";
            // Further lines are indented to the column where the item's text begins; under a
            // marker of "1." at column 0 that is three blanks.
            line += replaced(text, '\n', "\n" + blanks + std::string(mark.size() + 1, ' '));
            // Goes to the room directly, because `add` would forget the open items and with them
            // the indent of nested ones.
            room.add(blocks, Block{std::move(line), true});
        } else if (style && style->kind == Style::Quote) {
            add(Block{"> " + replaced(text, '\n', "\n> "), false});
        } else {
            add(Block{std::move(text), false});
        }
    }
    // Pictures follow as blocks of their own, even where the paragraph has no text.
    for (auto& extra : para.extras) add(Block{std::move(extra), false});
}

void Walk::end(std::string_view name) {
    switch (tag_of(name)) {
        case Tag::T:
            in_text = false;
            break;
        case Tag::P:
            if (!paragraphs.empty()) {
                Para p = std::move(paragraphs.back());
                paragraphs.pop_back();
                paragraph(std::move(p));
            }
            break;
        case Tag::Tc:
            if (!tables.empty()) {
                Grid& g = tables.back();
                // The paragraphs of a cell share its one line, separated by "<br>". The text of a
                // continued cell is dropped, but its columns still count, which keeps the later
                // cells in place.
                g.row.emplace_back(g.merged ? std::string() : joined(g.cell, "<br>"), g.span);
                g.cell.clear();
                // The next cell may have no span or merge element, so both go back to their
                // defaults here.
                g.span = 1;
                g.merged = false;
            }
            break;
        case Tag::Tr:
            if (!tables.empty()) {
                Grid& g = tables.back();
                g.rows.push_back(std::move(g.row));
                g.row.clear();
            }
            break;
        case Tag::PPr:
            in_paragraph_properties = false;
            break;
        case Tag::RPr:
            in_run_properties = false;
            break;
        case Tag::Tbl:
            if (!tables.empty()) {
                Grid g = std::move(tables.back());
                tables.pop_back();
                // The table has already been taken off the stack, so an empty stack means it was
                // the outermost one.
                if (tables.empty()) {
                    // The space left limits the writing; a table that exceeds it comes back cut
                    // short but still too long, so it cannot fit as a block.
                    if (auto t = table(g.rows, room.left)) add(Block{std::move(*t), false});
                } else {
                    // A nested table becomes lines of the outer cell, one for each row that is not
                    // blank, with a middle dot between cells: "a" and "b" give "a · b".
                    for (const auto& row : g.rows) {
                        std::string line = joined(row, " \xC2\xB7 ");
                        if (!is_blank(line)) tables.back().cell.push_back(std::move(line));
                    }
                }
            }
            break;
        case Tag::Drawing:
        case Tag::Pict:
            // A description that no picture took, as in a drawing of a plain shape, must not pass
            // to the next picture.
            description.clear();
            break;
        case Tag::Hyperlink:
            format.link.reset();
            break;
        default:
            break;
    }
}

}  // namespace ostrel_content::docx
