/*
 * Chooses the kind of tab for a vault file, compares tabs, numbers open ones and makes their
 * titles. The kind set by `of_file` decides which of the other fields count: equality and titles
 * both switch on it and read only the fields that belong to it. The id counter is the one piece of
 * shared state; everything else works on the values passed in.
 */
#include "ostrel_core/workspace/tab.hpp"

#include <atomic>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::workspace {

namespace {

// Holds the id the next tab will get.
std::atomic<std::uint64_t> next_id{1};

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The host part of a web address: after the first "://" up to the next one, cut before the first "/".
std::string host_of(std::string_view address) {
    std::string_view rest = address;
    if (auto at = rest.find("://"); at != std::string_view::npos) {
        rest = rest.substr(at + 3);
        // A second "://" ends the host too, and without a first one the text is searched from its
        // start.
        if (auto next = rest.find("://"); next != std::string_view::npos) rest = rest.substr(0, next);
    }
    if (auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
    return std::string(rest);
}

// The first 7 bytes of a rev, unless the 8th byte falls inside a character (then the whole rev).
std::string_view short_rev(std::string_view rev) {
    if (rev.size() <= 7) return rev;
    const auto eighth = static_cast<unsigned char>(rev[7]);
    // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting before it would split
    // that character.
    if ((eighth & 0xC0) == 0x80) return rev;
    return rev.substr(0, 7);
}

std::string shown_text(std::string_view bytes) {
    return paths::shown(Path(bytes));
}

}  // namespace

Tab Tab::of_file(const Path& path) {
    // The test is on the lowered text, not on the extension, so a file named just ".MD" is a note
    // as well.
    const std::string lower = text::lower(paths::rel_str(path));
    Kind kind = File;
    if (ends_with(lower, ".md")) {
        kind = Note;
    } else if (ends_with(lower, ".canvas")) {
        kind = Canvas;
    } else if (ends_with(lower, ".base")) {
        kind = Base;
    } else if (paths::is_script(path)) {
        kind = Script;
    }
    return Tab{kind, path, std::nullopt, {}};
}

// Ids and modes belong to `TabS` and play no part here, so two empty tabs, two graph tabs or two
// agent tabs are equal.
bool operator==(const Tab& a, const Tab& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Tab::Note:
        case Tab::Canvas:
        case Tab::Base:
        case Tab::File:
        case Tab::Script:
        case Tab::Output:
            return a.path == b.path;
        case Tab::Changes:
            // A tab without a rev differs from one with a rev on the same path.
            return a.path == b.path && a.rev == b.rev;
        case Tab::Web:
            return a.address == b.address;
        case Tab::Empty:
        case Tab::Agent:
        case Tab::Graph:
            return true;
    }
    return true;
}

std::string_view mode_word(Mode mode) {
    switch (mode) {
        case Mode::Source:
            return "source";
        case Mode::Reading:
            return "reading";
        // Live leaves the switch and shares the final return, so a value outside the enum also
        // reads as "live".
        case Mode::Live:
            break;
    }
    return "live";
}

TabS TabS::make(Tab tab, Mode mode) {
    // `fetch_add` gives the value before the addition, so the first id is 1. Relaxed order is
    // enough because only the uniqueness of the number matters, not the order of other memory.
    return TabS{std::move(tab), next_id.fetch_add(1, std::memory_order_relaxed), mode};
}

std::string tab_title(const Tab& tab) {
    switch (tab.kind) {
        case Tab::Empty:
            return std::string(i18n::tr("New tab"));
        case Tab::Note:
        case Tab::Canvas:
        case Tab::Base:
        case Tab::File:
            // The stem drops the extension; scripts and changes tabs below keep the full file
            // name.
            return shown_text(tab.path.stem());
        case Tab::Script:
            return shown_text(tab.path.file_name());
        case Tab::Output:
            return "\u25B6 " + shown_text(tab.path.stem());
        case Tab::Changes: {
            std::string inner = tab.rev ? std::string(short_rev(*tab.rev)) : std::string(i18n::tr("changes"));
            return shown_text(tab.path.file_name()) + " (" + inner + ")";
        }
        case Tab::Agent:
            return std::string(i18n::tr("Agent"));
        case Tab::Graph:
            return std::string(i18n::tr("Graph view"));
        case Tab::Web:
            return host_of(tab.address);
    }
    return {};
}

}  // namespace ostrel_core::workspace
