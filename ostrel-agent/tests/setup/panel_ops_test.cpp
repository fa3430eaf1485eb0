// The agent's operations for the terminal's panel: chat inputs read as commands, saving the endpoint and
// whether its key would then go unencrypted, the base URLs allowed that, taking an endpoint from opencode,
// and taking back what is always allowed. The key's thread runs at once on the test's thread, against a
// password store in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "ostrel_agent/setup.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/secrets/memory_store.hpp"
#include "support/data_home.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace panel_ops_test {

using namespace std::chrono_literals;
using ostrel_agent::Agent;
using ostrel_core::agent::Change;
using ostrel_core::agent::Saved;
using ostrel_core::agent::Slash;
using ostrel_core::agent::Taken;
using ostrel_core::secrets::Secret;
using Endpoint = ostrel_agent::config::Endpoint;
using Found = ostrel_agent::opencode::Found;

// The core is declared last and so destroyed first, while the folders and the docs it was used
// with still exist.
struct PanelOps : ::testing::Test {
    ostrel_test::DataHome home;
    ostrel_test::TempFolder top;
    ostrel_test::FakeDocs docs;
    ostrel_core::app::Core core;

    void SetUp() override {
        ostrel_agent::install(core);
        auto place = std::make_shared<ostrel_agent::KeyPlace>();
        // Makes a new, empty store at each call, so nothing saved by one operation is found by the
        // next. A key read for an address therefore comes out as none, whatever was saved before.
        place->store = [] { return std::make_unique<ostrel_core::secrets::MemoryStore>(); };
        // Runs the work before returning, so the result is waiting as soon as an operation comes
        // back. One call of take_in_key is then enough, without polling.
        place->spawn = [](std::move_only_function<void()> work) {
            work();
            return true;
        };
        // Given to the agent directly instead of through setup, so no reading of a key is under
        // way when a test begins.
        agent().key_place = place;
    }
    Agent& agent() { return *ostrel_agent::agent_mut(core); }
    // Saves as the panel does, with the agent lent out of the core's slot, and takes the key's result in.
    Saved save(Endpoint e, std::optional<Secret> key) {
        // Starts with a value that no caller of this helper expects, so a lend that did not run
        // its operation shows up as a failed comparison.
        Saved saved = Saved::Missing;
        core.lend(&ostrel_core::app::Core::agent, [&](ostrel_core::agent::Host& h) {
            saved = dynamic_cast<Agent&>(h).save_settings(core, std::move(e), std::move(key));
        });
        ostrel_core::effects::Effects out;
        // Comes after the lend, because agent() dereferences what the slot holds and the agent is
        // out of the slot while it is lent.
        agent().take_in_key(core, out);
        EXPECT_TRUE(out.empty());
        return saved;
    }
    static Endpoint at(std::string base_url) {
        Endpoint e;
        e.base_url = std::move(base_url);
        e.model = "m";
        return e;
    }
    // Returns void because ASSERT_TRUE needs that. A failure there leaves only this helper, not
    // the test that called it.
    void open_vault() {
        const ostrel_core::paths::Path folder(top.root().string() + "/vault");
        // Created first, since the canonical path of the folder is taken right after and needs a
        // folder that exists.
        std::filesystem::create_directories(folder.bytes());
        auto [ok, effects] = core.vault.open_in(
            folder, *ostrel_core::paths::canonical(folder), [] {}, docs);
        ASSERT_TRUE(ok);
    }
};

// Text that does not begin with a slash gives a default Slash, which leaves it an ordinary
// message. An argument loses the blanks around it: “/model  qwen3 ” gives qwen3, and “/model”
// alone gives an empty argument. An unknown command is answered with a reply.
TEST_F(PanelOps, ChatInputsAsCommands) {
    struct Case {
        const char* typed;
        Slash read;
    } const cases[] = {
        {"what links here?", {}},
        {"/new", {Slash::Is::New, ""}},
        {"/clear", {Slash::Is::New, ""}},
        {"/save", {Slash::Is::Save, ""}},
        {"/compact", {Slash::Is::Compact, ""}},
        {"/retry", {Slash::Is::Retry, ""}},
        {"/model  qwen3 ", {Slash::Is::Model, "qwen3"}},
        {"/model", {Slash::Is::Model, ""}},
        {"/nope",
         {Slash::Is::Reply,
          "There is no command “/nope”. Type /help for the commands, /skills for the skills."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(agent().slash(core, c.typed), c.read);
    }
    const Slash help = agent().slash(core, "/help");
    EXPECT_EQ(help.is, Slash::Is::Reply);
    EXPECT_TRUE(help.text.starts_with("- `/new`")) << help.text;
}

// The question comes up when three things meet: plain http, a host that is not this machine, and a
// key that is typed or held. Allowed URLs are compared whole except for a slash at the end, so an
// entry ending in /v1/ covers /v1, while one ending in /v1 does not cover /v2.
TEST_F(PanelOps, AKeyThatWouldGoUnencryptedToAnotherMachineIsAskedAbout) {
    struct Case {
        const char* what;
        const char* base_url;
        std::optional<std::string> key;  // none: the key stays the one held
        std::string held;
        std::vector<std::string> allowed;
        Saved saved;
    } const cases[] = {
        {"plain http to another machine with a key",
         "http://192.0.2.1/v1",
         "sk-1",
         "",
         {},
         Saved::AskPlainHttp},
        {"the key held stays with the address before",
         " http://192.0.2.1/v1 ",
         std::nullopt,
         "sk-held",
         {},
         Saved::AskPlainHttp},
        {"loopback", "http://127.0.0.1:8080/v1", "sk-1", "", {}, Saved::Done},
        {"localhost", "http://localhost:11434/v1", "sk-1", "", {}, Saved::Done},
        {"IPv6 loopback", "http://[::1]:8080/v1", "sk-1", "", {}, Saved::Done},
        {"https", "https://192.0.2.1/v1", "sk-1", "", {}, Saved::Done},
        {"an empty key", "http://192.0.2.1/v1", "", "sk-held", {}, Saved::Done},
        {"no key at all", "http://192.0.2.1/v1", std::nullopt, "", {}, Saved::Done},
        {"allowed before", "http://192.0.2.1/v1", "sk-1", "", {"http://192.0.2.1/v1/"}, Saved::Done},
        {"another URL of the host allowed",
         "http://192.0.2.1/v2",
         "sk-1",
         "",
         {"http://192.0.2.1/v1"},
         Saved::AskPlainHttp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row from an address that is not in the table, so each save is a change of
        // address and the held key belongs to the address before.
        agent().configure(at("https://api.example/v1"), Secret(c.held));
        core.settings.agent_plain_http = c.allowed;
        // A missing key and an empty one are passed on differently: nullopt leaves the key held in
        // play and can lead to the question, while an empty Secret means no key and is saved
        // without asking.
        EXPECT_EQ(save(at(c.base_url), c.key ? std::optional(Secret(*c.key)) : std::nullopt), c.saved);
        // Saved either way: in the settings and for the agent at once. The key held was given for the
        // address before: the new address has the key typed with it, or the one kept for it (none here).
        EXPECT_EQ(agent().endpoint().base_url, c.base_url);
        // Blanks around the address are kept as typed, in the agent and in the settings; the
        // padded row expects them back in both.
        EXPECT_EQ(core.settings.agent->at("base_url"), c.base_url);
        EXPECT_EQ(agent().key().view(), c.key.value_or(""));
    }
}

// The three calls leave one entry: blanks around a URL are cut, a URL already listed is not added
// again, and a blank one is ignored.
TEST_F(PanelOps, AllowingPlainHttpForABaseUrl) {
    agent().allow_plain_http(core, " http://192.0.2.1/v1 ");
    agent().allow_plain_http(core, "http://192.0.2.1/v1");
    agent().allow_plain_http(core, "  ");
    EXPECT_EQ(core.settings.agent_plain_http, std::vector<std::string>{"http://192.0.2.1/v1"});
    // The turns read their own copy of the list, so it has to follow the settings for the
    // permission to count in a running agent.
    EXPECT_EQ(agent().turn_options.plain_http, core.settings.agent_plain_http);
    EXPECT_EQ(save(at("http://192.0.2.1/v1"), Secret("sk-1")), Saved::Done);
}

TEST_F(PanelOps, RefusedKeyMakesAMessageFailAtOnce) {
    // The answer is a question, but the endpoint and the key are saved all the same. That is why
    // the agent is ready below and takes the message.
    EXPECT_EQ(save(at("http://192.0.2.1/v1"), Secret("sk-1")), Saved::AskPlainHttp);
    ASSERT_TRUE(agent().ready());
    ASSERT_TRUE(agent().send(core, "hello", std::nullopt, std::nullopt, ""));
    ostrel_core::effects::Effects out;
    // send accepts the message, and the refusal shows up in the state only through pumping. The
    // loop ends at the error, or after 5000 rounds of 1 ms.
    for (int i = 0; i < 5000 && agent().state().end.is != ostrel_core::agent::End::Is::Error; ++i) {
        agent().pump(core, std::chrono::steady_clock::now(), docs, out);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(
        agent().state().end.error,
        "The API key is not sent unencrypted to “192.0.2.1”: use https, or allow it in the agent settings.");
}

TEST_F(PanelOps, TakingAnEndpointFromOpencode) {
    ostrel_agent::opencode::Imported lab;
    lab.endpoint = at("https://lab.example/v1");
    lab.endpoint.model = "big";
    lab.endpoint.context_size = 64000;
    lab.provider = "lab";
    lab.key = Secret("sk-lab");
    ostrel_agent::opencode::Imported plain = lab;
    plain.provider = "box";
    plain.endpoint.base_url = "http://192.0.2.1/v1";
    Found found = std::vector{lab, plain};
    // The lambda captures found by reference, so assigning to found further down changes what the
    // next take reads.
    agent().imported = ostrel_agent::opencode::Offer([&] { return found; });
    agent().configure(at("https://api.example/v1"), Secret("sk-old"));

    // The provider exists, but its model is “big”: both have to match, and a miss leaves the
    // endpoint set before as it was.
    EXPECT_EQ(agent().take_import(core, "lab", "small")->saved, Saved::Missing);
    EXPECT_EQ(agent().take_import(core, "Lab", "big")->saved, Saved::Missing);  // compared byte for byte
    EXPECT_EQ(agent().endpoint().base_url, "https://api.example/v1");

    EXPECT_EQ(agent().take_import(core, "lab", "big"), (Taken{Saved::Done, ""}));
    ostrel_core::effects::Effects out;
    agent().take_in_key(core, out);
    EXPECT_EQ(agent().endpoint(), lab.endpoint);
    EXPECT_EQ(agent().key().view(), "sk-lab");

    // Taking an endpoint asks the same question as saving one: this provider differs from the
    // first in its plain http address and has the same key.
    EXPECT_EQ(agent().take_import(core, "box", "big")->saved, Saved::AskPlainHttp);

    // Read again at each take: an endpoint gone from the settings since the picker showed it is not taken.
    found = std::vector{plain};
    EXPECT_EQ(agent().take_import(core, "lab", "big")->saved, Saved::Missing);
    // Settings that cannot be read are an error with their own text, kept apart from Missing,
    // which stands for an endpoint that is not there.
    found = std::unexpected(ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::InvalidData,
                                                            "opencode's settings could not be read."));
    const ostrel_core::errors::Result<Taken> failed = agent().take_import(core, "lab", "big");
    EXPECT_EQ(failed, std::unexpected(std::string("opencode's settings could not be read.")));
}

// Neither provider brings a key, and the second also names a variable that was refused. The
// endpoint is taken in both rows and the text tells why there is no key.
TEST_F(PanelOps, AnEndpointTakenWithoutAKeyLeavesNone) {
    ostrel_agent::opencode::Imported lab;
    lab.endpoint = at("https://lab.example/v1");
    lab.provider = "lab";
    ostrel_agent::opencode::Imported named = lab;
    named.provider = "named";
    named.key_refused = "DB_PASSWORD";
    Found found = std::vector{lab, named};
    agent().imported = ostrel_agent::opencode::Offer([&] { return found; });
    struct Case {
        const char* provider;
        const char* told;
    } const cases[] = {
        {"lab", "No API key came with it: type the key in the settings (Agent: API key)."},
        {"named",
         "Its API key was not taken: opencode names it by the environment variable “DB_PASSWORD”, and a key "
         "is "
         "taken only from one whose name ends in _KEY or _TOKEN. Type the key in the settings (Agent: API "
         "key)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        // The key of another provider, kept as the settings of a system without a password store keep it.
        EXPECT_EQ(save(at("https://api.example/v1"), Secret("sk-other")), Saved::Done);
        // Makes sure there is an old key to lose; otherwise the empty key below would prove
        // nothing.
        ASSERT_EQ(agent().key().view(), "sk-other");
        EXPECT_EQ(agent().take_import(core, c.provider, "m"), (Taken{Saved::Done, c.told}));
        // Not sent to the new endpoint, not even before the store has answered.
        EXPECT_EQ(agent().endpoint().base_url, "https://lab.example/v1");
        EXPECT_EQ(agent().key().view(), "");
        ostrel_core::effects::Effects out;
        // The store answers with no entry for the new address, which gives the state None and does
        // not bring the old key back.
        agent().take_in_key(core, out);
        EXPECT_EQ(agent().key().view(), "");
        EXPECT_EQ(agent().state().key, ostrel_core::agent::KeyState::None);
    }
}

// The list belongs to the open vault, so a vault is opened first. Taking Edit back leaves Git as
// it was.
TEST_F(PanelOps, AlwaysAllowedKindsOfTheOpenVault) {
    open_vault();
    EXPECT_TRUE(agent().set_always(core, Change::Edit, true));
    EXPECT_TRUE(agent().set_always(core, Change::Git, true));
    EXPECT_EQ(agent().state().always, (std::vector{Change::Edit, Change::Git}));
    EXPECT_TRUE(agent().set_always(core, Change::Edit, false));
    EXPECT_EQ(agent().state().always, std::vector{Change::Git});
    // Another app reading the file finds the vault's list.
    ostrel_agent::allow::Allowed other;
    // A separate object that shares nothing with the agent, so finding Git alone shows that both
    // the grant and its removal reached the file.
    other.at(*core.vault.folder());
    EXPECT_EQ(other.always, std::vector{Change::Git});
}

}  // namespace panel_ops_test
