/*
 * Pins down the JSON form of an Endpoint in both directions. Reader cases parse a text and expect
 * either a complete Endpoint or nullopt for the object as a whole, so one bad member is enough to
 * reject it. Writer cases compare the exact dumped text, then parse that text and send it back
 * through read, so what is written must also be accepted. The tests share no state.
 */
#include "ostrel_agent/config/endpoint.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace endpoint_test {

using ostrel_agent::config::Effort;
using ostrel_agent::config::Endpoint;
using ostrel_agent::config::Kind;

TEST(EndpointJson, StrictReader) {
    struct Case {
        const char* json;
        std::optional<Endpoint> expected;
    };
    // Members left unset here keep their defaults, so comparing against this value also proves
    // that absent members read as the defaults.
    Endpoint only_base;
    only_base.base_url = "x";
    // The spaces around the address are expected back unchanged: the reader does not trim.
    Endpoint full{Kind::Anthropic, " https://api.example/v1 ", "m", 200000u, Effort::ExtraHigh};
    Endpoint zero;
    zero.context_size = 0u;
    // The largest 32-bit unsigned value. One more, 4294967296, must be rejected and not wrap round
    // to 0.
    Endpoint biggest;
    biggest.context_size = 4294967295u;
    // An unknown member such as "extra" is ignored, and null stands for "not set" only in
    // context_size; for kind or base_url it rejects the object. 4096.0 and 4e3 are whole numbers,
    // but the JSON parser keeps them as floating point, so they are refused too.
    const Case cases[] = {
        {"null", std::nullopt},
        {"[]", std::nullopt},
        {R"("x")", std::nullopt},
        {"{}", Endpoint{}},
        {R"({"base_url":"x"})", only_base},
        {R"({"kind":"anthropic","base_url":" https://api.example/v1 ","model":"m","context_size":200000,
             "effort":"xhigh","extra":[1]})",
         full},
        {R"({"context_size":null})", Endpoint{}},
        {R"({"context_size":0})", zero},
        {R"({"context_size":4294967295})", biggest},
        {R"({"context_size":4294967296})", std::nullopt},
        {R"({"context_size":-1})", std::nullopt},
        {R"({"context_size":4096.0})", std::nullopt},
        {R"({"context_size":4e3})", std::nullopt},
        {R"({"context_size":"4096"})", std::nullopt},
        {R"({"kind":"OpenAI"})", std::nullopt},
        {R"({"kind":null})", std::nullopt},
        {R"({"kind":1})", std::nullopt},
        {R"({"base_url":5})", std::nullopt},
        {R"({"base_url":null})", std::nullopt},
        {R"({"model":true})", std::nullopt},
        {R"({"effort":"max"})", std::nullopt},
        {R"({"effort":"High"})", std::nullopt},
        {R"({"effort":{}})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ostrel_agent::config::read(nlohmann::json::parse(c.json)), c.expected);
    }
    // Unset and 0 stay different values when stored, yet context() turns both into 32000; a
    // positive size is returned as it is.
    EXPECT_EQ(only_base.context(), 32000u);
    EXPECT_EQ(zero.context(), 32000u);
    EXPECT_EQ(full.context(), 200000u);
}

TEST(EndpointJson, WriterGivesAllFiveMembersInOrderAndReadsBack) {
    struct Case {
        Endpoint endpoint;
        const char* text;
    };
    const Case cases[] = {
        {Endpoint{}, R"({"kind":"openai","base_url":"","model":"","context_size":null,"effort":"default"})"},
        {Endpoint{Kind::Anthropic, "https://h/\u00e9", "claude", 0u, Effort::Low},
         R"({"kind":"anthropic","base_url":"https://h/é","model":"claude","context_size":0,"effort":"low"})"},
        {Endpoint{Kind::OpenAi, "u", "m", 8192u, Effort::Medium},
         R"({"kind":"openai","base_url":"u","model":"m","context_size":8192,"effort":"medium"})"},
        {Endpoint{Kind::OpenAi, "u", "m", std::nullopt, Effort::High},
         R"({"kind":"openai","base_url":"u","model":"m","context_size":null,"effort":"high"})"},
        {Endpoint{Kind::OpenAi, "u", "m", 4294967295u, Effort::ExtraHigh},
         R"({"kind":"openai","base_url":"u","model":"m","context_size":4294967295,"effort":"xhigh"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto written = ostrel_agent::config::write(c.endpoint);
        // Comparing text also fixes the member order: with keys sorted by name, base_url would
        // come before kind.
        EXPECT_EQ(written.dump(), c.text);
        EXPECT_EQ(ostrel_agent::config::read(nlohmann::json::parse(written.dump())), c.endpoint);
    }
}

}  // namespace endpoint_test
