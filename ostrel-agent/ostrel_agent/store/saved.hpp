// The session file: one compact JSON object with twelve keys, written always in one order, read in any
// order (unknown keys passed over, missing ones defaulted, a key given twice or a wrongly typed value making
// the whole file unreadable). `Head` is what the session list and a save's check read of a file: four
// keys, the transcript and the conversation skipped without being built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_agent/llm/message.hpp"
#include "ostrel_agent/store/item.hpp"
#include "ostrel_agent/turn/usage.hpp"

namespace ostrel_agent::store {

// Which save of which program wrote a file: `written` grows with every save of a process, `writer` is the
// process id.
struct Stamp {
    std::uint64_t written = 0;
    std::uint32_t writer = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// One user message's marks: its `User` item's place in `items`, and the length `history` had when its turn
// began.
using Mark = std::pair<std::uint64_t, std::uint64_t>;

// A whole session file.
struct Saved {
    std::string id;
    std::string title;
    std::uint64_t updated = 0;  // ms since the Unix epoch of the agent's last save
    std::optional<std::string> model;
    std::vector<Item> items;
    std::vector<llm::Message> history;  // as the language-model client wrote it
    std::vector<Mark> marks;
    turn::Usage usage;
    std::optional<std::string> summary;
    std::uint64_t context = 0;
    std::uint64_t written = 0;
    std::uint32_t writer = 0;

    Stamp stamp() const { return {written, writer}; }
};
bool operator==(const Saved& a, const Saved& b);

struct Head {
    std::string title;
    std::uint64_t updated = 0;
    std::uint64_t written = 0;
    std::uint32_t writer = 0;

    Stamp stamp() const { return {written, writer}; }
};

// The file's text: compact, the keys in their order, null for an absent model, summary or usage count.
std::string to_json(const Saved& saved);
// A whole file's text; none when it is no valid session file.
std::optional<Saved> read_saved(std::string_view text);
// The head of the file open at `fd`, read to its end through a 64 KiB buffer; none when the file holds no
// single JSON object or one of the four keys has the wrong type.
std::optional<Head> read_head(int fd);

}  // namespace ostrel_agent::store
