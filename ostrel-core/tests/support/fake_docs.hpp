// A stand-in for the terminal shell's open documents, for tests of the vault: canvases held as texts with an
// unsaved mark, open scripts as texts, a change counter raised by every change, and a log of the calls.
// Canvas boards are opaque here: `hold` and `show_canvas` record the path and keep the text already known.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/vault/write/docs.hpp"

namespace ostrel_test {

class FakeDocs : public ostrel_core::vault::write::Docs {
  public:
    using Path = ostrel_core::paths::Path;

    struct Canvas {
        std::string text;  // as the board would serialise
        bool unsaved = false;
    };

    std::map<Path, Canvas> canvases;
    std::map<Path, std::string> scripts;
    std::uint64_t changes = 0;
    // Open documents in the middle of an edit (an insertion not yet ended), busy without being unsaved.
    std::set<Path> typing;
    // Every call, as "<operation>" or "<operation> <path>".
    std::vector<std::string> calls;
    // Whether a text reads as a canvas board (reload keeps a canvas whose new text does not).
    std::function<bool(std::string_view)> canvas_parses = [](std::string_view) { return true; };
    // Which canvases a `recard` call changes (boards are opaque here, so the rewrite itself is not run).
    std::function<bool(const Path&)> recard_changes = [](const Path&) { return false; };
    // The answer of `shown_elsewhere`.
    std::vector<Path> elsewhere;

    void put_canvas(const Path& p, std::string text, bool unsaved = false) {
        canvases[p] = Canvas{std::move(text), unsaved};
    }
    void put_script(const Path& p, std::string text) { scripts[p] = std::move(text); }

    bool open(const Path& p) override {
        note("open", p);
        return canvases.contains(p) || scripts.contains(p);
    }
    std::optional<std::string> text(const Path& p) override {
        note("text", p);
        if (auto s = scripts.find(p); s != scripts.end()) return s->second;
        if (auto c = canvases.find(p); c != canvases.end()) return c->second.text;
        return std::nullopt;
    }
    bool unsaved(const Path& p) override {
        note("unsaved", p);
        auto c = canvases.find(p);
        return c != canvases.end() && c->second.unsaved;
    }
    bool busy(const Path& p) override {
        note("busy", p);
        if (typing.contains(p)) return true;
        auto c = canvases.find(p);
        return c != canvases.end() && c->second.unsaved;
    }
    std::vector<Path> paths() override {
        note("paths");
        std::vector<Path> out;
        for (const auto& [p, c] : canvases) out.push_back(p);
        for (const auto& [p, s] : scripts) out.push_back(p);
        return out;
    }
    std::vector<Path> hand_over() override {
        note("hand_over");
        std::vector<Path> out;
        for (auto& [p, c] : canvases) {
            if (c.unsaved) {
                c.unsaved = false;
                out.push_back(p);
            }
        }
        if (!out.empty()) ++changes;
        return out;
    }
    void reload(const Path& p, std::string_view text) override {
        note("reload", p);
        if (auto c = canvases.find(p); c != canvases.end()) {
            if (canvas_parses(text)) c->second.text = std::string(text);
            c->second.unsaved = false;
            ++changes;
        }
        if (auto s = scripts.find(p); s != scripts.end()) {
            s->second = std::string(text);
            ++changes;
        }
    }
    void forget(const Path& p) override {
        note("forget", p);
        changes += std::erase_if(canvases, [&](const auto& e) { return e.first.starts_with(p); });
        changes += std::erase_if(scripts, [&](const auto& e) { return e.first.starts_with(p); });
    }
    void release(const Path& p) override {
        note("release", p);
        changes += canvases.erase(p) + scripts.erase(p);
    }
    void clear() override {
        note("clear");
        canvases.clear();
        scripts.clear();
        ++changes;
    }
    void moved(const ostrel_core::vault::write::MoveFn& move) override {
        note("moved");
        rekey(canvases, move);
        rekey(scripts, move);
    }
    std::vector<Path> recard(const ostrel_core::vault::write::RecardFn&) override {
        note("recard");
        std::vector<Path> out;
        for (auto& [p, c] : canvases) {
            if (recard_changes(p)) {
                c.unsaved = true;
                out.push_back(p);
                ++changes;
            }
        }
        return out;
    }
    void hold(const Path& p, const ostrel_core::canvas::Doc&) override {
        note("hold", p);
        canvases[p].unsaved = true;
        ++changes;
    }
    void show_canvas(const Path& p, const ostrel_core::canvas::Doc&) override {
        note("show_canvas", p);
        canvases[p].unsaved = false;
        ++changes;
    }
    void show_base(const Path& p, const ostrel_core::bases::Base&) override { note("show_base", p); }
    void show_script(const Path& p, std::string_view text) override {
        note("show_script", p);
        scripts[p] = std::string(text);
        ++changes;
    }
    std::vector<Path> shown_elsewhere() override {
        note("shown_elsewhere");
        return elsewhere;
    }

  private:
    void note(const char* op) { calls.emplace_back(op); }
    void note(const char* op, const Path& p) { calls.push_back(std::string(op) + " " + p.bytes()); }

    template <class Map>
    void rekey(Map& map, const ostrel_core::vault::write::MoveFn& move) {
        Map out;
        for (auto& [p, v] : map) {
            auto to = move(p);
            if (to) ++changes;
            out.insert_or_assign(to ? *to : p, std::move(v));
        }
        map = std::move(out);
    }
};

}  // namespace ostrel_test
