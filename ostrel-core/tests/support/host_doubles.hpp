// Stand-ins for the script, git and agent hosts in the core's slots: each writes its calls into a shared
// log ("script pump", "git clear", ...) and can run a check while it is called, to see what the core looks
// like during the call.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/agent/host.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_core/script/host.hpp"

namespace ostrel_test {

using HostLog = std::vector<std::string>;

// Records what the core asks of its hosts and gives back answers the test has set in public
// fields. The template supplies pump and clear, and the two classes below add the operations of
// the script and agent hosts. Doubles built on one log leave their entries in call order, and the
// log must outlive them since they hold a reference to it. A method that logs does so before a
// hook runs, and configured effects are appended after the hook, so entries made inside a hook
// follow the entry of the call that ran it.
template <class Base>
class HostDouble : public Base {
  public:
    HostDouble(std::string name, HostLog& log) : name_(std::move(name)), log_(log) {}

    // Called with the core during each pump.
    std::function<void(ostrel_core::app::Core&)> during_pump;
    // Effects each pump (and the script host's each answer) appends.
    ostrel_core::effects::Effects pumped;

    // The hook runs before the copy, so it may still set `pumped` for this very pump. The effects
    // are copied and not drained: with one effect in `pumped`, two pumps append it twice, until
    // the test empties the list.
    void pump(ostrel_core::app::Core& core, typename Base::Instant, ostrel_core::vault::write::Docs&,
              ostrel_core::effects::Effects& out) override {
        log_.push_back(name_ + " pump");
        if (during_pump) during_pump(core);
        out.insert(out.end(), pumped.begin(), pumped.end());
    }
    // Leaves the hook, `pumped` and the other fields as they are; a test that wants them reset
    // must do so itself.
    void clear() override { log_.push_back(name_ + " clear"); }

  protected:
    std::string name_;
    HostLog& log_;
};

// Apart from the map of runs, nothing is simulated here. `allow`, `answer` and `decide` append
// `pumped` just as a pump does, but do not run `during_pump`.
class ScriptHostDouble : public HostDouble<ostrel_core::script::Host> {
  public:
    ScriptHostDouble(HostLog& log) : HostDouble("script", log) {}
    // The new paths the last `moved` map gave for these paths.
    std::vector<ostrel_core::paths::Path> watched;
    // Entry i belongs to `watched[i]`, and is empty where the map gave no new path.
    std::vector<std::optional<ostrel_core::paths::Path>> moved_to;

    // Earlier results are dropped first, so after two moves `moved_to` shows the second one alone.
    // The map is called during this call and not kept.
    void moved(const ostrel_core::vault::write::MoveFn& map) override {
        log_.push_back("script moved");
        moved_to.clear();
        for (const auto& p : watched) moved_to.push_back(map(p));
    }
    // A missing active path is logged as "-": path a.js with text x and no active path gives
    // "script start a.js x active -". No effects are appended and no entry is made in `views`.
    void start(ostrel_core::app::Core&, const ostrel_core::paths::Path& path, std::string text,
               std::optional<ostrel_core::paths::Path> active, ostrel_core::vault::write::Docs&,
               ostrel_core::effects::Effects&) override {
        log_.push_back("script start " + path.bytes() + " " + text + " active " +
                       (active ? active->bytes() : std::string("-")));
    }
    // No path means all scripts, logged as "script stop all".
    void stop(ostrel_core::app::Core&, const std::optional<ostrel_core::paths::Path>& path) override {
        log_.push_back("script stop " + (path ? path->bytes() : std::string("all")));
    }
    void allow(ostrel_core::app::Core&, const ostrel_core::paths::Path& path, bool yes,
               ostrel_core::vault::write::Docs&, ostrel_core::effects::Effects& out) override {
        log_.push_back("script allow " + path.bytes() + (yes ? " yes" : " no"));
        out.insert(out.end(), pumped.begin(), pumped.end());
    }
    void answer(ostrel_core::app::Core&, const ostrel_core::paths::Path& path, std::string text,
                ostrel_core::vault::write::Docs&, ostrel_core::effects::Effects& out) override {
        log_.push_back("script answer " + path.bytes() + " " + text);
        out.insert(out.end(), pumped.begin(), pumped.end());
    }

    // The agent's runs: each started one is held by its path as `views` shows it (running at first); the
    // test moves it on. `writes` answers every write_file (none: written, as logged).
    std::map<ostrel_core::paths::Path, ostrel_core::script::RunView> views;
    std::optional<std::string> writes;

    // Kinds are logged as the numbers of their enum values, in the order given: values 0 and 2 for
    // a.js with code x give "script run_code a.js kinds 0 2 x". An empty list leaves nothing
    // between "kinds" and the code.
    void run_code(ostrel_core::app::Core&, const ostrel_core::paths::Path& path, std::string code,
                  std::vector<ostrel_core::script::Ask> kinds) override {
        std::string line = "script run_code " + path.bytes() + " kinds";
        for (const ostrel_core::script::Ask kind : kinds)
            line += " " + std::to_string(static_cast<int>(kind));
        log_.push_back(line + " " + code);
        // Assignment replaces a view already held for this path, so a second run starts again from
        // the default state.
        views[path] = ostrel_core::script::RunView{};
    }
    // The choice is logged as a number, since to_string widens the byte to an integer: 2 becomes
    // "2". The view in `views` is not changed by the decision; the test does that.
    void decide(ostrel_core::app::Core&, const ostrel_core::paths::Path& path, std::uint8_t choice,
                ostrel_core::vault::write::Docs&, ostrel_core::effects::Effects& out) override {
        log_.push_back("script decide " + path.bytes() + " " + std::to_string(choice));
        out.insert(out.end(), pumped.begin(), pumped.end());
    }
    // Gives a copy and does not log, so polling a run adds nothing to the entries a test compares.
    std::optional<ostrel_core::script::RunView> run_view(
        const ostrel_core::paths::Path& path) const override {
        auto found = views.find(path);
        return found == views.end() ? std::nullopt : std::optional(found->second);
    }
    // True when a view was held for the path. Taking the same path again gives false, yet is still
    // logged.
    bool take(const ostrel_core::paths::Path& path) override {
        log_.push_back("script take " + path.bytes());
        return views.erase(path) > 0;
    }
    // The call is logged even when it is refused, and no file is touched either way. `writes`
    // holds the error's message and stays set after use, so later calls fail too until the test
    // resets it.
    ostrel_core::errors::Status write_file(ostrel_core::app::Core&, const ostrel_core::paths::Path& path,
                                           std::string text, std::optional<std::string_view> before,
                                           ostrel_core::vault::write::Docs&,
                                           ostrel_core::effects::Effects&) override {
        log_.push_back("script write_file " + path.bytes() + " " + text + " before " +
                       (before ? std::string(*before) : std::string("-")));
        if (writes)
            return std::unexpected(
                ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Other, *writes));
        return {};
    }
};

// Answers are read from the fields after `during_call` has run, so a hook can still change the
// answer of the call it is in, such as `takes_messages` during `send`.
class AgentHostDouble : public HostDouble<ostrel_core::agent::Host> {
  public:
    using Effects = ostrel_core::effects::Effects;
    using Docs = ostrel_core::vault::write::Docs;
    using Core = ostrel_core::app::Core;

    // The name shows in the entries of pump and clear; the other entries begin with "agent"
    // whatever name is given.
    AgentHostDouble(std::string name, HostLog& log) : HostDouble(std::move(name), log) {}
    // What each `keep` gives; while it gives a text, the sessions count as unkept.
    std::optional<std::string> keep_fails;
    // Updated by `keep` alone: setting `keep_fails` does not change what `unkept` gives until the
    // next `keep`.
    bool kept_lately = true;
    bool is_ready = false;
    bool is_set_up = false;
    // What the operations with an answer give. A refused `new_session` appends `refused` to the effects.
    bool takes_messages = true;
    bool leaves = true;
    ostrel_core::effects::Effects refused;
    bool retries = true;
    std::optional<ostrel_core::agent::Transcript> conversation;
    std::optional<std::string> answered;
    // Holds ticket 1 at first; assign a std::unexpected with a refusal to have `ask_once` turned
    // down.
    std::expected<ostrel_core::agent::OnceTicket, ostrel_core::agent::Refusal> asked = 1;
    std::optional<ostrel_core::agent::OnceResult> once_result;
    // Called with the core during each operation that is given the core (after it logged).
    std::function<void(Core&)> during_call;

    // Missing parts are logged as "-": text hi with note a.md, no line and selection x gives
    // "agent send hi note a.md line - selection x".
    bool send(Core& core, std::string text, std::optional<ostrel_core::paths::Path> note,
              std::optional<std::uint64_t> line, std::string selection) override {
        log_.push_back("agent send " + text + " note " + (note ? note->bytes() : std::string("-")) +
                       " line " + (line ? std::to_string(*line) : std::string("-")) + " selection " +
                       selection);
        called(core);
        return takes_messages;
    }
    // A later call that succeeds sets `kept_lately` again, so one failure does not stick.
    ostrel_core::errors::Status keep() override {
        log_.push_back("agent keep");
        kept_lately = !keep_fails;
        if (keep_fails)
            return std::unexpected(
                ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Other, *keep_fails));
        return {};
    }
    bool unkept() const override { return !kept_lately; }
    bool ready() const override { return is_ready; }
    bool set_up() const override { return is_set_up; }
    void stop() override { log_.push_back("agent stop"); }
    // Receives no core, so `during_call` does not run, and it appends `refused` where other
    // operations append `pumped`.
    bool new_session(Effects& out) override {
        log_.push_back("agent new_session");
        if (!leaves) out.insert(out.end(), refused.begin(), refused.end());
        return leaves;
    }
    void decide(Core& core, std::uint8_t level, Docs&, Effects& out) override {
        log_.push_back("agent decide " + std::to_string(level));
        answered_with(core, out);
    }
    void answer(Core& core, std::string reply, Docs&, Effects& out) override {
        log_.push_back("agent answer " + reply);
        answered_with(core, out);
    }
    void resume(Core& core, std::string id, Effects& out) override {
        log_.push_back("agent resume " + id);
        answered_with(core, out);
    }
    void rename(Core& core, std::string id, std::string title, Effects& out) override {
        log_.push_back("agent rename " + id + " " + title);
        answered_with(core, out);
    }
    void delete_session(Core& core, std::string id, Effects& out) override {
        log_.push_back("agent delete " + id);
        answered_with(core, out);
    }
    bool retry(Core& core) override {
        log_.push_back("agent retry");
        called(core);
        return retries;
    }
    void resend(Core& core, std::size_t index, std::string text) override {
        log_.push_back("agent resend " + std::to_string(index) + " " + text);
        called(core);
    }
    void compact(Core& core) override {
        log_.push_back("agent compact");
        called(core);
    }
    void set_model(std::string name) override { log_.push_back("agent set_model " + name); }
    // Logging from a const method works because `log_` is a reference. The conversation is copied
    // out, so repeated calls give the same one.
    std::optional<ostrel_core::agent::Transcript> transcript() const override {
        log_.push_back("agent transcript");
        return conversation;
    }
    std::optional<std::string> last_answer() const override {
        log_.push_back("agent last_answer");
        return answered;
    }
    // The ticket is preset and not counted up, so two questions get the same one unless the test
    // changes `asked` in between.
    std::expected<ostrel_core::agent::OnceTicket, ostrel_core::agent::Refusal> ask_once(
        Core& core, std::string preamble, std::string question) override {
        log_.push_back("agent ask_once " + preamble + " " + question);
        called(core);
        return asked;
    }
    // The ticket is logged but not compared with anything. The result is handed out once: the
    // exchange empties the field, so the next call gives nothing until the test sets another.
    std::optional<ostrel_core::agent::OnceResult> take_once(ostrel_core::agent::OnceTicket ticket) override {
        log_.push_back("agent take_once " + std::to_string(ticket));
        return std::exchange(once_result, std::nullopt);
    }
    // Leaves `once_result` in place, so a later `take_once` would still hand it out.
    void drop_once(ostrel_core::agent::OnceTicket ticket) override {
        log_.push_back("agent drop_once " + std::to_string(ticket));
    }

  private:
    void called(Core& core) {
        if (during_call) during_call(core);
    }
    // Shared ending of the operations that report through effects: the hook runs first, so it can
    // fill `pumped` for this call.
    void answered_with(Core& core, Effects& out) {
        called(core);
        out.insert(out.end(), pumped.begin(), pumped.end());
    }
};

}  // namespace ostrel_test
