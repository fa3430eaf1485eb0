/*
 * Answers whether a kind of change is allowed from two lists in memory, and keeps the lasting one
 * in step with a JSON file. Reading goes from the file's bytes through `parsed` and its SAX
 * handler to a map, of which `follow` keeps only the open vault's list. Writing goes the other way
 * in `set_always`: under the lock it reads the file afresh, runs `update` on the map, and replaces
 * the file with what `written` gives. `last_read` ties the two paths together, since bytes equal
 * to it are not parsed again. A vault has to be set through `follow` or `at` before `set_always`
 * can write anything.
 */
#include "ostrel_agent/allow/allowed.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/settings/lock.hpp"
#include "ostrel_core/settings/store.hpp"

namespace ostrel_agent::allow {

namespace {

namespace errors = ostrel_core::errors;
using nlohmann::json;

// The position is the numeric value of the `Change`, so the order must match the enum:
// "edit_script" at index 1 is the kind with value 1. Reordering would change what existing files
// mean.
constexpr std::array<std::string_view, ostrel_core::agent::kChanges> kNames = {
    "edit",        "edit_script",   "python_notes", "python_files", "python_scripts",
    "python_move", "python_delete", "git",          "git_remote",
};

constexpr std::string_view kFileName = "agent-allowed.json";

errors::Error unreadable(std::string_view why) {
    std::string text(kFileName);
    text += " could not be read (";
    text += why;
    text += "); it is left as it is";
    return errors::Error::own(errors::ErrorKind::InvalidData, std::move(text));
}

// Reads the file's one shape as it goes: an object whose values are lists of kind names. Whatever else
// stands there stops the reading with why, so that nothing of a file this app does not understand is ever
// dropped by writing it back.
class MapReader final : public nlohmann::json_sax<json> {
  public:
    Map map;
    std::string why;

    bool null() override { return other(); }
    bool boolean(bool) override { return other(); }
    bool number_integer(number_integer_t) override { return other(); }
    bool number_unsigned(number_unsigned_t) override { return other(); }
    bool number_float(number_float_t, const string_t&) override { return other(); }
    bool binary(binary_t&) override { return other(); }
    bool string(string_t& text) override {
        // Names count only inside a list; a string as the whole document or as a key's direct
        // value is refused.
        if (depth_ != 2) return other();
        std::optional<Change> change = named(text);
        if (!change) return stop("“" + text + "” is no kind of change");
        list_->push_back(*change);
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ != 0) return other();
        depth_ = 1;
        return true;
    }
    bool key(string_t& key) override {
        // `start_array` makes the map entry even for an empty list, so a second use of a key is
        // caught after `"k": []` too.
        if (map.contains(key)) return stop("“" + key + "” is given twice");
        key_ = key;
        return true;
    }
    bool end_object() override {
        depth_ = 3;  // nothing may follow
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ != 1) return other();
        depth_ = 2;
        // The pointer stays good while the list fills, because `std::map` does not move its
        // elements.
        list_ = &map[key_];
        return true;
    }
    bool end_array() override {
        depth_ = 1;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // The reader's own words without its code number, and without the bytes it quotes.
        std::string_view what = e.what();
        // Turns "[json.exception.parse_error.101] parse error at …" into "parse error at …".
        if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != what.npos) {
            what.remove_prefix(end + 2);
        }
        if (const auto quote = what.find("; last read:"); quote != what.npos) what = what.substr(0, quote);
        return stop(std::string(what));
    }

  private:
    bool other() {
        if (depth_ == 0) return stop("it holds no JSON object");
        return stop("the value of “" + key_ + "” is no list of names");
    }
    // Returning false makes the parser stop, and the first reason given is the one kept.
    bool stop(std::string text) {
        if (why.empty()) why = std::move(text);
        return false;
    }

    // 0 before the object, 1 inside it, 2 inside a list, 3 after its end. For `{"k": ["edit"]}` it
    // runs 0, 1, 2, 1, 3.
    int depth_ = 0;
    std::string key_;
    std::vector<Change>* list_ = nullptr;
};

// Sorts by enum value, which is the order of `kNames`.
void in_order(std::vector<Change>& list) {
    std::stable_sort(list.begin(), list.end());
}

void drop(std::vector<Change>& list, Change change) {
    std::erase(list, change);
}

// The vault's list in a map read from the file, without `git_remote`.
std::vector<Change> entry_of(const Map& map, const Path& vault) {
    auto it = map.find(ostrel_core::paths::path_key(vault));
    std::vector<Change> list = it == map.end() ? std::vector<Change>{} : it->second;
    drop(list, Change::GitRemote);
    return list;
}

// The file's bytes, or why they cannot be had (a missing file included).
Result<std::string> file_bytes() {
    Result<Path> at = path();
    if (!at) return std::unexpected(at.error());
    return ostrel_core::settings::read_bytes(*at);
}

}  // namespace

std::string_view name(Change change) {
    const auto i = static_cast<std::size_t>(change);
    return i < kNames.size() ? kNames[i] : std::string_view();
}

std::optional<Change> named(std::string_view text) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == text) return static_cast<Change>(i);
    }
    return std::nullopt;
}

Result<Path> path() {
    std::optional<Path> dir = ostrel_core::settings::data_dir();
    if (!dir) {
        return std::unexpected(
            errors::Error::own(errors::ErrorKind::Unavailable, "the app has no data folder"));
    }
    return *dir / kFileName;
}

Result<Map> parsed(std::string_view bytes) {
    MapReader reader;
    // The final `true` is strict mode: anything but white space after the object is an error.
    if (!json::sax_parse(bytes, &reader, json::input_format_t::json, true)) {
        return std::unexpected(unreadable(reader.why.empty() ? "it is no JSON" : reader.why));
    }
    return std::move(reader.map);
}

std::string written(const Map& map) {
    json out = json::object();
    for (const auto& [key, list] : map) {
        json names = json::array();
        for (Change c : list) names.push_back(name(c));
        out[key] = std::move(names);
    }
    // With `replace`, bytes of a key that are no valid UTF-8 come out as U+FFFD; the default
    // handler would throw here.
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void update(Map& map, const std::string& key, Change change, bool on) {
    // This goes over the whole map, not just `key`, so any update also clears such entries of
    // other vaults.
    std::erase_if(map, [](const auto& entry) { return ostrel_core::paths::ambiguous_key(entry.first); });
    std::vector<Change> list;
    if (auto it = map.find(key); it != map.end()) {
        list = std::move(it->second);
        map.erase(it);
    }
    drop(list, Change::GitRemote);
    // Dropping first keeps a kind from standing twice when it is allowed again. Allowing
    // `python_notes` on {edit, git} appends it, and sorting gives {edit, python_notes, git}.
    drop(list, change);
    if (on && change != Change::GitRemote) {
        list.push_back(change);
        in_order(list);
    }
    if (!list.empty()) map.emplace(key, std::move(list));
}

bool Allowed::allows(Change change) const {
    return std::ranges::find(session, change) != session.end() ||
           std::ranges::find(always, change) != always.end();
}

void Allowed::follow(const std::optional<Path>& folder) {
    if (!vault && !folder) return;
    if (!(vault && folder && *vault == *folder)) {
        vault = folder;
        session.clear();
        always.clear();
        last_read.reset();
        loaded = false;
        refresh = false;
    }
    Result<std::string> bytes = file_bytes();
    if (!bytes) {
        // The last read failed as well, so the list stays, and with it any change `set_always`
        // could hold in memory only.
        if (loaded && !last_read) return;
        always.clear();
        last_read.reset();
        loaded = true;
        return;
    }
    // Unchanged bytes leave `always` alone, including a change whose write failed. An empty
    // `last_read` equals no bytes, so after a failed read the file is parsed again.
    if (loaded && last_read == *bytes) return;
    always.clear();
    if (vault) {
        ++parses;
        // On a parse error `always` stays empty, yet the bytes are still remembered below, so a
        // damaged file is parsed once and not again until it changes.
        if (Result<Map> map = parsed(*bytes)) always = entry_of(*map, *vault);
    }
    last_read = std::move(*bytes);
    loaded = true;
}

void Allowed::at(const std::optional<Path>& folder) {
    const bool same = (!vault && !folder) || (vault && folder && *vault == *folder);
    if (same && loaded) return;
    follow(folder);
}

Status Allowed::set_always(Change change, bool on) {
    // Only allowing ends here; taking `git_remote` back goes on to the file, where `update`
    // removes it from the vault's list.
    if (change == Change::GitRemote && on) {
        if (std::ranges::find(session, change) == session.end()) session.push_back(change);
        return {};
    }
    if (!vault) return {};
    const std::string key = ostrel_core::paths::path_key(*vault);
    auto write = [&]() -> Result<std::string> {
        Result<Path> at = path();
        if (!at) return std::unexpected(at.error());
        const Path dir = at->parent();
        if (Status made = ostrel_core::fs::make_folders(dir, 0777); !made)
            return std::unexpected(made.error());
        // Held until the lambda returns, so that reading, changing and replacing are one step and
        // no other app's change made in between is lost.
        Result<ostrel_core::fs::File> lock = ostrel_core::settings::lock_held(dir);
        if (!lock) return std::unexpected(lock.error());
        Map map;
        Result<std::string> bytes = ostrel_core::settings::read_bytes(*at);
        // A missing file counts as an empty map; any other read error ends the call before
        // something is written.
        if (bytes) {
            Result<Map> read = parsed(*bytes);
            if (!read) return std::unexpected(read.error());
            map = std::move(*read);
        } else if (bytes.error().kind() != errors::ErrorKind::NotFound) {
            return std::unexpected(bytes.error());
        }
        update(map, key, change, on);
        std::string out = written(map);
        if (Status kept = ostrel_core::fs::write_replacing(*at, out); !kept)
            return std::unexpected(kept.error());
        auto it = map.find(key);
        // Set only after the write succeeded, and from the fresh map, so kinds another app allowed
        // for this vault arrive too.
        always = it == map.end() ? std::vector<Change>{} : it->second;
        return out;
    };
    Result<std::string> out = write();  // the lock is let go when `write` returns
    if (!out) {
        // `last_read` is left as it was, so a later `follow` that finds those same bytes keeps
        // this change.
        drop(always, change);
        if (on) {
            always.push_back(change);
            in_order(always);
        }
        return std::unexpected(out.error());
    }
    // Remembering the bytes just written spares the next `follow` from parsing this app's own
    // write.
    last_read = std::move(*out);
    return {};
}

void refreshed(Allowed& allowed, const std::optional<Path>& vault, Instant now,
               std::optional<Instant>& quiet) {
    if (!allowed.refresh) return;
    allowed.refresh = false;
    // The request is already cleared, so one made in the quiet second is dropped, not postponed.
    // After a read at 10.0 s, a request handled at 10.5 s does nothing and one at 11.0 s reads
    // again.
    if (quiet && *quiet > now) return;
    allowed.follow(vault);
    quiet = now + std::chrono::seconds(1);
}

}  // namespace ostrel_agent::allow
