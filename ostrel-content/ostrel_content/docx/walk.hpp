// The one streaming pass over a Word document part: each element start, text and end moves a small state
// record, and closed paragraphs and tables become Markdown blocks at once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrel_content/docx/converted.hpp"
#include "ostrel_content/docx/runs.hpp"
#include "ostrel_content/docx/styles.hpp"
#include "ostrel_content/docx/table.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::docx {

// An open paragraph: its runs, the picture lines met inside it, its style id, numbering id and list level.
struct Para {
    std::vector<Run> runs;
    std::vector<std::string> extras;
    std::optional<std::string> style;
    std::optional<std::string> num;
    std::uint8_t level = 0;
};

// An open table: the finished rows, the row being read, the texts of the cell being read, the grid columns
// that cell spans and whether it continues a vertically merged cell (it is written empty then).
struct Grid {
    std::vector<Row> rows;
    Row row;
    std::vector<std::string> cell;
    std::size_t span = 1;
    bool merged = false;
};

// A cell spans at most this many grid columns (Word's grids have at most 63).
inline constexpr std::size_t kMaxSpan = 64;

// Whether an on-off property element (w:b, w:i, w:strike) is on: its "w:val" missing, or anything but
// "0", "none" and "false".
bool on(const xml::Event& element);

// The walk state of one conversion. `feed` takes the document part's events in order.
struct Walk {
    Walk(Styles styles, Numbering numbering, std::unordered_map<std::string, std::string> relationships);

    // One event of the document part: skipped subtrees (alternative content, formatting before a tracked
    // change) are passed over here.
    void feed(const xml::Event& ev);

    void start(const xml::Event& element);
    void text(std::string_view text);
    void picture(std::optional<std::string_view> id);
    void paragraph(Para para);
    void end(std::string_view name);

    std::vector<Block> blocks;
    std::vector<Para> paragraphs;
    std::vector<Grid> tables;
    std::string description;
    std::vector<std::pair<std::string, std::string>> picture_records;  // (name, target), one per name
    Fmt format;
    Styles styles;
    Numbering numbering;
    std::unordered_map<std::string, std::string> relationships;
    // The Markdown the blocks may still take; once cut, the caller stops feeding.
    Room room;
    std::size_t skip_depth = 0;
    bool in_paragraph_properties = false;
    bool in_run_properties = false;
    bool in_text = false;

  private:
    // The list marker of an item: its number ("3.") in a numbered list, "-" in a bullet list; counts the
    // item, restarting the deeper levels of its list.
    std::string marker(const Para& para);
    // The indentation of an item at `level` of the list being written: the column where its parent's text
    // starts (a marker's width past the parent's indentation), two blanks for each level skipped, and two
    // blanks a level when it has no parent.
    std::size_t indent(std::uint8_t level, std::size_t marker_width);
    // A block that is not a list item: the list being written ends.
    void add(Block block);

    std::unordered_set<std::string> recorded_;
    std::string scratch_;
    // How far each (numbering id, level) has counted.
    std::map<std::pair<std::string, std::uint8_t>, std::uint32_t> counts_;
    // The items of the list being written that may be parents: (level, column where the text starts).
    std::vector<std::pair<std::uint8_t, std::size_t>> items_;
};

}  // namespace ostrel_content::docx
