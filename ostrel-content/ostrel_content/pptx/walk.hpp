// One pass over one slide part or one notes part of a presentation: element events move a small state
// record, and closed shapes, tables and pictures become Markdown blocks and the slide's title at once.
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
#include "ostrel_content/docx/walk.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::pptx {

// An open shape: its paragraphs (level 0 to 8, Markdown text) and its placeholder type, if it is one.
struct Shape {
    std::vector<std::pair<std::uint8_t, std::string>> paragraphs;
    std::optional<std::string> placeholder;
};

// The walk state of one part. Slide mode keeps titles, body text, tables and pictures; notes mode keeps only
// the body placeholders and has no relationships, so no links and no pictures.
struct Walk {
    explicit Walk(bool notes, std::unordered_map<std::string, std::string> relationships = {});

    // Walks the part; false when it is not well-formed XML (the state then holds what came before). The walk
    // ends early, giving true, once the blocks no longer fit their room.
    bool run(std::string_view xml);

    // An opening element, or an empty one when `empty`.
    void start(const xml::Event& element, bool empty);
    void end(std::string_view name);
    // Text of an "a:t" element or a line break: added to the open paragraph's last run when the format is
    // the same, else as a new run.
    void text(std::string_view text);

    std::string title;
    std::vector<docx::Block> blocks;
    std::vector<std::pair<std::string, std::string>> pictures;  // (name, target), one per name
    std::string description;
    std::optional<Shape> shape;
    std::optional<docx::Grid> table;
    std::optional<std::vector<docx::Run>> paragraph;
    docx::Fmt format;
    std::uint8_t level = 0;
    std::unordered_map<std::string, std::string> relationships;
    // The Markdown the blocks may still take; once cut, `run` stops.
    docx::Room room;
    std::size_t skip_depth = 0;
    bool notes = false;
    bool in_text = false;
    bool in_picture = false;

  private:
    void close_paragraph();
    void close_table();
    void close_shape();
    void picture(const xml::Event& blip);

    // The names in `pictures`, so that a slide of many pictures is not quadratic to walk.
    std::unordered_set<std::string> picture_names_;
};

}  // namespace ostrel_content::pptx
