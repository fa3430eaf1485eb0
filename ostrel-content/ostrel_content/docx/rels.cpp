/*
 * Reads relationship parts and looks up attributes. A relationship part becomes a list in document
 * order, which can then be folded into a map from id to target, and the attribute lookup serves
 * both this reader and the other part readers.
 */
#include "ostrel_content/docx/rels.hpp"

#include <utility>

namespace ostrel_content::docx {

std::vector<Rel> relationships(std::string_view text) {
    std::vector<Rel> out;
    xml::Reader reader(text);
    for (;;) {
        auto ev = reader.next();
        // A parse error ends the loop just as the end of the text does, which keeps the entries
        // gathered so far.
        if (!ev || ev->type == xml::Event::Eof) break;
        if ((ev->type != xml::Event::Start && ev->type != xml::Event::Empty) || ev->name != "Relationship") {
            continue;
        }
        auto id = attr(*ev, "Id");
        auto target = attr(*ev, "Target");
        if (!id || !target) continue;
        const auto mode = attr(*ev, "TargetMode");
        out.push_back(Rel{std::move(*id), attr(*ev, "Type").value_or(""), std::move(*target),
                          mode && *mode == "External"});
    }
    return out;
}

std::unordered_map<std::string, std::string> rels(std::vector<Rel> list) {
    std::unordered_map<std::string, std::string> map;
    map.reserve(list.size());
    for (Rel& r : list) map.insert_or_assign(std::move(r.id), std::move(r.target));
    return map;
}

std::optional<std::string> attr(const xml::Event& element, std::string_view name) {
    const xml::Attr* a = element.find(name);
    if (!a) return std::nullopt;
    std::string scratch;
    // The value may lie in `scratch`, which ends with this call, so the caller gets a copy.
    const auto v = xml::value(a->raw, scratch);
    if (!v) return std::nullopt;
    return std::string(*v);
}

}  // namespace ostrel_content::docx
