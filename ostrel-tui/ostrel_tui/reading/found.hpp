// The hits of a find kept between their uses: the find line needs them after every change of its query,
// at every find action and on every frame, and finding on a long page takes a while. `Found` holds the
// hits of the last query on the last page and gives them again while both stay the same. To find fast on
// a long page it keeps, per page, the page's texts one after the other in one buffer with their segs
// beside them, so a search walks memory in order instead of a hundred thousand small strings; a query
// that grew from the last one is looked for only in the texts that held the last one.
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
    // The hits of `query` on `page`, as `read::Page::find` gives them; never null.
    Hits on(const std::shared_ptr<const read::Page>& page, std::string_view query);
    // Readies the search of `page` ahead of the first query (the find line opened on it).
    void prepare(const std::shared_ptr<const read::Page>& page);

  private:
    // A page's texts laid out for searching.
    struct Index {
        std::string folded;                   // every text, ASCII capitals made small, one after the other
        std::vector<std::size_t> starts;      // where text i begins in `folded`; one more entry: the end
        std::vector<bool> ascii;              // whether text i is ASCII only
        std::vector<read::Seg> segs;          // the segs of every text, one after the other
        std::vector<std::size_t> seg_starts;  // where the segs of text i begin; one more entry: the end
    };
    void index(const read::Page& page);
    // The hits of `needle` (lower-cased) in the texts `among` (every text when null); the texts that hold
    // it go to `holding`.
    std::vector<read::Hit> search(const read::Page& page, const std::string& needle,
                                  const std::vector<std::size_t>* among,
                                  std::vector<std::size_t>& holding) const;

    // The page the index and hits are of; a page that went away can never be asked for again.
    std::weak_ptr<const read::Page> page_;
    Index index_;
    std::string query_;
    // The texts whose lower-case form holds `query_`.
    std::vector<std::size_t> texts_;
    Hits hits_;
};

}  // namespace ostrel_tui::reading
