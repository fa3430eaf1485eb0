// The host operations the chat does not carry out yet: each does nothing, or answers that nothing happened.
#include "ostrel_agent/agent.hpp"

namespace ostrel_agent {

bool Agent::send(ostrel_core::app::Core&, std::string, std::optional<ostrel_core::paths::Path>,
                 std::optional<std::uint64_t>, std::string) {
    return false;
}

void Agent::stop() {}

bool Agent::new_session(ostrel_core::vault::write::Effects&) {
    return true;
}

void Agent::decide(ostrel_core::app::Core&, std::uint8_t, ostrel_core::vault::write::Docs&,
                   ostrel_core::vault::write::Effects&) {}

void Agent::answer(ostrel_core::app::Core&, std::string, ostrel_core::vault::write::Docs&,
                   ostrel_core::vault::write::Effects&) {}

void Agent::resume(ostrel_core::app::Core&, std::string, ostrel_core::vault::write::Effects&) {}

void Agent::rename(ostrel_core::app::Core&, std::string, std::string, ostrel_core::vault::write::Effects&) {}

void Agent::delete_session(ostrel_core::app::Core&, std::string, ostrel_core::vault::write::Effects&) {}

bool Agent::retry(ostrel_core::app::Core&) {
    return false;
}

void Agent::resend(ostrel_core::app::Core&, std::size_t, std::string) {}

void Agent::compact(ostrel_core::app::Core&) {}

void Agent::set_model(std::string) {}

std::optional<ostrel_core::agent::Transcript> Agent::transcript() const {
    return std::nullopt;
}

std::optional<std::string> Agent::last_answer() const {
    return std::nullopt;
}

std::expected<ostrel_core::agent::OnceTicket, ostrel_core::agent::Refusal> Agent::ask_once(
    ostrel_core::app::Core&, std::string, std::string) {
    return std::unexpected(ostrel_core::agent::Refusal::ForGood);
}

std::optional<ostrel_core::agent::OnceResult> Agent::take_once(ostrel_core::agent::OnceTicket) {
    return std::nullopt;
}

void Agent::drop_once(ostrel_core::agent::OnceTicket) {}

}  // namespace ostrel_agent
