// The one streaming pass over a Word document part: each element start, text and end moves a small state
// record, and closed paragraphs and tables become Markdown blocks at once.
#pragma once

#include <cstdint>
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

// An open table: the finished rows, the row being read and the texts of the cell being read.
struct Grid {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::vector<std::string> cell;
};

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
    std::size_t skip_depth = 0;
    bool in_paragraph_properties = false;
    bool in_run_properties = false;
    bool in_text = false;

  private:
    std::unordered_set<std::string> recorded_;
    std::string scratch_;
};

}  // namespace ostrel_content::docx
