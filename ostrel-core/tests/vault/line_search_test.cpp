#include "ostrel_core/vault/internal/line_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault {
namespace {

// Per note found, its position, the number of its matching lines and the first few of them (those kept),
// as numbers and shown texts.
struct Note {
    std::size_t note = 0;
    std::size_t total = 0;
    std::vector<std::pair<std::uint64_t, std::string>> lines;
    friend bool operator==(const Note&, const Note&) = default;
};
using Shown = std::vector<Note>;

// The search as plainly as it can be said: every line lower-cased, trimmed and cut to 140 characters; a
// note found only by its name listed with no lines. Of a note's lines the first few are kept.
Shown plain_search(std::span<const note::Note> notes, std::string_view query) {
    Shown out;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        std::vector<std::pair<std::uint64_t, std::string>> lines;
        std::string_view s = notes[i].text();
        std::uint64_t number = 0;
        for (std::size_t start = 0;; ++number) {
            std::size_t end = s.find('\n', start);
            std::string_view line = s.substr(start, end == std::string_view::npos ? s.npos : end - start);
            if (text::lower(line).find(query) != std::string::npos) {
                std::string_view t = text::trim(line);
                std::size_t cut = 0;
                for (std::size_t n = 0; n < 140 && cut < t.size(); ++n) cut += text::decode_at(t, cut).len;
                lines.emplace_back(number, std::string(t.substr(0, cut)));
            }
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        if (!lines.empty() || text::lower(notes[i].name).find(query) != std::string::npos) {
            const std::size_t total = lines.size();
            lines.resize(std::min(total, Vault::LineHits::kept));
            out.push_back({i, total, std::move(lines)});
        }
    }
    return out;
}

// The hits as the plain search gives them: each line's text read from its note.
Shown shown(std::span<const note::Note> notes, const Vault::LineHits& hits) {
    Shown out;
    for (const Vault::LineHits::Found& f : hits.found) {
        std::vector<std::pair<std::uint64_t, std::string>> lines;
        for (const Vault::LineHits::Line& line : hits.lines_of(f))
            lines.emplace_back(line.number, Vault::LineHits::line_text(notes[f.note].text(), line));
        out.push_back({f.note, f.total, std::move(lines)});
    }
    return out;
}

// Notes read on any number of threads give the plain answer in note order: fewer and more notes than
// threads, empty notes, notes found by name only, characters whose lower case differs in length or is
// ASCII, line ends of both kinds, matches at the ends of lines and texts, lines longer than the cut.
TEST(SearchNotes, SameForAnyNumberOfThreads) {
    const std::vector<std::string> texts = {
        "",
        "garden\n",
        "  a GARDEN path  \r\nnothing\r\nends in garden",
        "\u0130ndex \u212Aey\ninkwell",
        "Stra\u00DFe \u03A3\u03A3 garden \u00E9t\u00E9\n",
        std::string(30, ' ') + std::string(200, 'g') + "arden \u00E9" + std::string(150, 'x') + "\n",
        "\n\n\ngarden at line four\n",
        "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9 garden " + std::string(300, 'x') + "\n",
        // More matching lines than are kept, on the byte path and (for "i" and "k") the lower-case one.
        "garden 1\ngarden 2\n\nGARDEN 3\ngarden 4\ngarden 5",
        "\u0130nk garden\nink\nINK\n\nink 4\nink 5\n",
    };
    std::vector<note::Note> notes;
    for (std::size_t i = 0; i < 40; ++i) {
        std::string name = i % 9 == 0 ? "Garden plans " : "Note ";
        notes.push_back(note::Note::with_eol(Path(name + std::to_string(i) + ".md"), texts[i % texts.size()],
                                             md::Eol::Lf));
    }
    ASSERT_FALSE(plain_search(notes, "garden").empty());
    for (const char* query : {"garden", "in", "k", "\u00DF", "\u03C3", "plans", "xxx", "", "e\nn"}) {
        for (std::size_t count : {1u, 3u, 5u, 40u}) {
            std::span<const note::Note> some(notes.data(), count);
            const Shown expected = plain_search(some, query);
            for (std::size_t threads : {1u, 2u, 3u, 8u, 64u}) {
                SCOPED_TRACE(std::string("query \"") + query + "\", " + std::to_string(count) + " notes, " +
                             std::to_string(threads) + " threads");
                EXPECT_EQ(shown(some, search_notes(some, query, threads)), expected);
            }
        }
    }
}

// Typing on at a query narrows the last search: refining the earlier hits gives what a new search gives,
// for short lines and lines longer than the shown cut, for names, for characters whose lower case differs
// in length, and for queries that begin or end with white space.
TEST(SearchNotes, NarrowingGivesWhatANewSearchGives) {
    const std::vector<std::string> texts = {
        "garden\nGarden Path\nno\n",
        std::string(30, ' ') + std::string(200, 'g') + "arden \u00E9" + std::string(150, 'x') + "\n",
        "Stra\u00DFe garden\n\u0130ndex in\ninkwell\n",
        "nothing here\n",
        "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9 garden at " + std::string(300, 'x') + "\ngarden at\n",
        // More lines than are kept: those that hold the longer query among the kept ones, after them, both.
        "g1\ng2\nink 3\ng4 garden\ngarden path\n\u0130NK GARDEN\ngarden x 7",
        "garden a\ng\ngarden b\ng\ng\ngarden c\ninkwell garden d\n",
    };
    std::vector<note::Note> notes;
    for (std::size_t i = 0; i < 15; ++i) {
        std::string name = i % 4 == 0 ? "Garden index " : "Note ";
        notes.push_back(note::Note::with_eol(Path(name + std::to_string(i) + ".md"), texts[i % texts.size()],
                                             md::Eol::Lf));
    }
    const std::pair<const char*, const char*> steps[] = {
        {"g", "garden"}, {"gar", "garden at"}, {"ar", "garden path"},
        {"i", "index"},  {"in", "ink"},        {"\u00DF", "stra\u00DFe"},
        {"x", "xxxx"},   {"den", "garden x"},  {"g", "garden "},
        {"x", " xxx"},
    };
    for (const auto& [before, now] : steps) {
        SCOPED_TRACE(std::string(before) + " -> " + now);
        const Vault::LineHits refined = refine_hits(notes, search_notes(notes, before, 1), now);
        EXPECT_EQ(shown(notes, refined), plain_search(notes, now));
        EXPECT_EQ(refined, search_notes(notes, now, 1));
    }
}

}  // namespace
}  // namespace ostrel_core::vault
