/*
 * Checks how models, addresses and keys are taken over from opencode's settings, from raw text up
 * to the rows offered to the user. The tests follow the data: jsonc() makes plain JSON of the
 * text, resolved() puts environment values in, parse_all() joins the settings and the key file
 * into items, read_all() picks the file on disk, and Offer keeps what was read while its rows are
 * asked for. Environment variables and files are the shared state, so the tests set the variables
 * their cases name, with null for one that must be missing. The longest file test changes one
 * folder step by step, so its order matters.
 */
#include "ostrel_agent/opencode/opencode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ostrel_agent/opencode/offer.hpp"
#include "support/data_home.hpp"

namespace opencode_test {

namespace oc = ostrel_agent::opencode;
using ostrel_test::DataHome;
using ostrel_test::EnvVar;
using ostrel_test::put_file;

// Only bytes outside string literals may change. The text of a line comment goes but its line
// break stays, which keeps later line numbers right for error messages. An escaped quote does not
// end a string, so the "//" after it is still text.
TEST(OpencodeJsonc, CommentsAndTrailingCommasGoStringsStay) {
    struct Case {
        const char* text;
        const char* plain;
    };
    const Case cases[] = {
        {"{\"a\": 1, // note\n\"b\": 2}", "{\"a\": 1, \n\"b\": 2}"},
        {"[1] // at the end", "[1] "},
        {"{/* a\n block */\"a\":1}", "{\"a\":1}"},
        {"[1 /*/ still in */ ,2]", "[1  ,2]"},
        {"[1] /* never closed\n", "[1] "},
        {"{\"u\": \"http://lab:8080/v1\"}", "{\"u\": \"http://lab:8080/v1\"}"},
        {"{\"q\": \"a \\\" // b\", \"c\": \"/* x */\"}", "{\"q\": \"a \\\" // b\", \"c\": \"/* x */\"}"},
        {"{\"a\": [1, 2, ], }", "{\"a\": [1, 2 ] }"},
        {"[1, // c\n ]", "[1 \n ]"},
        {"[\",]\", 1]", "[\",]\", 1]"},
        {"a / b", "a / b"},
        {"\"open \\", "\"open \\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(oc::jsonc(c.text), c.plain);
    }
}

// The raw tab inside the second string is what breaks the JSON, as control characters must be
// escaped there. It stands on the third line, after a removed comment, so the position also shows
// that lines are still counted as in the user's file. The JSON library's own message can quote the
// text it stopped at, which might be a key, so neither that text nor the library's prefix may come
// through.
TEST(OpencodeJsonc, SyntaxErrorKeepsLineAndColumnNotTheText) {
    auto read =
        oc::settings("{\n  \"k\": \"SECRET-MARKER\", // SECRET-MARKER\n  \"a\": \"SECRET-MARKER\tx\"\n}");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("line 3, column "), std::string::npos) << read.error();
    EXPECT_NE(read.error().find("column"), std::string::npos) << read.error();
    EXPECT_EQ(read.error().find("SECRET"), std::string::npos) << read.error();
    EXPECT_EQ(read.error().find("json.exception"), std::string::npos) << read.error();
}

TEST(OpencodeResolved, EnvironmentNamesByUse) {
    EnvVar url("LAB_URL", "http://lab:1234/v1");
    EnvVar key("LAB_API_KEY", "k-1");
    EnvVar lab_key("LAB_KEY", "k-2");
    EnvVar token("LAB_TOKEN", "t-1");
    EnvVar password("DB_PASSWORD", "pw");
    EnvVar keys("LAB_KEYS", "ks");
    EnvVar unset("LAB_HOST", nullptr);
    // A lone 0xFF byte is not valid UTF-8; such a value counts as empty, like that of an unset
    // name.
    EnvVar bad("BAD_URL", "\xff");
    struct Case {
        const char* value;
        oc::Use use;
        const char* got;
    };
    // The name of the variable decides whether its value may be used: names ending in _KEY or
    // _TOKEN give a key but no address, LAB_URL gives an address but no key, and DB_PASSWORD and
    // LAB_KEYS give no key. Without this, a settings file could send a secret out as part of an
    // address. Only a value that is wholly one closed {env:NAME} is replaced; others come back
    // unchanged, blanks included.
    const Case cases[] = {
        {"{env:LAB_URL}", oc::Use::Address, "http://lab:1234/v1"},
        {"{env:LAB_HOST}", oc::Use::Address, ""},
        {"{env:}", oc::Use::Address, ""},
        {"{env:BAD_URL}", oc::Use::Address, ""},
        {"{env:LAB_API_KEY}", oc::Use::Key, "k-1"},
        {"{env:LAB_KEY}", oc::Use::Key, "k-2"},
        {"{env:LAB_TOKEN}", oc::Use::Key, "t-1"},
        {"{env:DB_PASSWORD}", oc::Use::Key, ""},
        {"{env:LAB_KEYS}", oc::Use::Key, ""},
        {"{env:LAB_KEY}", oc::Use::Address, ""},
        {"{env:LAB_TOKEN}", oc::Use::Address, ""},
        {"{env:LAB_API_KEY}", oc::Use::Address, ""},
        {"{env:LAB_URL}", oc::Use::Key, ""},
        {"{env:", oc::Use::Address, "{env:"},
        {"x{env:LAB_URL}", oc::Use::Address, "x{env:LAB_URL}"},
        {" http://x ", oc::Use::Address, " http://x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(oc::resolved(c.value, c.use), c.got);
    }
}

// The items' labels, base addresses, keys and kinds in their order.
struct Seen {
    std::string label;
    std::string base;
    std::string key;
    bool anthropic = false;
    friend bool operator==(const Seen&, const Seen&) = default;
    // GoogleTest prints rows through this operator when two lists differ.
    friend std::ostream& operator<<(std::ostream& o, const Seen& s) {
        return o << s.label << " | " << s.base << " | " << s.key << (s.anthropic ? " | anthropic" : "");
    }
};

// The strings are copied out of the items, so the rows stay valid after the items are gone.
std::vector<Seen> seen(const std::vector<oc::Imported>& items) {
    std::vector<Seen> out;
    for (const oc::Imported& i : items)
        out.push_back({i.label(), i.endpoint.base_url, std::string(i.key.view()),
                       i.endpoint.kind == ostrel_agent::config::Kind::Anthropic});
    return out;
}

TEST(OpencodeParse, ItemsFromSettingsAndKeys) {
    EnvVar url("LAB_URL", "http://lab/v1");
    EnvVar nokey("LAB_API_KEY", nullptr);
    // The default model comes first although "big" is not listed under "models"; the rest follow
    // sorted by provider and model. A context of 128000 shows as 128k, while -1, 1.5 and
    // 4294967296 show nothing, and a name equal to the model's id is not repeated. Providers
    // without a usable address, or whose models are a list, give no item.
    const char* settings = R"({
      "model": "lab/big",
      "provider": {
        "zed": {"npm": "@ai-sdk/anthropic-like", "options": {"baseURL": "https://z/v1", "apiKey": "zk"},
                "models": {"b": {"limit": {"context": 4294967296}}, "a": {"name": "A", "limit": {"context": 1.5}}}},
        "lab": {"options": {"baseURL": "{env:LAB_URL}", "apiKey": "{env:LAB_API_KEY}"},
                "models": {"small": {"name": "small", "limit": {"context": 128000}},
                           "neg": {"limit": {"context": -1}}}},
        "anthropic": {"npm": "@ai-sdk/anthropic", "models": {"claude": {}}},
        "blank": {"options": {"baseURL": "  "}, "models": {"m": {}}},
        "odd": {"options": {"baseURL": "http://o"}, "models": []}
      }
    })";
    // The key file fills in only where the settings yield no key: LAB_API_KEY is unset, so "lab"
    // takes "from-auth", while "zed" keeps its own "zk".
    const char* auth = R"({"lab": {"type": "api", "key": "from-auth"}, "zed": {"type": "api", "key": "no"}})";
    const std::vector<Seen> expected = {
        {"lab · big  (opencode's default)", "http://lab/v1", "from-auth"},
        {"lab · neg", "http://lab/v1", "from-auth"},
        {"lab · small  (128k)", "http://lab/v1", "from-auth"},
        {"zed · a  (A)", "https://z/v1", "zk", true},
        {"zed · b", "https://z/v1", "zk", true},
    };
    EXPECT_EQ(seen(oc::parse_all(nlohmann::json::parse(settings), auth)), expected);

    // Without the key file, or with one that is no JSON or of another type, the key stays empty.
    for (std::optional<std::string_view> other :
         {std::optional<std::string_view>(), std::optional<std::string_view>("{oops"),
          std::optional<std::string_view>(R"({"lab": {"type": "oauth", "key": "x"}})")}) {
        auto items = oc::parse_all(nlohmann::json::parse(settings), other);
        // A bad key file costs only the key, never the items; the count is asserted first because
        // the next line indexes the list.
        ASSERT_EQ(items.size(), 5u);
        EXPECT_TRUE(items[0].key.empty());
    }
}

// What is reported is the variable's name, never its value, and only when no key was found
// elsewhere.
TEST(OpencodeParse, AKeyNamedByAVariableNotTakenIsToldByName) {
    EnvVar password("DB_PASSWORD", "pw");
    EnvVar unset("LAB_API_KEY", nullptr);
    struct Case {
        const char* api_key;
        const char* auth;
        const char* key;
        const char* refused;
    } const cases[] = {
        {"{env:DB_PASSWORD}", nullptr, "", "DB_PASSWORD"},
        // The key file's key makes up for it: nothing to tell.
        {"{env:DB_PASSWORD}", R"({"p": {"type": "api", "key": "from-auth"}})", "from-auth", ""},
        // A name a key may come from, but unset: no key, and no name refused.
        {"{env:LAB_API_KEY}", nullptr, "", ""},
        {"plain-key", nullptr, "plain-key", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.api_key);
        // The doubled braces matter: the JSON library makes an object of a list only when each
        // element is a pair that starts with a string.
        const nlohmann::json settings = {{"provider",
                                          {{"p",
                                            {{"options", {{"baseURL", "http://p/v1"}, {"apiKey", c.api_key}}},
                                             {"models", {{"m", {}}}}}}}}};
        // A null pointer must become "no key file" here, since building a string_view from null is
        // undefined.
        const auto items =
            oc::parse_all(settings, c.auth ? std::optional<std::string_view>(c.auth) : std::nullopt);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].key.view(), c.key);
        EXPECT_EQ(items[0].key_refused, c.refused);
    }
}

// Each text is valid JSON of an unexpected shape or without a usable address. The result must be
// an empty list rather than an exception, also for a default model whose provider is not set up,
// or one with no slash in it.
TEST(OpencodeParse, WhatGivesNoItem) {
    EnvVar unset("GONE_URL", nullptr);
    const char* cases[] = {
        "[]",
        R"({"provider": []})",
        R"({"model": "nobody/x", "provider": {"p": {"models": {"m": {}}}}})",
        R"({"provider": {"p": {"options": {"baseURL": "{env:GONE_URL}"}, "models": {"m": {}}}}})",
        R"({"provider": {"p": {"options": {"baseURL": 5}, "models": {"m": {}}}}})",
        R"({"model": "p", "provider": {"p": {"options": {"baseURL": "http://p"}, "models": "m"}}})",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(oc::parse_all(nlohmann::json::parse(c), std::nullopt).empty());
    }
}

class OpencodeFiles : public ::testing::Test {
  protected:
    DataHome home;
    // Unset for the whole test, so that a value from the developer's own shell cannot point
    // read_all() at another file.
    EnvVar live{"QUONDEL_LIVE_CONFIG", nullptr};
    // Built from `home`, so it has to be declared after it: members are initialized in the order
    // of declaration.
    std::string root = home.temp().root().native() + "/home";

    void put(const std::string& rel, std::string_view bytes) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
        put_file(ostrel_core::paths::Path(root + "/" + rel), bytes);
    }
    // Folds both outcomes into one string, so a step can compare an error or the full ordered list
    // in a single line.
    static std::string labels(const oc::Found& found) {
        if (!found) return "error: " + found.error().text();
        std::string out;
        for (const oc::Imported& i : *found) out += i.label() + ";";
        return out;
    }
};

TEST_F(OpencodeFiles, WhichFileAndWhichError) {
    using ostrel_core::errors::ErrorKind;
    EXPECT_EQ(labels(oc::read_all()), "error: No settings of opencode were found on this machine.");
    EXPECT_EQ(oc::read_all().error().kind(), ErrorKind::NotFound);
    put(".config/opencode/opencode.json", R"({"provider": {"j": {"options": {"baseURL": "http://j"},
                                             "models": {"m": {}}}}})");
    EXPECT_EQ(labels(oc::read_all()), "j · m;");
    // Both files exist from here on, and the .jsonc one wins.
    put(".config/opencode/opencode.jsonc",
        "{\"provider\": {\"c\": {\"options\": {\"baseURL\": \"http://c\"},\n"
        "  // the lab\n  \"models\": {\"m\": {},},},},}");
    EXPECT_EQ(labels(oc::read_all()), "c · m;");
    put(".local/share/opencode/auth.json", R"({"c": {"type": "api", "key": "ck"}})");
    ASSERT_TRUE(oc::read_all());
    EXPECT_EQ(oc::read_all()->front().key.view(), "ck");

    // The .json file still holds a usable provider, yet the result is an error: the file that was
    // picked decides alone, with no falling back to the other.
    put(".config/opencode/opencode.jsonc", R"({"provider": {"c": {"models": {"m": {}}}}})");
    EXPECT_EQ(
        labels(oc::read_all()),
        "error: opencode's settings set up no model at a provider with an address of its own (“baseURL”): "
        "there is none to take over.");
    EXPECT_EQ(oc::read_all().error().kind(), ErrorKind::NotFound);
    put(".config/opencode/opencode.jsonc", "{\n\"k\": \"SECRET-MARKER\",\n\"a\": \"SECRET-MARKER\tx\"\n}");
    const std::string broken = labels(oc::read_all());
    EXPECT_TRUE(broken.starts_with("error: opencode's settings could not be read. (parse error at line 3"))
        << broken;
    EXPECT_EQ(broken.find("SECRET"), std::string::npos) << broken;
    EXPECT_EQ(oc::read_all().error().kind(), ErrorKind::InvalidData);
    put(".config/opencode/opencode.jsonc", "{\"a\": \"\xff\"}");
    EXPECT_TRUE(labels(oc::read_all()).starts_with("error: opencode's settings could not be read. ("));

    // A named file is used as it stands, even when it does not exist.
    EnvVar named("QUONDEL_LIVE_CONFIG", (root + "/nowhere.json").c_str());
    const std::string missing = labels(oc::read_all());
    EXPECT_TRUE(missing.starts_with("error: opencode's settings could not be read. (")) << missing;
    EXPECT_TRUE(missing.ends_with(")")) << missing;
    EXPECT_EQ(oc::read_all().error().kind(), ErrorKind::NotFound);  // the file's own error
}

// Only a regular file takes precedence: a folder with the .jsonc name is passed over, where a
// broken file of that name would be an error.
TEST_F(OpencodeFiles, AFolderNamedLikeTheSettingsIsNoFile) {
    std::filesystem::create_directories(root + "/.config/opencode/opencode.jsonc");
    put(".config/opencode/opencode.json", R"({"provider": {"j": {"options": {"baseURL": "http://j"},
                                             "models": {"m": {}}}}})");
    EXPECT_EQ(labels(oc::read_all()), "j · m;");
}

TEST(OpencodeOffer, ReadOncePerOpeningAndNoKeyInTheRows) {
    int reads = 0;
    oc::Offer offer([&]() -> oc::Found {
        ++reads;
        oc::Imported item;
        item.provider = "lab";
        item.endpoint.model = "m";
        item.endpoint.base_url = "http://lab";
        item.key = ostrel_core::secrets::Secret("k");
        std::vector<oc::Imported> out;
        out.push_back(std::move(item));
        return out;
    });
    // A pump before the first rows() must not read; the count below would show it.
    offer.pumped();
    for (int frame = 0; frame < 100; ++frame) {
        auto rows = offer.rows();
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ((*rows)[0].label, "lab · m");
        EXPECT_EQ((*rows)[0].base_url, "http://lab");
        // Pumps come after ten calls of rows() each, so the items must outlast both repeated calls
        // and pumps with a call in between.
        if (frame % 10 == 9) offer.pumped();
    }
    EXPECT_EQ(reads, 1);
    ASSERT_NE(offer.find("lab", "m"), nullptr);
    EXPECT_EQ(offer.find("lab", "m")->key.view(), "k");
    EXPECT_EQ(offer.find("lab", "x"), nullptr);
    // The loop ended with a pump at frame 99, and the items were still there. After two more with
    // no rows() between, they are dropped, key included, and the next rows() reads a second time.
    offer.pumped();  // the last frame asked
    offer.pumped();  // a frame without the picker
    EXPECT_EQ(offer.find("lab", "m"), nullptr);
    (void)offer.rows();
    EXPECT_EQ(reads, 2);
}

}  // namespace opencode_test
