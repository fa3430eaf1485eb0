/*
 * Shapes a script's text into a property value, with the present value deciding between list and
 * scalar and the key deciding only when there is none. Lists are read as flow items or split at
 * commas, then both paths share the clean-up of tags and empty items.
 */
#include "ostrel_core/bases/typed.hpp"

#include <string>
#include <vector>

#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases {

std::optional<props::Val> typed(std::string_view key, const props::Val* current,
                                std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    bool list = current != nullptr ? std::holds_alternative<props::List>(*current)
                                   : key == "aliases" || key == "tags";
    if (!list) {
        const auto* scalar = current != nullptr ? std::get_if<props::Scalar>(current) : nullptr;
        return props::Scalar{std::string(*text), scalar != nullptr && scalar->quoted};
    }
    props::List out;
    if (auto items = props::flow_items(*text)) {
        out.items = std::move(*items);
    } else {
        std::size_t from = 0;
        for (;;) {
            std::size_t comma = text->find(',', from);
            std::string_view part =
                text->substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
            // Split items are never quoted, so the blank middle part of "a,,b" is dropped below.
            out.items.push_back(props::Item{std::string(ostrel_core::text::trim(part)), false});
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
    }
    if (key == "tags") {
        // "##a" becomes "a"; for "#" alone the search gives npos, which erases the whole text.
        for (props::Item& item : out.items) item.text.erase(0, item.text.find_first_not_of('#'));
    }
    // This runs after the "#" removal so that tags emptied by it go too; a quoted empty item
    // stays.
    std::erase_if(out.items, [](const props::Item& item) { return item.text.empty() && !item.quoted; });
    return out;
}

}  // namespace ostrel_core::bases
