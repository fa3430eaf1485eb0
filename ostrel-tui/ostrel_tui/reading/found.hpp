// The hits of a find kept between their uses: the find line needs them after every change of its query,
// at every find action and on every frame, and finding on a long page takes a while. `Found` holds the
// hits of the last query on the last page and gives them again while both stay the same; a query that
// grew from the last one is looked for only in the texts that held the last one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/views/page.hpp"

namespace ostrel_tui::reading {

using Hits = std::shared_ptr<const std::vector<read::Hit>>;

// The hits of one query on one page.
class Found {
  public:
    // The hits of `query` (already lower-cased) on `page`, as `read::Page::find` gives them; never null.
    Hits on(const std::shared_ptr<const read::Page>& page, std::string_view query);

  private:
    // The page the hits are of; a page that went away can never be asked for again.
    std::weak_ptr<const read::Page> page_;
    std::string query_;
    // The indexes of the page's texts whose lower-case form holds `query_`.
    std::vector<std::size_t> texts_;
    Hits hits_;
};

}  // namespace ostrel_tui::reading
