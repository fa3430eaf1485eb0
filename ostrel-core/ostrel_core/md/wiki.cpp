/*
 * Takes wiki links apart and derives lists from them. The alias is split off before the target is
 * searched for "#", so a "#" in an alias does not count as an anchor. The list functions walk what
 * `links` returns, pass over Markdown links and work on trimmed targets.
 */
#include "ostrel_core/md/wiki.hpp"

#include "ostrel_core/md/links.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {

std::pair<std::string_view, std::optional<std::string_view>> link_split(std::string_view inside) {
    std::size_t bar = inside.find('|');
    if (bar == std::string_view::npos) return {inside, std::nullopt};
    std::size_t k = bar;
    while (k > 0 && inside[k - 1] == '\\') --k;
    // An odd run of backslashes loses its last one: `a\|b` has `bar` 2 and `k` 1, so the target is
    // "a". With two backslashes before the bar both stay.
    std::size_t target_end = (bar - k) % 2 == 1 ? bar - 1 : bar;
    return {inside.substr(0, target_end), inside.substr(bar + 1)};
}

std::string_view link_target(std::string_view inside) {
    std::string_view target = link_split(inside).first;
    return target.substr(0, target.find('#'));
}

std::pair<std::string_view, std::string> wiki_parts(std::string_view inside) {
    auto [target, alias] = link_split(inside);
    if (alias) return {target, std::string(*alias)};
    std::size_t hash = inside.find('#');
    if (hash == std::string_view::npos) return {inside, std::string(inside)};
    std::string_view anchor = inside.substr(hash + 1);
    // `min` covers an anchor that is empty or all "^", where the search gives `npos`. "Note#^id"
    // shows "Note > id".
    anchor.remove_prefix(std::min(anchor.find_first_not_of('^'), anchor.size()));
    if (hash == 0) return {inside, std::string(anchor)};
    std::string shown(inside.substr(0, hash));
    shown += " > ";
    shown += anchor;
    return {inside, std::move(shown)};
}

std::vector<std::pair<std::string, std::string>> wikilinks(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Link& link : links(text)) {
        if (link.markdown) continue;
        std::string_view inside = link.text.view();
        std::string_view target = text::trim(link_target(inside));
        // A link within the same note, such as "#Goals", has an empty target and is left out.
        if (target.empty()) continue;
        std::optional<std::string_view> alias = link_split(inside).second;
        out.emplace_back(std::string(target), std::string(alias ? *alias : inside));
    }
    return out;
}

std::vector<std::string> embeds(std::string_view text) {
    std::vector<std::string> out;
    for (const Link& link : links(text)) {
        if (link.markdown || !link.embed) continue;
        std::string_view target = text::trim(link_target(link.text.view()));
        if (!target.empty()) out.emplace_back(target);
    }
    return out;
}

std::vector<std::string_view> link_lines(std::string_view text,
                                         const std::function<bool(std::string_view)>& test) {
    std::vector<std::string_view> out;
    std::size_t last_line_start = std::string_view::npos;
    for (const Link& link : links(text)) {
        if (link.markdown || !test(text::trim(link_target(link.text.view())))) continue;
        // At position 0, `link.start - 1` would wrap around.
        std::size_t prev = link.start == 0 ? std::string_view::npos : text.rfind('\n', link.start - 1);
        std::size_t ls = prev == std::string_view::npos ? 0 : prev + 1;
        // Comparing with the last line taken is enough only as long as `links` yields its links in
        // text order. `test` has already run by then, so it is called for further links on a taken
        // line too.
        if (ls == last_line_start) continue;
        std::size_t le = text.find('\n', link.start);
        out.push_back(text.substr(ls, (le == std::string_view::npos ? text.size() : le) - ls));
        last_line_start = ls;
    }
    return out;
}

}  // namespace ostrel_core::md
