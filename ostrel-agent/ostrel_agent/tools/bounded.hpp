// The size limit of everything the agent hands the model at once: a tool's answer, an attachment of the
// chat composer. A longer text is cut at a line end, with a note that tells the model it was cut.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_agent::tools {

// The note appended to a text that was cut (78 bytes).
inline constexpr std::string_view CUT_NOTE =
    "[Cut here: the answer was longer than a tool may give. Ask for less at once.]\n";

// The text within the calling thread's `agent_kb` kibibytes (0: no limit). A longer text is cut back from
// the limit to the start of a character, then to just after the last "\n" before that (where there is
// one), and gets `CUT_NOTE`; so the result may pass the limit by the note's length.
std::string bounded(std::string text);

}  // namespace ostrel_agent::tools
