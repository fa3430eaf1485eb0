// The script host: the one owner of every script run, kept in the core's script slot. Each tick it takes up
// the runs' events on the main thread, serves their calls through the `vault` module, holds a call that
// needs the user's consent and a question of the script until the user answers, and asks for further
// ticks while runs need them. The agent runs its Python code through the same host (`run_code`, `decide`).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/script/host.hpp"
#include "ostrel_script/proto/proto.hpp"
#include "ostrel_script/run/run.hpp"

namespace ostrel_script {

using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;
using ostrel_core::vault::write::Docs;

class Scripts final : public ostrel_core::script::Host {
  public:
    // The time one pump may spend taking up events, for all runs together; the wait for the next event
    // right after a call was served; how often a pump asks whether the user's input waits (it then ends
    // and the loop handles the input before the next); the calls one run may make.
    static constexpr std::chrono::milliseconds budget{8};
    static constexpr std::chrono::milliseconds burst_wait{2};
    static constexpr std::chrono::microseconds input_look{500};
    static constexpr std::uint64_t max_calls = 200'000;

    // Every run, live or ended, at most one per path; a user's run has no `kinds`, an agent run has them.
    run::Runs runs;
    proto::Limits limits{536'870'912, 600};
    // Where a run's runner is looked up, anew for every run.
    std::function<std::optional<Path>()> runner = &run::worker_path;

    void start(ostrel_core::app::Core& core, const Path& path, std::string text, std::optional<Path> active,
               Docs& docs, Effects& out) override;
    void stop(ostrel_core::app::Core& core, const std::optional<Path>& path) override;
    // Yes: the held call is served and the run asks nothing more; no: the run stops. Then one pump.
    void allow(ostrel_core::app::Core& core, const Path& path, bool yes, Docs& docs, Effects& out) override;
    // When the run waits for an answer and takes this one, one pump; else nothing changes.
    void answer(ostrel_core::app::Core& core, const Path& path, std::string text, Docs& docs,
                Effects& out) override;
    void pump(ostrel_core::app::Core& core, Instant now, Docs& docs, Effects& out) override;
    void moved(const ostrel_core::vault::write::MoveFn& map) override;
    void clear() override;

    // Starts an agent run of `source`, which may make the changes of `kinds` without asking.
    void run_code(const Path& path, std::string source, const Path& vault, std::optional<Path> active,
                  std::vector<run::Ask> kinds, run::Run::Wake wake);
    // The same through the core's interface: the open vault, no active file and the core's wake function.
    void run_code(ostrel_core::app::Core& core, const Path& path, std::string code,
                  std::vector<ostrel_core::script::Ask> kinds) override;
    // The agent's answer to a held change of its run: 0 no (the call fails in the script), 1 yes, 2 yes and
    // this kind of change for the rest of the run. Then one pump.
    void decide(ostrel_core::app::Core& core, const Path& path, std::uint8_t choice, Docs& docs,
                Effects& out) override;
    std::optional<ostrel_core::script::RunView> run_view(const Path& path) const override;
    bool take(const Path& path) override;
    // `api::write_file` with the core, the documents and the effects lent.
    ostrel_core::errors::Status write_file(ostrel_core::app::Core& core, const Path& path, std::string text,
                                           std::optional<std::string_view> before, Docs& docs,
                                           Effects& out) override;
    // Takes up the events of the running runs within the pump's budget, serving their calls; commits every
    // run's output and asks for the wake-ups the runs need.
    void pump_into(ostrel_core::app::Core& core, Instant now, Docs& docs, Effects& out);

  private:
    void launch(const Path& path, std::string source, const Path& vault, std::optional<Path> active,
                std::optional<std::vector<run::Ask>> kinds, run::Run::Wake wake);
    // Serves, holds or asks about one call of a running run; true when it was served without asking.
    bool take_call(ostrel_core::app::Core& core, Docs& docs, Effects& out, run::Run& run, run::Call call);
    // Follows in the runs the moves that the effects from `from` on report.
    void follow(const Effects& out, std::size_t from);
};

// A new script host, with no runs, into the core's script slot (a host there before is dropped).
void install(ostrel_core::app::Core& core);
// The host in the core's script slot as `Scripts`; none when the slot is empty or holds another host.
const Scripts* scripts(const ostrel_core::app::Core& core);
Scripts* scripts_mut(ostrel_core::app::Core& core);
// The run of the script, which tells what it waits for (its state: a consent question, a question with its
// options and default answer, or nothing); none without a script host or a run.
const run::Run* run_of(const ostrel_core::app::Core& core, const Path& path);
// Every live run's path, in run order, with whether it waits for the user (a consent or a question).
std::vector<std::pair<Path, bool>> running(const ostrel_core::app::Core& core);
// "Script running: {}", or "Script waits for you: {}", with the path's file name.
std::string running_text(const Path& path, bool waits);

}  // namespace ostrel_script
