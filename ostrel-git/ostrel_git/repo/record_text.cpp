/*
 * Turns a step's record into text and back. The text is one fact per line: a fixed head of seven
 * lines in a fixed order, then lines told apart by their first word. Paths, names and settings are
 * written as hex, so a blank or line feed in them cannot break the format. Reading is strict: an
 * unknown key, a malformed value or facts that do not fit the record's kind refuse the whole
 * record rather than part of it. Writer and reader must therefore be changed together.
 */
#include "ostrel_git/repo/record_text.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace ostrel_git::repo {

namespace record_text_cpp {

using record_text::number;

// Compared whole with the first line when reading, so a changed text here makes records already on
// disk unreadable.
constexpr std::string_view kFirst = "quondel update 1";

// Lower case only: an id with "A" to "F" is refused.
bool is_id(std::string_view s) {
    return s.size() == 40 &&
           std::ranges::all_of(s, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// These words are what stands in the record, so renaming one makes older records of that kind
// unreadable.
std::string_view kind_name(WorkUpdate::Kind k) {
    using K = WorkUpdate::Kind;
    switch (k) {
        case K::Forward:
            return "forward";
        case K::Conflicts:
            return "conflicts";
        case K::Abort:
            return "abort";
        case K::Resolve:
            return "resolve";
        case K::Commit:
            return "commit";
        case K::Conclude:
            return "conclude";
        case K::Settings:
            return "settings";
        case K::Refs:
            return "refs";
    }
    return "forward";
}

std::optional<WorkUpdate::Kind> kind_named(std::string_view name) {
    using K = WorkUpdate::Kind;
    // Searches through `kind_name`, so the words are spelled in one place. A new kind must be
    // added to this list as well as to the switch, or its records are written but not read back.
    for (K k : {K::Forward, K::Conflicts, K::Abort, K::Resolve, K::Commit, K::Conclude, K::Settings, K::Refs})
        if (kind_name(k) == name) return k;
    return std::nullopt;
}

// Gives "/" for "2f". Empty input gives an empty string, not a failure, so callers for whom an
// empty value makes no sense test for it themselves.
std::optional<std::string> bytes_of(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // The end is checked too, because from_chars is content with one digit: "4g" would
        // otherwise pass as 4.
        if (ec != std::errc() || end != hex.data() + i + 2) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

// "<path> <mode> <id> <mode> <id>", a "-" for each part of an entry that is not there.
std::optional<IndexChange> change_in(std::string_view text) {
    std::vector<std::string_view> parts;
    // Running up to and including the size keeps an empty last part: "a " gives "a" and "".
    // Doubled or trailing blanks thus change the count and are refused below, and the loop ends
    // because `at` moves past the size.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        parts.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    if (parts.size() != 5) return std::nullopt;
    IndexChange c;
    std::optional<std::string> path = bytes_of(parts[0]);
    if (!path || path->empty()) return std::nullopt;
    c.path = std::move(*path);
    const auto entry = [](std::string_view mode, std::string_view id, std::optional<IndexEntry>& out) {
        // An entry is absent only when both its parts are "-"; a "-" for the id alone is refused.
        if (mode == "-" && id == "-") return true;
        IndexEntry e;
        if (!number(mode, e.mode) || !is_id(id)) return false;
        e.id = std::string(id);
        out = std::move(e);
        return true;
    };
    if (!entry(parts[1], parts[2], c.staged) || !entry(parts[3], parts[4], c.before)) return std::nullopt;
    return c;
}

// "<path> <dev> <ino> <born>", then " <changed>" and " <pin>" where they are known.
std::optional<HeldLock> lock_in(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        parts.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    // The optional parts are told apart by position, so a pin can follow only where the change
    // time is given: five parts have no pin, six have one.
    if (parts.size() < 4 || parts.size() > 6) return std::nullopt;
    HeldLock l;
    std::optional<std::string> path = bytes_of(parts[0]);
    if (!path || path->empty() || !number(parts[1], l.dev) || !number(parts[2], l.ino) ||
        !number(parts[3], l.born) || (parts.size() > 4 && !number(parts[4], l.changed)))
        return std::nullopt;
    if (parts.size() > 5) {
        std::optional<std::string> pin = bytes_of(parts[5]);
        if (!pin || pin->empty()) return std::nullopt;
        l.pin = std::move(*pin);
    }
    l.path = std::move(*path);
    return l;
}

// "<path> <before> <written> <mode>", a "-" for a side without a file.
std::optional<FileWrite> file_in(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        parts.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    if (parts.size() != 4) return std::nullopt;
    FileWrite w;
    std::optional<std::string> path = bytes_of(parts[0]);
    if (!path || path->empty() || !number(parts[3], w.mode)) return std::nullopt;
    w.path = std::move(*path);
    for (auto [part, side] : {std::pair{parts[1], &w.before}, std::pair{parts[2], &w.written}}) {
        // The side stays unset, which stands for no file there; whatever else is in its place must
        // be a full id.
        if (part == "-") continue;
        if (!is_id(part)) return std::nullopt;
        *side = std::string(part);
    }
    return w;
}

}  // namespace record_text_cpp

namespace record_text {

// Two lower-case digits for each byte, high half first: "a b" becomes "612062".
std::string hex_of(std::string_view bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, a byte of 0x80 or above would be negative and index outside the
        // digits without this cast.
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string lock_line(const HeldLock& l) {
    // The change time is written even when it is 0, so the pin after it stays in sixth place,
    // where the reader expects it.
    std::string out = "lock " + hex_of(l.path) + " " + std::to_string(l.dev) + " " + std::to_string(l.ino) +
                      " " + std::to_string(l.born) + " " + std::to_string(l.changed);
    if (!l.pin.empty()) out += " " + hex_of(l.pin);
    return out;
}

}  // namespace record_text

std::string record_of(const WorkUpdate& u) {
    using namespace record_text_cpp;
    using namespace record_text;
    // These lines are written even when their value is empty, since the reader finds them by
    // position. Branch and log go in as they are, so neither may contain a line feed. An absent
    // `from` or `to` is written as "-".
    std::string out = std::string(kFirst) + "\nbranch " + u.branch + "\nfrom " + u.from.value_or("-") +
                      "\nto " + (u.to.empty() ? std::string("-") : u.to) + "\nkind " +
                      std::string(kind_name(u.kind)) + "\nlog " + u.log + "\npid " + std::to_string(u.pid) +
                      "\n";
    // Left out at their defaults; the reader then keeps those same defaults, so the round trip
    // loses nothing.
    if (u.start != 0) out += "start " + std::to_string(u.start) + "\n";
    if (!u.path.empty()) out += "path " + hex_of(u.path) + "\n";
    if (!u.name.empty()) out += "name " + hex_of(u.name) + "\n";
    const auto entry = [](const std::optional<IndexEntry>& e) {
        return e ? " " + std::to_string(e->mode) + " " + e->id : std::string(" - -");
    };
    for (const IndexChange& c : u.changes)
        out += "change " + hex_of(c.path) + entry(c.staged) + entry(c.before) + "\n";
    for (const auto& [key, value] : u.settings) out += "set " + hex_of(key) + " " + hex_of(value) + "\n";
    for (const HeldLock& l : u.locks) out += lock_line(l) + "\n";
    for (const FileWrite& w : u.files)
        out += "file " + hex_of(w.path) + " " + w.before.value_or("-") + " " + w.written.value_or("-") + " " +
               std::to_string(w.mode) + "\n";
    return out;
}

std::optional<WorkUpdate> update_in(std::string_view text) {
    using namespace record_text_cpp;
    using namespace record_text;
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        // A last line without its line feed shows that writing stopped midway, and its value may
        // be shortened yet still look valid, so the record is refused.
        if (lf == std::string_view::npos) return std::nullopt;  // cut short
        lines.push_back(text.substr(0, lf));
        text.remove_prefix(lf + 1);
    }
    constexpr std::string_view keys[] = {"branch ", "from ", "to ", "kind ", "log ", "pid "};
    // Seven lines are the first line and the six keys above; the access to `lines[i + 1]` below
    // relies on this check.
    if (lines.size() < 7 || lines[0] != kFirst) return std::nullopt;
    std::string_view v[6];
    for (std::size_t i = 0; i < 6; ++i) {
        if (!lines[i + 1].starts_with(keys[i])) return std::nullopt;
        v[i] = lines[i + 1].substr(keys[i].size());
    }
    const std::optional<WorkUpdate::Kind> kind = kind_named(v[3]);
    if (!kind) return std::nullopt;
    WorkUpdate u{std::string(v[0]), std::nullopt, v[2] == "-" ? std::string() : std::string(v[2]), *kind,
                 std::string(v[4])};
    if (v[1] != "-") u.from = std::string(v[1]);
    if (!number(v[5], u.pid)) return std::nullopt;
    for (std::size_t i = 7; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, blank);
        const std::string_view value = line.substr(blank + 1);
        std::optional<std::string> bytes;
        if (key == "start") {
            if (!number(value, u.start)) return std::nullopt;
        } else if (key == "path" && (bytes = bytes_of(value))) {
            u.path = std::move(*bytes);
        } else if (key == "name" && (bytes = bytes_of(value))) {
            u.name = std::move(*bytes);
        } else if (key == "change") {
            std::optional<IndexChange> c = change_in(value);
            if (!c) return std::nullopt;
            u.changes.push_back(std::move(*c));
        } else if (key == "lock") {
            std::optional<HeldLock> l = lock_in(value);
            if (!l) return std::nullopt;
            u.locks.push_back(std::move(*l));
        } else if (key == "free" && (bytes = bytes_of(value))) {
            // The lock was renamed into place or removed: the file at its path is no longer the step's.
            const std::string freed = std::move(*bytes);
            // Lines take effect in order, so this drops the locks noted so far at that path; a
            // "lock" line for the same path further down counts again.
            std::erase_if(u.locks, [&](const HeldLock& l) { return l.path == freed; });
        } else if (key == "file") {
            std::optional<FileWrite> w = file_in(value);
            if (!w) return std::nullopt;
            u.files.push_back(std::move(*w));
        } else if (key == "set") {
            const std::size_t between = value.find(' ');
            if (between == std::string_view::npos) return std::nullopt;
            std::optional<std::string> name = bytes_of(value.substr(0, between));
            std::optional<std::string> set = bytes_of(value.substr(between + 1));
            // A setting may have an empty value, but not an empty name.
            if (!name || name->empty() || !set) return std::nullopt;
            u.settings.emplace_back(std::move(*name), std::move(*set));
        } else {
            return std::nullopt;
        }
    }
    using K = WorkUpdate::Kind;
    // From here on the facts are checked against the kind. A record of settings has at least one
    // of them and names no branch or commit.
    if (u.kind == K::Settings) {
        if (!u.branch.empty() || u.from || !u.to.empty() || u.settings.empty()) return std::nullopt;
        return u;
    }
    if (u.kind == K::Refs) {
        // For references the log word is no free text: it must say which of the two operations
        // wrote them.
        if (!u.branch.empty() || u.from || !u.to.empty() || !u.settings.empty() ||
            (u.log != "fetch" && u.log != "push"))
            return std::nullopt;
        return u;
    }
    if (!u.settings.empty()) return std::nullopt;
    // A detached HEAD is accepted only when a merge is taken back or a file resolved; the other
    // kinds left here need a full branch name.
    const bool detached = u.branch == "HEAD";
    if ((!v[0].starts_with("refs/heads/") && !(detached && (u.kind == K::Abort || u.kind == K::Resolve))) ||
        (u.from && !is_id(*u.from)))
        return std::nullopt;
    // Resolving needs the path of its file but may go without a `to`; the remaining kinds need a
    // `to` that is a full id.
    if (u.kind == K::Resolve ? u.path.empty() || (!u.to.empty() && !is_id(u.to)) : !is_id(u.to))
        return std::nullopt;
    return u;
}

}  // namespace ostrel_git::repo
