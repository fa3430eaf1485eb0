/*
 * Takes a store through loads and saves on a real folder and checks the result, the files left
 * behind and the warning text. A test puts files into a Folder, loads, changes the settings it got
 * and calls save_within, which gives Written, Unchanged, Busy or an error. What the store
 * remembers from one call steers the next: the base text against which its own changes are found,
 * the file text it has seen, and whether writing is blocked. Two stores on one folder stand for
 * two programs. A few tests leave the store aside and check the choice of the settings folder and
 * the copying from an older one.
 */
#include "ostrel_core/settings/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ostrel_core/settings/lock.hpp"
#include "support/data_home.hpp"
#include "support/held_lock.hpp"
#include "support/temp_folder.hpp"

namespace store_test {

using ostrel_core::paths::Path;
using ostrel_core::settings::Loaded;
using ostrel_core::settings::Origin;
using ostrel_core::settings::Saved;
using ostrel_core::settings::Settings;
using ostrel_core::settings::Store;
using ostrel_test::exists_entry;
using ostrel_test::file_bytes;
using ostrel_test::mode_of;
using ostrel_test::put_file;
using std::chrono::milliseconds;

// With a zero wait, a lock held elsewhere is reported at once instead of being waited for.
constexpr milliseconds kNoWait{0};

// A settings folder in a fresh temporary folder.
struct Folder {
    // Has to stay the first member: dir and file are initialised from it, and members are
    // initialised in the order of their declaration.
    ostrel_test::TempFolder temp;
    Path dir = temp.path("Quondel");
    Path file = temp.path("Quondel/settings.json");

    Folder() { ::mkdir(dir.bytes().c_str(), 0755); }
    Path at(std::string_view name) const { return dir / Path(name); }
    std::vector<std::string> names() const { return ostrel_test::entries(temp.root() / "Quondel"); }
};

// dark is true by default, so changed(false) is a real change to the defaults, while changed(true)
// is one only against a file that has dark off.
Settings changed(bool dark) {
    Settings s;
    s.dark = dark;
    return s;
}

TEST(SettingsStore, MissingFileGivesTheDefaultsAndWritesNothing) {
    Folder f;
    Store store(f.dir);
    Loaded l = store.load();
    EXPECT_EQ(l.settings, Settings{});
    EXPECT_EQ(l.origin, Origin{Origin::Defaults{}});
    EXPECT_EQ(l.origin.warning(), std::nullopt);
    EXPECT_TRUE(f.names().empty());
    // The base already equals the text about to be saved, yet the first save below still writes,
    // because there is no file. Only the second one is Unchanged.
    EXPECT_EQ(store.base, Settings{}.to_json());
    // The first save writes even the defaults, owner-only.
    EXPECT_EQ(store.save_within(l.settings, kNoWait), Saved::Written);
    EXPECT_EQ(file_bytes(f.file), Settings{}.to_json());
    EXPECT_EQ(mode_of(f.file), 0600u);
    EXPECT_EQ(mode_of(f.at("settings.json.lock")), 0600u);
    EXPECT_EQ(store.save_within(l.settings, kNoWait), Saved::Unchanged);
}

TEST(SettingsStore, OlderFileIsConvertedAndWrittenAtOnce) {
    Folder f;
    // In the older file the values are strings: "no" has to become false, and the vaults are one
    // string with a line break between the paths.
    put_file(f.at("app.ron"), "{\"dark\": \"no\", \"vaults\": \"/a\\n/b\"}");
    Store store(f.dir);
    Loaded l = store.load();
    EXPECT_EQ(l.origin, Origin{Origin::Converted{}});
    EXPECT_EQ(l.origin.warning(), std::nullopt);
    EXPECT_FALSE(l.settings.dark);
    EXPECT_EQ(l.settings.vaults, (std::vector<Path>{Path("/a"), Path("/b")}));
    EXPECT_EQ(file_bytes(f.file), l.settings.to_json());
    EXPECT_EQ(mode_of(f.file), 0600u);
    // The load itself wrote the converted settings, so the store agrees with the file before any
    // save.
    EXPECT_TRUE(store.in_step);
    // The next start reads the new file.
    Store again(f.dir);
    // app.ron is still in the folder, so Read shows that settings.json goes before it and the
    // conversion is not repeated.
    EXPECT_EQ(again.load().origin, Origin{Origin::Read{}});
}

TEST(SettingsStore, DamagedFileIsKeptAsideAndReplacedOnTheFirstSave) {
    Folder f;
    put_file(f.file, "{\"dark\": fal", 0644);
    put_file(f.at("app.ron"), R"({"readable": "false"})");
    Store store(f.dir);
    Loaded l = store.load();
    EXPECT_FALSE(l.settings.readable);  // the older file stands in
    // The empty list means that the file as a whole could not be read; single values of a wrong
    // type would be named in it.
    ASSERT_EQ(l.origin, (Origin{Origin::Damaged{{}, f.at("settings.json.damaged")}}));
    EXPECT_EQ(l.origin.warning(),
              "Quondel: settings.json could not be read; the settings of before or the defaults are used; it "
              "is kept "
              "as " +
                  f.at("settings.json.damaged").bytes() + ".");
    EXPECT_EQ(file_bytes(f.at("settings.json.damaged")), "{\"dark\": fal");
    // The copy is owner-only although the damaged file was 0644, since it may hold the same
    // private values.
    EXPECT_EQ(mode_of(f.at("settings.json.damaged")), 0600u);
    EXPECT_EQ(file_bytes(f.file), "{\"dark\": fal");  // nothing replaced at load

    // The same damage at the next start reuses the copy; other damage takes the next name.
    EXPECT_EQ(Store(f.dir).load().origin, (Origin{Origin::Damaged{{}, f.at("settings.json.damaged")}}));
    // This parses as JSON but is not an object, so it counts as damage too.
    put_file(f.file, "[]");
    EXPECT_EQ(Store(f.dir).load().origin, (Origin{Origin::Damaged{{}, f.at("settings.json.damaged.1")}}));

    // This store loaded while the file held the cut-off text and meets "[]" only now. The load
    // just above has already kept that text as settings.json.damaged.1, and it is still there
    // after the file is replaced.
    EXPECT_EQ(store.save_within(l.settings, kNoWait), Saved::Written);
    EXPECT_EQ(file_bytes(f.file), l.settings.to_json());
    EXPECT_EQ(file_bytes(f.at("settings.json.damaged.1")), "[]");  // what the save replaced was kept too
}

TEST(SettingsStore, ValuesOfWrongTypesAreNamed) {
    Folder f;
    put_file(f.file, R"({"vaults": 5, "dark": "yes", "readable": false})");
    Store store(f.dir);
    Loaded l = store.load();
    // One bad value does not spoil the others: readable is still taken from the file.
    EXPECT_FALSE(l.settings.readable);
    // The names come as dark, vaults although the file has vaults first, so their order is not
    // that of the file.
    ASSERT_EQ(l.origin, (Origin{Origin::Damaged{{"dark", "vaults"}, f.at("settings.json.damaged")}}));
    EXPECT_EQ(
        l.origin.warning(),
        "Quondel: settings.json has values that could not be read (dark, vaults); the defaults stand in for "
        "them; it is kept as " +
            f.at("settings.json.damaged").bytes() + ".");
}

TEST(SettingsStore, DamageThatCannotBeKeptIsNotReplaced) {
    Folder f;
    put_file(f.file, "broken");
    put_file(f.at("settings.json.damaged"), "other");
    // Together with the plain name this fills all ten names for a copy, each with other content,
    // so none can be reused for "broken".
    for (int n = 1; n <= 9; ++n) put_file(f.at("settings.json.damaged." + std::to_string(n)), "other");
    Store store(f.dir);
    Loaded l = store.load();
    EXPECT_EQ(l.origin, (Origin{Origin::Damaged{{}, std::nullopt}}));
    EXPECT_EQ(
        l.origin.warning(),
        "Quondel: settings.json could not be read; the settings of before or the defaults are used; it could "
        "not be kept aside.");
    // The file is now the only place that holds the damaged text, so the save has to fail rather
    // than replace it.
    auto saved = store.save_within(changed(false), kNoWait);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().text(),
              "settings.json is damaged and could not be kept aside (every name for it is taken); it is not "
              "replaced");
    EXPECT_EQ(file_bytes(f.file), "broken");
}

TEST(SettingsStore, NewerFormatIsReadButNeverWritten) {
    Folder f;
    const std::string text = R"({"version": 2, "dark": false, "future": 1})";
    put_file(f.file, text);
    Store store(f.dir);
    Loaded l = store.load();
    EXPECT_FALSE(l.settings.dark);
    EXPECT_EQ(l.origin, Origin{Origin::Newer{2}});
    EXPECT_EQ(l.origin.warning(),
              "Quondel: settings.json was written by a newer version of Quondel (format 2, this one reads "
              "1); it is "
              "used as far as it can be read, and changes to the settings are not saved.");
    // Settings equal to the loaded ones leave nothing to save, so this is no error even though the
    // file may not be written.
    EXPECT_EQ(store.save_within(l.settings, kNoWait), Saved::Unchanged);
    // The file has dark off, so turning it on is a change, and a change has to be refused with a
    // reason instead of being dropped silently.
    auto saved = store.save_within(changed(true), kNoWait);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().text(),
              "settings.json was written by a newer version of Quondel (format 2, this one writes 1); it is "
              "left as it "
              "is");
    // Compared as text, so the member "future", which this format does not know, has to be there
    // unaltered as well.
    EXPECT_EQ(file_bytes(f.file), text);
}

TEST(SettingsStore, UnreadableFileIsNeverWrittenOver) {
    // make builds the obstacle in a fresh folder, and error is a part that the reported reason has
    // to contain.
    struct Case {
        const char* what;
        std::function<void(const Folder&)> make;
        const char* error;
    };
    const Case cases[] = {
        {"a folder in its place", [](const Folder& f) { ::mkdir(f.file.bytes().c_str(), 0755); },
         "it is not a regular file"},
        {"larger than the limit",
         [](const Folder& f) {
             put_file(f.file, "{}");
             // truncate lengthens the two-byte file to one byte over the limit without writing the
             // 64 MB.
             ASSERT_EQ(::truncate(f.file.bytes().c_str(), ostrel_core::settings::kMaxSettingsBytes + 1), 0);
         },
         "the file is larger than 64 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        c.make(f);
        Store store(f.dir);
        Loaded l = store.load();
        EXPECT_EQ(l.settings, Settings{});
        ASSERT_TRUE(std::holds_alternative<Origin::Unreadable>(l.origin.kind));
        // The reason between the parentheses differs from case to case, so the fixed text before
        // and after it is looked for separately.
        EXPECT_NE(l.origin.warning()->find(std::string(" could not be read (")), std::string::npos);
        EXPECT_NE(l.origin.warning()->find(
                      "); the defaults are used, and it is not written while it cannot be read."),
                  std::string::npos);
        EXPECT_NE(std::get<Origin::Unreadable>(l.origin.kind).error.find(c.error), std::string::npos)
            << std::get<Origin::Unreadable>(l.origin.kind).error;
        // Set by the load. The two saves below show its effect: unchanged settings pass as
        // Unchanged, while a change is an error.
        EXPECT_TRUE(store.blocked);
        EXPECT_EQ(store.save_within(l.settings, kNoWait), Saved::Unchanged);
        auto saved = store.save_within(changed(false), kNoWait);
        ASSERT_FALSE(saved.has_value());
        EXPECT_TRUE(saved.error().text().starts_with("settings.json could not be read ("));
        EXPECT_TRUE(saved.error().text().ends_with("); it is left as it is"));
    }
}

TEST(SettingsStore, ChangesOfAnotherWriterAreMergedIn) {
    Folder f;
    Store mine(f.dir);
    Store theirs(f.dir);
    // Both load before there is a file, so each store starts with the defaults as its base.
    Settings a = mine.load().settings;
    Settings b = theirs.load().settings;
    a.dark = false;
    ASSERT_EQ(mine.save_within(a, kNoWait), Saved::Written);
    b.readable = false;
    b.workspaces["theirs"] = "layout";
    // In b dark is still true, but so it is in the base of theirs. It is therefore no change of
    // this program, and the false that mine wrote stays.
    ASSERT_EQ(theirs.save_within(b, kNoWait), Saved::Written);
    a.workspaces["mine"] = "layout";
    // Here a has neither the readable of theirs nor its workspace. Against the base of mine those
    // are no changes either, so both stay in the file, and the workspaces are merged entry by
    // entry into two.
    ASSERT_EQ(mine.save_within(a, kNoWait), Saved::Written);
    auto read = ostrel_core::settings::read_text(*file_bytes(f.file));
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->settings.dark);
    EXPECT_FALSE(read->settings.readable);
    EXPECT_EQ(read->settings.workspaces.size(), 2u);
    // The base is this program's own text, not the merged one.
    EXPECT_EQ(mine.base, a.to_json());
}

TEST(SettingsStore, MergedTextEqualToTheFileIsNotWrittenAgain) {
    Folder f;
    Store mine(f.dir);
    Store theirs(f.dir);
    (void)mine.load();
    (void)theirs.load();
    // Mine has loaded already, so its base is still the defaults when the file changes under it.
    ASSERT_EQ(theirs.save_within(changed(false), kNoWait), Saved::Written);
    struct stat before;
    ASSERT_EQ(::stat(f.file.bytes().c_str(), &before), 0);
    // Mine makes the same change: nothing to write, and mine's text becomes the base.
    EXPECT_EQ(mine.save_within(changed(false), kNoWait), Saved::Unchanged);
    struct stat after;
    ASSERT_EQ(::stat(f.file.bytes().c_str(), &after), 0);
    // A new file put in its place would have another inode number, so equal numbers show that the
    // file was not replaced.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(mine.base, changed(false).to_json());
    EXPECT_TRUE(mine.in_step);
}

TEST(SettingsStore, ExistingFileBecomesOwnerOnly) {
    Folder f;
    put_file(f.file, Settings{}.to_json(), 0644);
    Store store(f.dir);
    Settings s = store.load().settings;
    // The file now holds a secret, so the 0644 it had before must not live on through the save.
    s.agent_key = ostrel_core::secrets::Secret("sk-secret");
    ASSERT_EQ(store.save_within(s, kNoWait), Saved::Written);
    EXPECT_EQ(mode_of(f.file), 0600u);
}

TEST(SettingsStore, FolderIsMadeWithItsParents) {
    ostrel_test::TempFolder t;
    // None of the three folders exists yet. The load copes with that, and the save makes them.
    Store store(t.path("a/b/Quondel"));
    (void)store.load();
    EXPECT_EQ(store.save_within(changed(false), kNoWait), Saved::Written);
    EXPECT_EQ(file_bytes(t.path("a/b/Quondel/settings.json")), changed(false).to_json());
}

TEST(SettingsStore, LockHeldElsewhereMakesTheSaveWait) {
    Folder f;
    Store store(f.dir);
    (void)store.load();
    ostrel_test::HeldLock other(f.dir);
    ASSERT_TRUE(other.held());
    const auto start = std::chrono::steady_clock::now();
    // The lock is never released during the wait, so the save uses up its 60 ms and then gives
    // Busy without touching the file.
    EXPECT_EQ(store.save_within(changed(false), milliseconds(60)), Saved::Busy);
    // Only the lower bound is checked; how much later the save returns depends on how the system
    // schedules the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(60));
    EXPECT_FALSE(exists_entry(f.file));
    auto busy = ostrel_core::settings::lock_or_none(f.dir, kNoWait);
    // There are two layers here: the outer value says that no error came up, and the empty inner
    // one that somebody else holds the lock.
    ASSERT_TRUE(busy.has_value());
    EXPECT_FALSE(busy->has_value());
    other.let_go();
    EXPECT_EQ(store.save_within(changed(false), kNoWait), Saved::Written);
    auto held = ostrel_core::settings::lock_held(f.dir);
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(exists_entry(f.at("settings.json.lock")));
}

TEST(SettingsStore, BrokenLockFileIsAClearError) {
    Folder f;
    ::mkdir(f.at("settings.json.lock").bytes().c_str(), 0755);
    Store store(f.dir);
    (void)store.load();
    auto saved = store.save_within(changed(false), kNoWait);
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().text().starts_with("the lock file of the settings could not be opened ("))
        << saved.error().text();
    // Without the lock the save must not go on, since another program could be writing at the same
    // time.
    EXPECT_FALSE(exists_entry(f.file));
}

TEST(SettingsStore, SettingsFolderAndTheOlderOne) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> dir;
    };
    // Only an absolute XDG_DATA_HOME counts; a relative, empty or unset one falls back to
    // .local/share under HOME.
    const Case cases[] = {
        {"/x/data", "/h", "/x/data/Quondel"},
        {"relative", "/h", "/h/.local/share/Quondel"},
        {"", "/h", "/h/.local/share/Quondel"},
        {nullptr, "/h", "/h/.local/share/Quondel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        ostrel_test::EnvVar xdg("XDG_DATA_HOME", c.xdg);
        ostrel_test::EnvVar home("HOME", c.home);
        auto dir = ostrel_core::settings::data_dir();
        ASSERT_TRUE(dir.has_value());
        EXPECT_EQ(dir->bytes(), *c.dir);
        // The older folder lies beside the new one, whichever of the two variables decided the
        // place.
        EXPECT_EQ(ostrel_core::settings::old_data_dir()->parent(), dir->parent());
    }
}

TEST(SettingsStore, OlderFolderGivesItsFileOnce) {
    ostrel_test::TempFolder t;
    ::mkdir(t.path("old").bytes().c_str(), 0755);
    put_file(t.path("old/app.ron"), "{}");
    put_file(t.path("old/settings.json"), "{}");
    // Makes the missing parent folders and takes over app.ron alone; the settings.json of the
    // older folder stays behind.
    ostrel_core::settings::adopt_old_name(t.path("old"), t.path("new/Quondel"));
    EXPECT_EQ(file_bytes(t.path("new/Quondel/app.ron")), "{}");
    EXPECT_FALSE(exists_entry(t.path("new/Quondel/settings.json")));
    put_file(t.path("old/app.ron"), "{\"a\": \"b\"}");
    // The new folder has its app.ron by now, so the later edit in the older one is not carried
    // over and nothing there is changed.
    ostrel_core::settings::adopt_old_name(t.path("old"), t.path("new/Quondel"));
    EXPECT_EQ(file_bytes(t.path("new/Quondel/app.ron")), "{}");
    EXPECT_EQ(file_bytes(t.path("old/app.ron")), "{\"a\": \"b\"}");
}

// Another program's edits between two saves of this one: the second save keeps them, and writes what a store
// that reads the whole file every time writes.
TEST(SettingsStore, EditsOfAnotherWriterBetweenSaves) {
    using nlohmann::json;
    using Edit = std::function<std::string(std::string)>;
    // Makes an edit that replaces the first match. The strings are captured by value because the
    // edit outlives this call. A missing match is reported and the text returned as it was, since
    // replace at npos would throw.
    auto swap = [](std::string from, std::string to) -> Edit {
        return [from, to](std::string text) {
            auto at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            return at == std::string::npos ? text : text.replace(at, from.size(), to);
        };
    };
    struct Case {
        const char* what;
        Edit edit;
        // Names the member to look up in the final file, as a JSON pointer.
        const char* pointer;
        std::optional<json> value;  // none: the member is gone
    };
    // The patterns rely on the layout that to_json writes: two spaces of indent and the members
    // dark and diff_split in that order. A removed unknown member has to stay gone although this
    // program still holds it, while a removed known one is written again with its empty default.
    const Case cases[] = {
        {"nothing changed", [](std::string text) { return text; }, "/theme", 3},
        {"a value of the same size", swap("\"theme\": 3", "\"theme\": 4"), "/theme", 4},
        {"spaces inside a member", swap("\"theme\": 3", "\"theme\":   3"), "/theme", 3},
        {"the whole file indented otherwise",
         [](std::string text) { return json::parse(text).dump(4) + "\n"; }, "/theme", 3},
        {"members reordered, one of them changed",
         swap("\"dark\": true,\n  \"diff_split\": false", "\"diff_split\": true,\n  \"dark\": true"),
         "/diff_split", true},
        {"an unknown member removed", swap("  \"extra\": [\n    1\n  ],\n", ""), "/extra", std::nullopt},
        {"a known member removed", swap(",\n  \"workspaces\": {\n    \"a\": \"1\"\n  }", ""), "/workspaces",
         json::object()},
    };
    Settings start;
    start.theme = 3;
    start.workspaces = {{"a", "1"}};
    start.rest = nlohmann::json::object_t{{"extra", json::array({1})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::string> written[2];
        for (bool whole : {false, true}) {
            Folder f;
            put_file(f.file, start.to_json());
            Store store(f.dir);
            Settings mine = store.load().settings;
            mine.smart_quotes = true;
            // With nothing remembered, the save cannot compare the file with an earlier text and
            // has to read all of it.
            if (whole) store.seen.clear();
            ASSERT_EQ(store.save_within(mine, kNoWait), Saved::Written);
            const std::string before = *file_bytes(f.file);
            const std::string after = c.edit(before);
            // This case needs the sizes to be equal: a store that went by the size alone would
            // take the file for unchanged and put theme back from 4 to 3.
            if (std::string_view(c.what).ends_with("same size")) {
                ASSERT_EQ(after.size(), before.size());
            }
            put_file(f.file, after);
            // A second change, so that this save has to write. The smart_quotes of the first save
            // must still be in the result.
            mine.dark = false;
            if (whole) store.seen.clear();
            ASSERT_EQ(store.save_within(mine, kNoWait), Saved::Written);
            written[whole] = file_bytes(f.file);
            const json result = json::parse(written[whole].value_or("{}"));
            EXPECT_EQ(result.at("dark"), false);
            EXPECT_EQ(result.at("smart_quotes"), true);
            const json::json_pointer at(c.pointer);
            EXPECT_EQ(result.contains(at), c.value.has_value());
            // at() throws for a missing member, so the value is compared only where one is
            // expected and present; the check above has already reported a mismatch.
            if (c.value && result.contains(at)) {
                EXPECT_EQ(result.at(at), *c.value);
            }
        }
        // The shorter way through the remembered text has to give the same bytes as the full read.
        EXPECT_EQ(written[0], written[1]);
    }
}

}  // namespace store_test
