#include "ostrel_tui/reading/found.hpp"

#include <utility>

namespace ostrel_tui::reading {

Hits Found::on(const std::shared_ptr<const read::Page>& page, std::string_view query) {
    static const Hits none = std::make_shared<const std::vector<read::Hit>>();
    if (!page || query.empty()) return none;
    const std::shared_ptr<const read::Page> last = page_.lock();
    const bool same_page = last && last.get() == page.get();
    if (same_page && hits_ && query == query_) return hits_;
    // Lower-casing maps character by character, so a text whose lower-case form holds the longer query
    // holds every start of it.
    const bool grew = same_page && hits_ && !query_.empty() && query.starts_with(query_);
    std::vector<std::size_t> holding;
    std::vector<read::Hit> hits = page->find(query, grew ? &texts_ : nullptr, &holding);
    page_ = page;
    query_ = std::string(query);
    texts_ = std::move(holding);
    hits_ = std::make_shared<const std::vector<read::Hit>>(std::move(hits));
    return hits_;
}

}  // namespace ostrel_tui::reading
