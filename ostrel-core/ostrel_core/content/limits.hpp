// The reading limits: seven caps, kept per thread, that bound how much of a file the readers take for a
// page, for the agent and for scripts. The application core writes the user's caps into the main
// thread's limits; every other thread reads with the defaults. `whole` lifts the page caps for one read.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace ostrel_core::content {

// Seven caps; 0 means no cap. "mb" is mebibytes, "kb" kibibytes.
struct Limits {
    std::uint32_t view_text_mb = 4;    // of a text file shown
    std::uint32_t view_file_mb = 32;   // of a workbook, document or presentation shown
    std::uint32_t view_rows = 50000;   // of a sheet shown
    std::uint32_t agent_file_mb = 32;  // of a workbook, document or presentation read as Markdown
    std::uint32_t agent_rows = 2000;   // of a sheet read as Markdown
    std::uint32_t agent_kb = 48;       // of text the agent hands over at once
    std::uint32_t agent_lines = 2000;  // of a file the agent reads at once

    friend bool operator==(const Limits&, const Limits&) = default;
};

// One of the seven caps, in field order.
enum class Limit : std::uint8_t {
    ViewTextMb,
    ViewFileMb,
    ViewRows,
    AgentFileMb,
    AgentRows,
    AgentKb,
    AgentLines
};

inline constexpr std::array<Limit, 7> kAllLimits{Limit::ViewTextMb,  Limit::ViewFileMb, Limit::ViewRows,
                                                 Limit::AgentFileMb, Limit::AgentRows,  Limit::AgentKb,
                                                 Limit::AgentLines};

// The cap's settings key, which is its field's name ("view_text_mb").
std::string_view key(Limit limit);
// The cap's field of a `Limits`.
std::uint32_t& field(Limits& limits, Limit limit);
std::uint32_t field(const Limits& limits, Limit limit);

// The calling thread's limits; every thread starts with the defaults.
inline thread_local Limits LIMITS{};

inline Limits limits() {
    return LIMITS;
}
inline void set_limits(const Limits& l) {
    LIMITS = l;
}

namespace detail {
// Lifts the three page caps while it lives and puts the saved limits back when it ends, however the
// reading ends.
class Whole {
  public:
    Whole();
    ~Whole();
    Whole(const Whole&) = delete;
    Whole& operator=(const Whole&) = delete;

  private:
    Limits saved_;
};
}  // namespace detail

// The result of `read` run with `view_text_mb`, `view_file_mb` and `view_rows` at 0 (no cap) and the agent's
// caps as they are; the thread's limits are back as they were afterwards. Nesting is harmless.
template <class F>
decltype(auto) whole(F&& read) {
    detail::Whole lifted;
    return std::forward<F>(read)();
}

}  // namespace ostrel_core::content
