// Cutting sign-in details out of remote texts and hiding a run's secrets in them.
#include "ostrel_git/net/clean.hpp"

#include <gtest/gtest.h>

#include "ostrel_git/repo/unsigned.hpp"

namespace clean_test {

using namespace ostrel_git;

TEST(Unsigned, CutsSignInDetailsOutOfAddresses) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"quoted address with user and password",
         "fatal: unable to access 'https://ann:s3cret@Example.org:443/team/vault.git/': 401",
         "fatal: unable to access 'https://Example.org:443/team/vault.git/': 401"},
        {"query and fragment dropped, what follows kept", "see https://host/p?token=abc&x=1#top now",
         "see https://host/p now"},
        {"two addresses", "from https://a:b@x/y to http://c:d@z/w?q", "from https://x/y to http://z/w"},
        {"two @, cut at the last", "https://a@b:c@host/r", "https://host/r"},
        {"bracketed IPv6 host keeps its port", "https://u:p@[::1]:8443/r.git?x", "https://[::1]:8443/r.git"},
        {"no scheme at the start", "//u:p@host/x at start", "//host/x at start"},
        {"no scheme after =", "url=//u:p@host/x?t=1", "url=//host/x"},
        {"no scheme in brackets", "(//u:p@h/p?q=1)", "(//h/p)"},
        {"// after a letter is no address", "a//h/p?q=1", "a//h/p?q=1"},
        {"// before a blank is no address", "// u:p@h", "// h"},
        {"password glued to a host name", "push to ann:pw@example.org failed", "push to example.org failed"},
        {"an e-mail address stays", "mail ann@example.org", "mail ann@example.org"},
        {"sign-in word right before a scheme", "token ann:pw@https://host/x", "token https://host/x"},
        {"e-mail word right before a scheme", "ann@https://host/x", "ann@https://host/x"},
        {"@ before something no host starts with", "a:b@-c", "a:b@-c"},
        {"empty scheme", "see ://u:p@h", "see ://h"},
        {"scheme begins at its first letter", "1.https://u:p@h/x", "1.https://h/x"},
        {"U+0001 removed",
         "\x01"
         "a\x01",
         "a"},
        {"forged mark removed", "\x01w://u:p@h", "w://h"},
        {"non-ASCII around", "Fehler: „https://ä:ö@höst/ü“", "Fehler: „https://höst/ü“"},
        {"no address", "everything up-to-date", "everything up-to-date"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repo::unsigned_text(c.text), c.expected);
    }
}

TEST(Unsigned, AddressEndingCharacters) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\x7f', U'\x85', U'\u00a0', U'\u3000', U'"', U'\'', U')', U',',
                       U';', U'<', U'>', U']', U'`', U'}'})
        EXPECT_TRUE(repo::ends_an_address(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'(', U'[', U'{', U'a', U'/', U'@', U':', U'?', U'#', U'&', U'=', U'\u00e4'})
        EXPECT_FALSE(repo::ends_an_address(c)) << static_cast<unsigned>(c);
}

TEST(Spelled, EscapesTriedFirstThenTheByte) {
    struct Case {
        std::string bytes;
        std::size_t at;
        std::string hidden;
        std::optional<std::size_t> end;
    };
    const Case cases[] = {
        {"x%41b", 1, "Ab", 5},  {"xAb", 1, "Ab", 3}, {"x%4", 1, "A", std::nullopt},
        {"%25", 0, "%2", 2},  // the escape "%25" spells "%" but leaves no "2": the byte is taken
        {"%2541", 0, "%41", 5}, {"abc", 0, "", 0},   {"ab", 0, "abc", std::nullopt},
        {"%4a%4A", 0, "JJ", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes + " / " + c.hidden);
        EXPECT_EQ(net::spelled(c.bytes, c.at, c.hidden), c.end);
    }
}

TEST(Spelled, ARunOfEscapedPercentSignsCostsItsLength) {
    // Each "%25" reads as "%" twice over (the escape, or the byte): without memory of the failed ways a
    // password of many "%" against such a message takes exponential time.
    const std::string hidden = std::string(40, '%') + "x";
    std::string text;
    for (int i = 0; i < 40; ++i) text += "%25";
    EXPECT_EQ(net::spelled(text + "y", 0, hidden), std::nullopt);
    EXPECT_EQ(net::spelled(text + "x", 0, hidden), text.size() + 1);
    net::Hidden h;
    h.add(hidden);
    EXPECT_EQ(net::clean("a " + text + "x b", h), "a … b");
}

TEST(Meant, PercentDecoding) {
    EXPECT_EQ(net::meant("a%41%zz%"), std::make_pair(std::string("a%41%zz%"), std::string("aA%zz%")));
    EXPECT_EQ(net::unescaped("%C3%a4%FF%"), "\xC3\xA4\xEF\xBF\xBD%");
}

TEST(Clean, HidesEverySpellingOfTheRunsSecrets) {
    net::Hidden hidden;
    hidden.add("p@ss");
    hidden.add("abc");
    hidden.add("abcdef");
    hidden.add("");
    hidden.add("abc");
    ASSERT_EQ(hidden.texts().size(), 3u);
    EXPECT_EQ(hidden.texts()[0].view(), "abcdef");
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"bad p%40ss here", "bad … here"},
        {"remote: p@ss!", "remote: …!"},
        {"xabcdefx abcx", "x…x …x"},
        {"https://u:abc@host/r?k=abcdef", "https://host/r"},
        {"lone % stays, \xFF too", "lone % stays, \xEF\xBF\xBD too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(net::clean(c.text, hidden), c.expected);
    }
}

TEST(Clean, HiddenTextsOfAnAddress) {
    struct Case {
        const char* address;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {"https://git:tok%2Fen@host/r?access_token=ABCD1234&x=1#frag", {"ABCD1234", "tok/en", "frag"}},
        {"https://alice:@host/r", {"alice"}},
        {"https://ann@host/r", {}},
        {"https://host/r?a=b=cdef&&", {"b=cdef"}},
        {"/srv/repo.git", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<std::string> got;
        const auto hidden = net::Hidden::of_address(c.address);
        for (const auto& s : hidden.texts()) got.emplace_back(s.view());
        EXPECT_EQ(got, c.hidden);
    }
    // A short user name is not hidden, so a message that names git stays readable; its password is.
    const auto hidden = net::Hidden::of_address("https://git:pw@host/r");
    EXPECT_EQ(net::clean("git says: pw refused", hidden), "git says: … refused");
}

}  // namespace clean_test
