// A streamed reply of a model client read to its end: the fragments it gave and how it finished.
#pragma once

#include <expected>
#include <vector>

#include "ostrel_agent/llm/reply.hpp"

namespace agent_test {

struct Read {
    std::vector<ostrel_agent::llm::Fragment> fragments;
    std::expected<ostrel_agent::llm::Finished, ostrel_agent::llm::Failed> finished =
        std::unexpected(ostrel_agent::llm::Failed{});
};

inline Read read_reply(std::expected<ostrel_agent::llm::ReplyStream, ostrel_agent::llm::Failed> stream) {
    Read out;
    if (!stream) {
        out.finished = std::unexpected(stream.error());
        return out;
    }
    while (auto fragment = stream->next()) {
        if (!*fragment) break;
        out.fragments.push_back(**fragment);
    }
    out.finished = stream->finish();
    return out;
}

}  // namespace agent_test
