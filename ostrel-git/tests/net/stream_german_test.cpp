// The transport's own words about a connection, inside a failure's sentence, in the user's language.
#include <gtest/gtest.h>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_git/init.hpp"
#include "ostrel_git/net/stream.hpp"
#include "support/git_fixture.hpp"
#include "support/peers.hpp"
#include "support/remote_run.hpp"

namespace stream_german_test {

using namespace ostrel_git;
using namespace std::chrono_literals;

TEST(StreamGerman, TheBracketIsTranslatedToo) {
    ASSERT_TRUE(ostrel_git::init());
    net::set_limits(net::Limits{300ms, 300ms});
    ostrel_git_test::GitFixture fixture;
    fixture.repo("w", false);
    ostrel_git_test::SilentPeer silent;
    ostrel_git_test::FullPeer full;
    int refused = 0;
    ::close(ostrel_git_test::listening(1, &refused));  // nothing listens there now
    const std::string unreachable = "Der Remote war nicht erreichbar oder hat aufgehört zu antworten (";
    struct Case {
        std::string url;
        std::string told;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(silent.port()) + "/r.git",
         unreachable + "127.0.0.1 hat nicht innerhalb von 300 ms geantwortet)."},
        {"https://localhost:" + std::to_string(silent.port()) + "/r.git",
         unreachable + "localhost hat nicht innerhalb von 300 ms geantwortet)."},
        {"https://127.0.0.1:" + std::to_string(full.port()) + "/r.git",
         unreachable + "keine Verbindung zu 127.0.0.1: nach 300 ms abgebrochen)."},
        // The system's own words for an error are the system's.
        {"https://127.0.0.1:" + std::to_string(refused) + "/r.git",
         unreachable + "keine Verbindung zu 127.0.0.1: Connection refused)."},
    };
    ostrel_core::i18n::set_lang(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::atomic<bool> cancel{false};
        net::Wire wire(ostrel_core::paths::Path("/v"), cancel, net::steady(), nullptr, net::Signs{});
        EXPECT_EQ(ostrel_git_test::fetch_into((fixture.root() / "w").string(), c.url, wire).text(), c.told);
    }
    ostrel_core::i18n::set_lang(0);
    EXPECT_EQ(net::limits(), std::nullopt);  // the program's limits again
}

}  // namespace stream_german_test
