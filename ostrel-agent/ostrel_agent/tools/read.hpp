// The `read` tool: a note, a text file, a converted document or a skill, given with line numbers a part at
// a time. A file on disk is read through a buffer of 8 KiB up to the lines and bytes the answer may hold,
// never whole, so a huge file costs no more than the part that is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ostrel_agent/tools/answer.hpp"
#include "ostrel_agent/tools/source.hpp"

namespace ostrel_agent::tools {

// What part of a text to give: from line `first` (from 1), at most `count` lines (at least 1), within
// `budget` bytes (none: no limit).
struct Part {
    std::uint64_t first = 1;
    std::uint64_t count = 1;
    std::optional<std::int64_t> budget;
};

// The lines of a text held in memory, numbered, with the notes that tell how to read on; `name` is the text's
// name in the answers. Not yet `bounded`.
Answer numbered(std::string_view name, std::string_view text, const Part& part);
// The same for a file open for reading at `fd`, read from where it stands.
Answer numbered(std::string_view name, int fd, const Part& part);

// The `read` tool's answer for a path as the model gave it (a skill as "skill:<name>"), the offset and the
// limit; within the calling thread's `agent_lines` and `agent_kb`, and `bounded`.
Answer read(const Vault& vault, Docs& docs, std::string_view path, std::optional<std::uint64_t> offset,
            std::optional<std::uint64_t> limit);

}  // namespace ostrel_agent::tools
