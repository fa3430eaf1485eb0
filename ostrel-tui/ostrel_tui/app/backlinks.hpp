// The backlinks of the note the right sidebar shows, kept between frames: making them reads every
// backlinking note's text, so they are made again only when the note, the vault's links or a backlinking note
// change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::app {

class App;

// A note that links to the shown note, and the first of its lines holding such a link (trimmed; empty
// when no line resolves to the note).
struct Backlink {
    std::string name;
    ostrel_core::paths::Path path;
    std::string context;
    friend bool operator==(const Backlink&, const Backlink&) = default;
};

// The backlinks of one note with what they were made from: the note's path, the vault's generations of
// backlinks and link names, its numbers of notes and of other files, and the revision of each backlinking
// note (its context line is read from its text). Typing in the shown note changes none of them, nor does it
// need them compared again (`changes`).
struct BackCache {
    ostrel_core::paths::Path path;
    std::array<std::uint64_t, 4> counts{};
    std::vector<std::uint64_t> revs;
    std::shared_ptr<const std::vector<Backlink>> list;
    // The vault's `change_count` when the revisions were last found the same.
    std::uint64_t changes = 0;
};

// The backlinks of a note from the App's cache, made and stored there when the note, the vault's links
// or a backlinking note changed since (see `BackCache`).
std::shared_ptr<const std::vector<Backlink>> backlinks(const App& app, const ostrel_core::paths::Path& note);

}  // namespace ostrel_tui::app
