/*
 * Builds the rows of a diff page for one width, going as far as the data allows. After the title
 * it stops at the first case that applies: no repository, nothing read yet, a problem without a
 * file, or a diff that a sentence describes. Only a diff with lines to show gets an index, and
 * that comes last, because the number of rows built so far tells the index where the diff part
 * starts.
 */
#include "ostrel_tui/git/diff_page.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/git/diff_index.hpp"
#include "ostrel_tui/look/look.hpp"

namespace ostrel_tui::git {

namespace diff_page_cpp {

using ostrel_core::git::FileDiff;
using ostrel_core::git::Tone;
using ostrel_core::i18n::tr;
using termkit::Span;
using termkit::Style;

// Converted before wrapping, so the width is counted on the text as drawn. One text may give
// several rows, so the head's height depends on the page width.
void add(read::Page& page, std::string_view text, Style style, std::size_t width) {
    for (std::string& row : draw::wrap_words(ostrel_core::i18n::visible(text), width))
        page.rows.emplace_back(Span(std::move(row), style));
}

// The sentence a diff without lines says instead, or none when it has lines to show.
std::optional<std::string_view> instead(const FileDiff& d) {
    // The order matters: binary and large are told even if lines are present, and an empty new or
    // deleted file is named as such before its mode is looked at.
    if (d.binary) return tr("This file is not text: its changes are not shown line by line.");
    if (d.large) return tr("This file is too large to compare line by line.");
    if (!d.lines.empty()) return std::nullopt;
    if (d.status == FileDiff::Added) return tr("A new file, and empty.");
    if (d.status == FileDiff::Deleted) return tr("The file is deleted; it was empty.");
    if (d.mode) return tr("Only the mode of the file changed, not its text.");
    return tr("No changes.");
}

}  // namespace diff_page_cpp

read::Page diff_page(const DiffSource& src) {
    using namespace diff_page_cpp;
    const std::size_t w = std::max<std::size_t>(src.width, 1);
    read::Page page;
    add(page, src.title, look::bold(), w);
    if (!src.repo) {
        // Without a repository there is nothing to compare: the state says why.
        for (const auto& [tone, text] : src.summary) {
            add(page, text, tone == Tone::Warn ? look::fg(termkit::Color::magenta, src.colours) : look::dim(),
                w);
        }
        return page;
    }
    add(page,
        src.commit ? tr("This commit against the one before it.")
                   : tr("The last commit against the file as it is saved."),
        look::dim(), w);
    add(page, tr("v: side by side / one column · o: open the file"), look::dim(), w);
    page.rows.emplace_back();
    const ostrel_core::git::Diff* diff = src.diff;
    if (diff == nullptr || (!diff->problem && !diff->file)) {
        add(page, tr("Reading the changes…"), look::dim(), w);
        return page;
    }
    // A problem does not end the page by itself: when a file came with it, the diff follows below.
    if (diff->problem) add(page, diff->problem->text(), look::fg(termkit::Color::magenta, src.colours), w);
    if (!diff->file) return page;
    if (const std::optional<std::string_view> said = instead(*diff->file)) {
        add(page, *said, look::dim(), w);
        return page;
    }
    auto index = std::make_shared<DiffIndex>(index_diff(*diff->file, w, src.side_by_side, page.rows.size()));
    // index_diff fills in the layout only, so path and commit are added before the index goes to
    // the page.
    index->path = src.path;
    index->commit = src.commit;
    // One blank row per index entry: 4 head rows and 10 entries make 14 rows, and page row 4 is
    // at[0].
    page.rows.resize(page.rows.size() + index->at.size());
    page.diff = std::move(index);
    return page;
}

}  // namespace ostrel_tui::git
