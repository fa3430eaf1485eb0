/*
 * Maps each cap to its settings key and its field, and lifts the page caps of the calling thread
 * for the life of a `Whole`. `LIMITS` is the state behind the lifting, so it never reaches another
 * thread.
 */
#include "ostrel_core/content/limits.hpp"

namespace ostrel_core::content {

std::string_view key(Limit limit) {
    switch (limit) {
        case Limit::ViewTextMb:
            return "view_text_mb";
        case Limit::ViewFileMb:
            return "view_file_mb";
        case Limit::ViewRows:
            return "view_rows";
        case Limit::AgentFileMb:
            return "agent_file_mb";
        case Limit::AgentRows:
            return "agent_rows";
        case Limit::AgentKb:
            return "agent_kb";
        case Limit::AgentLines:
            return "agent_lines";
    }
    return "view_text_mb";
}

std::uint32_t& field(Limits& l, Limit limit) {
    switch (limit) {
        case Limit::ViewTextMb:
            return l.view_text_mb;
        case Limit::ViewFileMb:
            return l.view_file_mb;
        case Limit::ViewRows:
            return l.view_rows;
        case Limit::AgentFileMb:
            return l.agent_file_mb;
        case Limit::AgentRows:
            return l.agent_rows;
        case Limit::AgentKb:
            return l.agent_kb;
        case Limit::AgentLines:
            return l.agent_lines;
    }
    return l.view_text_mb;
}

std::uint32_t field(const Limits& l, Limit limit) {
    // The copy lets the const overload share the switch above; the value is returned, so no
    // reference to the copy escapes.
    Limits copy = l;
    return field(copy, limit);
}

namespace detail {

// The caps are saved before the body zeroes them. A nested `Whole` saves the zeros and puts them
// back, and the outer one then restores the real caps.
Whole::Whole() : saved_(LIMITS) {
    LIMITS.view_text_mb = 0;
    LIMITS.view_file_mb = 0;
    LIMITS.view_rows = 0;
}

// Restores all seven caps, so a `set_limits` made meanwhile on this thread is undone too.
Whole::~Whole() {
    LIMITS = saved_;
}

}  // namespace detail
}  // namespace ostrel_core::content
