// An agent host that does nothing and has nothing: the base of test hosts that only need a few of the
// operations to do or answer something.
#pragma once

#include "ostrel_core/agent/host.hpp"

namespace ostrel_test {

// Answers the host interface with constants and empty bodies. The class adds no fields and its
// methods don't call one another, so no call changes what a later one returns, and they may come
// in any order. The core, documents and effects passed in are left untouched. A derived host that
// overrides one operation must also override the queries that should reflect it: with only send
// replaced, ready still says false and transcript stays empty.
class QuietAgentHost : public ostrel_core::agent::Host {
  public:
    void pump(ostrel_core::app::Core&, Instant, ostrel_core::vault::write::Docs&,
              ostrel_core::effects::Effects&) override {}
    void clear() override {}
    bool send(ostrel_core::app::Core&, std::string, std::optional<ostrel_core::paths::Path>,
              std::optional<std::uint64_t>, std::string) override {
        return false;
    }
    bool ready() const override { return false; }
    bool set_up() const override { return false; }
    void stop() override {}
    ostrel_core::errors::Status keep() override { return {}; }
    bool unkept() const override { return false; }
    // Unlike send and retry, this reports true, though no session is made and no effect is added.
    bool new_session(ostrel_core::effects::Effects&) override { return true; }
    void decide(ostrel_core::app::Core&, std::uint8_t, ostrel_core::vault::write::Docs&,
                ostrel_core::effects::Effects&) override {}
    void answer(ostrel_core::app::Core&, std::string, ostrel_core::vault::write::Docs&,
                ostrel_core::effects::Effects&) override {}
    void resume(ostrel_core::app::Core&, std::string, ostrel_core::effects::Effects&) override {}
    void rename(ostrel_core::app::Core&, std::string, std::string, ostrel_core::effects::Effects&) override {}
    void delete_session(ostrel_core::app::Core&, std::string, ostrel_core::effects::Effects&) override {}
    bool retry(ostrel_core::app::Core&) override { return false; }
    void resend(ostrel_core::app::Core&, std::size_t, std::string) override {}
    void compact(ostrel_core::app::Core&) override {}
    void set_model(std::string) override {}
    std::optional<ostrel_core::agent::Transcript> transcript() const override { return std::nullopt; }
    std::optional<std::string> last_answer() const override { return std::nullopt; }
    // The refusal comes back at once as the error value, so a caller gets no ticket from here to
    // pass to take_once or drop_once.
    std::expected<ostrel_core::agent::OnceTicket, ostrel_core::agent::Refusal> ask_once(
        ostrel_core::app::Core&, std::string, std::string) override {
        return std::unexpected(ostrel_core::agent::Refusal::ForGood);
    }
    // Empty whatever the ticket, so a test that loops until a result arrives would not end unless
    // this is overridden.
    std::optional<ostrel_core::agent::OnceResult> take_once(ostrel_core::agent::OnceTicket) override {
        return std::nullopt;
    }
    void drop_once(ostrel_core::agent::OnceTicket) override {}
};

}  // namespace ostrel_test
