// Stand-ins for the script, git and agent hosts in the core's slots: each writes its calls into a shared
// log ("script pump", "git clear", ...) and can run a check while it is called, to see what the core looks
// like during the call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/agent/host.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_core/script/host.hpp"

namespace ostrel_test {

using HostLog = std::vector<std::string>;

template <class Base>
class HostDouble : public Base {
  public:
    HostDouble(std::string name, HostLog& log) : name_(std::move(name)), log_(log) {}

    // Called with the core during each pump.
    std::function<void(ostrel_core::app::Core&)> during_pump;
    // Effects each pump (and the script host's each answer) appends.
    ostrel_core::vault::write::Effects pumped;

    void pump(ostrel_core::app::Core& core, typename Base::Instant, ostrel_core::vault::write::Docs&,
              ostrel_core::vault::write::Effects& out) override {
        log_.push_back(name_ + " pump");
        if (during_pump) during_pump(core);
        out.insert(out.end(), pumped.begin(), pumped.end());
    }
    void clear() override { log_.push_back(name_ + " clear"); }

  protected:
    std::string name_;
    HostLog& log_;
};

class ScriptHostDouble : public HostDouble<ostrel_core::script::Host> {
  public:
    ScriptHostDouble(HostLog& log) : HostDouble("script", log) {}
    // The new paths the last `moved` map gave for these paths.
    std::vector<ostrel_core::paths::Path> watched;
    std::vector<std::optional<ostrel_core::paths::Path>> moved_to;

    void moved(const ostrel_core::vault::write::MoveFn& map) override {
        log_.push_back("script moved");
        moved_to.clear();
        for (const auto& p : watched) moved_to.push_back(map(p));
    }
    void start(ostrel_core::app::Core&, const ostrel_core::paths::Path& path, std::string text,
               std::optional<ostrel_core::paths::Path> active, ostrel_core::vault::write::Docs&,
               ostrel_core::vault::write::Effects&) override {
        log_.push_back("script start " + path.bytes() + " " + text + " active " +
                       (active ? active->bytes() : std::string("-")));
    }
    void stop(ostrel_core::app::Core&, const std::optional<ostrel_core::paths::Path>& path) override {
        log_.push_back("script stop " + (path ? path->bytes() : std::string("all")));
    }
    void allow(ostrel_core::app::Core&, const ostrel_core::paths::Path& path, bool yes,
               ostrel_core::vault::write::Docs&, ostrel_core::vault::write::Effects& out) override {
        log_.push_back("script allow " + path.bytes() + (yes ? " yes" : " no"));
        out.insert(out.end(), pumped.begin(), pumped.end());
    }
    void answer(ostrel_core::app::Core&, const ostrel_core::paths::Path& path, std::string text,
                ostrel_core::vault::write::Docs&, ostrel_core::vault::write::Effects& out) override {
        log_.push_back("script answer " + path.bytes() + " " + text);
        out.insert(out.end(), pumped.begin(), pumped.end());
    }
};

class AgentHostDouble : public HostDouble<ostrel_core::agent::Host> {
  public:
    AgentHostDouble(std::string name, HostLog& log) : HostDouble(std::move(name), log) {}
    // What each `keep` gives; while it gives a text, the sessions count as unkept.
    std::optional<std::string> keep_fails;
    bool kept_lately = true;
    bool is_ready = false;
    bool is_set_up = false;

    std::optional<std::string> keep() override {
        log_.push_back("agent keep");
        kept_lately = !keep_fails;
        return keep_fails;
    }
    bool unkept() const override { return !kept_lately; }
    bool ready() const override { return is_ready; }
    bool set_up() const override { return is_set_up; }
};

}  // namespace ostrel_test
