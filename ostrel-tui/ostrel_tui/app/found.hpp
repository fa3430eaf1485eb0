// The hits of a find kept between their uses: the find line needs them after every change of its query,
// at every find action and on every frame, and finding on a long page takes a while. `Found` holds the
// hits of the last query on the last page and gives them again while both stay the same. To find fast on
// a long page it keeps, per page, the page's texts one after the other in one buffer with their segs
// beside them, so a search walks memory in order instead of a hundred thousand small strings; a query
// that grew from an earlier one (typed on, or typed back to with Backspace) is looked for only in the
// texts that held that one. A hit is kept as where it lies in its text and where it starts on the page;
// its stretches are made only for the hits asked for (those on the rows shown, the current one), so a
// query that matches on most rows costs a few bytes per hit and no allocation of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/read/page.hpp"

namespace ostrel_tui::app {

using Hits = std::shared_ptr<const std::vector<read::Hit>>;

// The hits of one query on one page.
class Found {
  public:
    // The hits of `query` on `page`, as `read::Page::find` gives them, every one made in full; never null.
    Hits on(const std::shared_ptr<const read::Page>& page, std::string_view query);
    // Readies the search of `page` ahead of the first query (the find line opened on it).
    void prepare(const std::shared_ptr<const read::Page>& page);

    // Looks for `query` on `page` unless it is the query last looked for there; the number of hits. No
    // page or an empty query has none.
    std::size_t look(const std::shared_ptr<const read::Page>& page, std::string_view query);
    // What follows is about the hits of the last `look`, sorted as `read::Page::find` sorts them.
    std::size_t size() const { return at_.size(); }
    // The index of the first hit on `row` or below it; `size()` when there is none.
    std::size_t first_from(std::size_t row) const;
    // Hit `i` (less than `size()`) in full.
    read::Hit hit(std::size_t i) const;
    // The hits that may show on the page rows [first, end), in full and in order, and the index of the
    // first of them among all hits.
    struct Shown {
        std::vector<read::Hit> hits;
        std::size_t first = 0;
    };
    Shown shown(std::size_t first, std::size_t end) const;

  private:
    // A page's texts laid out for searching.
    struct Index {
        std::string folded;                   // every text, ASCII capitals made small, one after the other
        std::vector<std::size_t> starts;      // where text i begins in `folded`; one more entry: the end
        std::vector<bool> ascii;              // whether text i is ASCII only
        std::vector<read::Seg> segs;          // the segs of every text, one after the other
        std::vector<std::size_t> seg_starts;  // where the segs of text i begin; one more entry: the end
    };
    // One hit: the byte range [start, end) of its text and the page row and column where it starts (as
    // `read::Hit::row` and `col`). A page never holds 4 GiB of text or rows.
    struct At {
        std::uint32_t text = 0;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint32_t row = 0;
        std::uint32_t col = 0;
    };
    // A query looked for, and the texts whose lower-case form holds it, ascending.
    struct Level {
        std::string needle;
        std::vector<std::size_t> texts;
    };

    void index(const read::Page& page);
    std::span<const read::Seg> segs_of(std::size_t text) const;
    // The hits of `needle` (lower-cased) in the texts `among` (every text when null) into `at_`, sorted;
    // the texts that hold it go to `holding`.
    void search(const read::Page& page, const std::string& needle, const std::vector<std::size_t>* among,
                std::vector<std::size_t>& holding);

    // The page the index and hits are of; a page that went away can never be asked for again.
    std::weak_ptr<const read::Page> page_;
    Index index_;
    // The lower-case query of `at_`; empty when nothing was looked for since the page was prepared.
    std::string query_;
    std::vector<At> at_;
    // The most rows below its first that a hit of `at_` reaches.
    std::size_t reach_ = 0;
    // Queries looked for on this page, each a prefix of the next; the last is `query_`.
    std::vector<Level> levels_;
    // `at_` made in full, once asked for.
    Hits full_;
};

}  // namespace ostrel_tui::app
