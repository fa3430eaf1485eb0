// The always-allowed kinds shared by running apps through agent-allowed.json: the file byte for byte, two
// apps on one data folder, what a damaged file or a busy lock leaves, and the once-a-second refresh.
#include "ostrel_agent/allow/allowed.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "support/data_home.hpp"
#include "support/held_lock.hpp"

namespace allowed_test {

namespace allow = ostrel_agent::allow;
using allow::Allowed;
using allow::Change;
using allow::Status;
using ostrel_core::paths::Path;
using Kinds = std::vector<Change>;

// The fixture is built anew for each test. Several `Allowed` objects on its one data folder stand
// in for several running apps, and they share nothing but the file.
class AllowedFile : public ::testing::Test {
  protected:
    Path file() const { return home.settings() / std::string_view("agent-allowed.json"); }
    std::string bytes() const {
        // A file that cannot be opened gives an empty text here, so the tests for a missing file
        // ask `read_text` or `last_read` instead.
        std::ifstream in(file().bytes(), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // A failing ASSERT leaves only this helper: the test is marked as failed, but its body runs
    // on.
    void put(std::string_view text) const {
        ASSERT_TRUE(ostrel_core::fs::make_folders(home.settings()));
        ASSERT_TRUE(ostrel_core::fs::write_replacing(file(), text));
    }
    // A fresh `Allowed` reads the file in its first `at`, so whatever a test wants it to find must
    // be written before this call.
    static Allowed app(std::string_view vault) {
        Allowed a;
        a.at(Path(vault));
        return a;
    }

    ostrel_test::DataHome home;
};

TEST_F(AllowedFile, WrittenByteForByteAndTakenBack) {
    Allowed a = app("/Vaults/Journal");
    // The kinds are set in the reverse of the order expected below, which shows that they are put
    // in order and not appended.
    ASSERT_TRUE(a.set_always(Change::PythonNotes, true));
    ASSERT_TRUE(a.set_always(Change::Edit, true));
    EXPECT_EQ(bytes(),
              "{\n"
              "  \"/Vaults/Journal\": [\n"
              "    \"edit\",\n"
              "    \"python_notes\"\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(a.always, (Kinds{Change::Edit, Change::PythonNotes}));
    // Keeping the bytes of its own write is what lets a later `follow` see that nothing changed.
    EXPECT_EQ(a.last_read, bytes());
    // Another vault's key sorts by its bytes; taking back the last kind removes the key.
    Allowed b = app("/Vaults/Attic");
    ASSERT_TRUE(b.set_always(Change::Git, true));
    // The first key starts after a brace, a newline, two spaces and a quote, at offset 5; being
    // there means that Attic was put before Journal.
    EXPECT_EQ(bytes().find("/Vaults/Attic"), 5u);
    ASSERT_TRUE(b.set_always(Change::Git, false));
    ASSERT_TRUE(a.set_always(Change::Edit, false));
    ASSERT_TRUE(a.set_always(Change::PythonNotes, false));
    // With the last key gone the file stays, holding an empty object.
    EXPECT_EQ(bytes(), "{}\n");
    EXPECT_TRUE(a.always.empty());
}

TEST_F(AllowedFile, TwoAppsShareTheFile) {
    Allowed one = app("/v");
    Allowed two = app("/v");
    ASSERT_TRUE(one.set_always(Change::Edit, true));
    // `two` loaded while there was no file yet, and a write by `one` does not reach it until it
    // reads again.
    EXPECT_FALSE(two.allows(Change::Edit));
    two.at(Path("/v/"));  // the same folder: `at` reads nothing once loaded
    EXPECT_FALSE(two.allows(Change::Edit));
    two.follow(Path("/v"));
    EXPECT_TRUE(two.allows(Change::Edit));
    // Each writes on top of what the other wrote.
    ASSERT_TRUE(two.set_always(Change::EditScript, true));
    ASSERT_TRUE(one.set_always(Change::Git, true));
    // `one` never called `follow`, yet it has EditScript: `set_always` works on the file's present
    // content and takes the result over as its own list.
    EXPECT_EQ(one.always, (Kinds{Change::Edit, Change::EditScript, Change::Git}));

    // A view's refresh reads the file at most once a second.
    const auto t0 = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    // Empty means that no quiet time is running, so the first refresh below reads at once.
    std::optional<allow::Instant> quiet;
    two.refresh = true;
    allow::refreshed(two, Path("/v"), t0, quiet);
    EXPECT_FALSE(two.refresh);
    EXPECT_EQ(two.always, one.always);
    ASSERT_TRUE(one.set_always(Change::Edit, false));
    two.refresh = true;
    allow::refreshed(two, Path("/v"), t0 + std::chrono::milliseconds(999), quiet);
    // A request inside the quiet second is dropped, not put off: the flag is cleared though
    // nothing was read, and so the next call, at a full second, still reads nothing.
    EXPECT_FALSE(two.refresh);
    EXPECT_TRUE(two.allows(Change::Edit));
    allow::refreshed(two, Path("/v"), t0 + std::chrono::seconds(1), quiet);  // nothing asked
    EXPECT_TRUE(two.allows(Change::Edit));
    two.refresh = true;
    // The same instant with a request does read: the quiet time ends at exactly one second, not
    // after it.
    allow::refreshed(two, Path("/v"), t0 + std::chrono::seconds(1), quiet);
    EXPECT_FALSE(two.allows(Change::Edit));
}

TEST_F(AllowedFile, ParsedOnlyWhenTheBytesChanged) {
    put("{\"/v\": [\"git\"]}");
    Allowed a = app("/v");
    // `parses` counts the parsings, not the readings: the two calls of `follow` below find the
    // same bytes and leave it at 1.
    EXPECT_EQ(a.parses, 1u);
    a.follow(Path("/v"));
    a.follow(Path("/v"));
    EXPECT_EQ(a.parses, 1u);
    EXPECT_EQ(a.always, Kinds{Change::Git});
    put("{\"/v\": [\"edit\"]}");
    a.follow(Path("/v"));
    EXPECT_EQ(a.parses, 2u);
    EXPECT_EQ(a.always, Kinds{Change::Edit});
    // Its own write counts as read.
    ASSERT_TRUE(a.set_always(Change::Git, true));
    a.follow(Path("/v"));
    EXPECT_EQ(a.parses, 2u);
    // A removed file allows nothing, and is not looked at again until it is back.
    ASSERT_EQ(::unlink(file().bytes().c_str()), 0);
    a.follow(Path("/v"));
    EXPECT_TRUE(a.always.empty());
    // `loaded` with an empty `last_read` tells a file that was looked for and not found from one
    // not looked for yet.
    EXPECT_TRUE(a.loaded);
    EXPECT_FALSE(a.last_read);
}

TEST_F(AllowedFile, FetchingAndPushingAreNeverAllowedAlways) {
    Allowed a = app("/v");
    // The call succeeds although the kind is granted for the session only.
    ASSERT_TRUE(a.set_always(Change::GitRemote, true));
    EXPECT_EQ(a.session, Kinds{Change::GitRemote});
    EXPECT_TRUE(a.always.empty());
    EXPECT_FALSE(ostrel_core::fs::read_text(file()));  // nothing written

    put("{\"/v\": [\"git_remote\", \"git\"], \"/w\": [\"git_remote\"]}");
    Allowed b = app("/v");
    EXPECT_EQ(b.always, Kinds{Change::Git});
    // What `a` was granted for its session is not shared, and the name in the file is passed over
    // on loading, so `b` has it from neither.
    EXPECT_FALSE(b.allows(Change::GitRemote));
    ASSERT_TRUE(b.set_always(Change::Edit, true));
    // The vault's own list loses it; another vault's list is not this app's to change.
    EXPECT_EQ(bytes(), allow::written({{"/v", {Change::Edit, Change::Git}}, {"/w", {Change::GitRemote}}}));
}

TEST_F(AllowedFile, ADamagedFileAllowsNothingAndIsNeverRewritten) {
    // This is well-formed JSON with one unknown name. The whole file is refused for it, so the
    // valid "edit" beside it is not granted either.
    const std::string damaged = "{\"/v\": [\"edit\", \"teleport\"]}";
    put(damaged);
    Allowed a = app("/v");
    EXPECT_TRUE(a.always.empty());
    EXPECT_TRUE(a.loaded);
    Status got = a.set_always(Change::Git, true);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(),
              "agent-allowed.json could not be read (“teleport” is no kind of change); it is left as it is");
    EXPECT_EQ(bytes(), damaged);
    EXPECT_EQ(a.always, Kinds{Change::Git});  // until the app is closed
    // Taking back fails to reach the file in the same way, yet still takes effect in memory.
    EXPECT_FALSE(a.set_always(Change::Git, false));
    EXPECT_TRUE(a.always.empty());
    EXPECT_EQ(bytes(), damaged);
}

TEST_F(AllowedFile, AmbiguousKeysGoSpelledFormsStay) {
    // These three bytes are U+FFFD, the replacement character. Different bad bytes all end up as
    // it, so the key no longer tells which folder was meant.
    const std::string lossy = "/lost\xEF\xBF\xBD";  // a key that came from a text with a bad byte
    const std::string spelled = ostrel_core::paths::path_key(Path(std::string_view("/raw\xFF")));
    ASSERT_TRUE(ostrel_core::paths::ambiguous_key(lossy));
    ASSERT_FALSE(ostrel_core::paths::ambiguous_key(spelled));
    put(allow::written({{lossy, {Change::Edit}}, {spelled, {Change::Git}}}));
    Allowed raw = app("/raw\xFF");
    EXPECT_EQ(raw.always, Kinds{Change::Git});
    Allowed a = app("/v");
    ASSERT_TRUE(a.set_always(Change::Edit, true));
    // A write for `/v` drops the ambiguous key, although it is another vault's, and keeps the
    // spelled one.
    EXPECT_EQ(bytes(), allow::written({{"/v", {Change::Edit}}, {spelled, {Change::Git}}}));
    // The spelled form starts with the control character U+0001, which JSON has to escape, and
    // gives the bad byte as `%FF`.
    EXPECT_NE(bytes().find("\\u0001path:/raw%FF"), std::string::npos);
}

TEST_F(AllowedFile, AnotherVaultStartsOver) {
    Allowed a = app("/v");
    ASSERT_TRUE(a.set_always(Change::Edit, true));
    // Pushed in directly, so that the session list differs from the stored one and its fate can be
    // seen apart.
    a.session.push_back(Change::Git);
    a.at(Path("/v"));
    EXPECT_EQ(a.session, Kinds{Change::Git});
    a.at(Path("/w"));
    EXPECT_TRUE(a.session.empty());
    EXPECT_TRUE(a.always.empty());
    a.at(std::nullopt);
    EXPECT_FALSE(a.vault);
    EXPECT_TRUE(a.set_always(Change::Edit, true));  // no vault: nothing to do
    EXPECT_TRUE(a.always.empty());
    a.at(Path("/v"));
    // Edit comes back from the file; leaving the vault cleared only the lists in memory.
    EXPECT_EQ(a.always, Kinds{Change::Edit});
}

TEST(AllowedParse, OnlyAnObjectOfListsOfNames) {
    struct Case {
        std::string_view bytes;
        const char* why;  // none: read
    };
    // A reason of "*" stands for a refusal whose wording is not compared, only the sentence around
    // it. A key given twice is refused, where a plain JSON parser might quietly keep one of the
    // two lists.
    const Case cases[] = {
        {"{}", nullptr},
        {" {\"/a\": [], \"/b\": [\"python_delete\", \"edit\"]}\n\t ", nullptr},
        {"", "*"},
        {"{} {}", "*"},
        {"[]", "it holds no JSON object"},
        {"{\"/a\": \"edit\"}", "the value of “/a” is no list of names"},
        {"{\"/a\": [1]}", "the value of “/a” is no list of names"},
        {"{\"/a\": [[\"edit\"]]}", "the value of “/a” is no list of names"},
        {"{\"/a\": {}}", "the value of “/a” is no list of names"},
        {"{\"/a\": [\"Edit\"]}", "“Edit” is no kind of change"},
        {"{\"/a\": [], \"/a\": [\"git\"]}", "“/a” is given twice"},
        {"{\"/a\": [\"edit\"],}", "*"},
        {"{\"/a\xFF\": []}", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto got = allow::parsed(c.bytes);
        if (c.why == nullptr) {
            EXPECT_TRUE(got);
            continue;
        }
        ASSERT_FALSE(got);
        const std::string& text = got.error().text();
        EXPECT_TRUE(text.starts_with("agent-allowed.json could not be read (")) << text;
        EXPECT_TRUE(text.ends_with("); it is left as it is")) << text;
        // The JSON library's own exception tag must not show up in a text meant for the user.
        EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
        if (std::string_view(c.why) != "*") {
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
        }
    }
    auto map = allow::parsed("{\"/b\": [\"python_delete\", \"edit\"]}");
    ASSERT_TRUE(map);
    // Parsing keeps the order of the file; ordering the kinds is left to the writing.
    EXPECT_EQ(map->at("/b"), (Kinds{Change::PythonDelete, Change::Edit}));
    // Each kind's name must lead back to the same kind. The cast relies on the kinds being
    // numbered from 0 without gaps.
    for (std::size_t i = 0; i < ostrel_core::agent::kChanges; ++i) {
        const auto c = static_cast<Change>(i);
        EXPECT_EQ(allow::named(allow::name(c)), c);
    }
}

// Apart: the settings lock is waited for 10 s.
TEST(AllowedLock, ABusyLockKeepsTheChangeInMemory) {
    ostrel_test::DataHome home;
    // The folder is made first because the lock is taken on it before any write could have created
    // it.
    ASSERT_TRUE(ostrel_core::fs::make_folders(home.settings()));
    Allowed a;
    a.at(Path("/v"));
    // Declared after `home`, so it is destroyed before the data folder's object.
    ostrel_test::HeldLock other(home.settings());
    ASSERT_TRUE(other.held());
    Status got = a.set_always(Change::Edit, true);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "another program is writing the settings");
    // As with a damaged file, the failed status concerns the file only: the change holds in
    // memory.
    EXPECT_EQ(a.always, Kinds{Change::Edit});
    EXPECT_FALSE(ostrel_core::fs::read_text(home.settings() / std::string_view("agent-allowed.json")));
}

}  // namespace allowed_test
