// The relationship parts of a package ("word/_rels/document.xml.rels") and the attribute lookup that every
// converter of package parts uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::docx {

// One relationship: its id, type URI (empty when missing), target as written and whether TargetMode is
// exactly "External". Targets are not resolved here; each converter has its own rule.
struct Rel {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;

    bool operator==(const Rel&) const = default;
};

// The "Relationship" elements of a relationship part in document order; an element without Id or Target is
// left out. A damaged part gives the relationships before the damage.
std::vector<Rel> relationships(std::string_view xml);

// Id to target; a later relationship with the same id replaces an earlier one.
std::unordered_map<std::string, std::string> rels(std::vector<Rel> list);

// The normalised value of the element's first attribute with exactly this qualified name ("w:val" is not
// "val"); none when missing or when its value holds an undefined entity.
std::optional<std::string> attr(const xml::Event& element, std::string_view name);

}  // namespace ostrel_content::docx
