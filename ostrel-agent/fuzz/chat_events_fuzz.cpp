// Fuzz entry point for the reading of one chat completion event: never a crash, and the fragments it gives
// are those the event's JSON holds at `choices[0].delta` (reasoning, then text), whatever else it carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ostrel_agent/llm/openai.hpp"

namespace chat_events_fuzz {

using namespace ostrel_agent::llm;

// The fragments the JSON of an event gives, read from its whole value.
std::vector<Fragment> expected(const Json& json) {
    std::vector<Fragment> out;
    auto choices = json.find("choices");
    if (choices == json.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return out;
    auto delta = (*choices)[0].find("delta");
    if (delta == (*choices)[0].end() || !delta->is_object()) return out;
    for (const char* key : {"reasoning_content", "reasoning"}) {
        auto r = delta->find(key);
        if (r != delta->end() && r->is_string() && !r->get<std::string>().empty()) {
            out.push_back({Fragment::Kind::Reasoning, r->get<std::string>()});
            break;
        }
    }
    auto c = delta->find("content");
    if (c != delta->end() && c->is_string() && !c->get<std::string>().empty())
        out.push_back({Fragment::Kind::Text, c->get<std::string>()});
    return out;
}

}  // namespace chat_events_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chat_events_fuzz;
    std::string text(reinterpret_cast<const char*>(data), size);
    ChatReader reader("m");
    auto got = reader.read(SseEvent{"", text, ""});
    Json json = Json::parse(text, nullptr, false);
    if (text == "[DONE]") return 0;
    if (!json.is_object()) {
        if (got) std::abort();
        return 0;
    }
    auto error = json.find("error");
    if (error != json.end() && !error->is_null()) {
        if (got) std::abort();
        return 0;
    }
    if (got && *got != expected(json)) std::abort();
    (void)reader.finish();
    return 0;
}
