// One key through the key table and the action dispatch, with no redraw: the App over the synthetic vault
// of 2,000 notes with a session of eight tabs, fed a round of keys that switch tabs (through the core),
// move the focus, open and close the key help, set and follow prefixes, and keys that bind nothing.
// Target: <= 20 µs per key (lookup + apply). The lookup alone is timed over every context and key too.
// The peer figure is vim's cost per normal-mode key (j and k over a 1,000-line file, `vim -Es -u NONE`),
// measured in the same run as the difference between 100,000 keys and none.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/keys/lookup.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

using termkit::KeyCode;
using termkit::KeyEvent;
using termkit::Modifiers;

KeyEvent ch(char32_t c, std::uint8_t mods = 0) {
    return KeyEvent{KeyCode::Char, c, 0, {mods}, {}};
}
KeyEvent key(KeyCode code, std::uint8_t mods = 0) {
    return KeyEvent{code, 0, 0, {mods}, {}};
}

// The round of keys: it ends where it began (the same tab, focus and overlay).
std::vector<KeyEvent> round_of_keys() {
    const std::uint8_t ctrl = Modifiers::Ctrl;
    return {
        ch(']'),
        ch(']'),
        ch('['),
        ch('['),
        key(KeyCode::Tab),
        key(KeyCode::Tab),
        ch('?'),
        ch('j'),
        key(KeyCode::PageDown),
        ch('G'),
        ch('g'),
        ch('g'),
        key(KeyCode::Esc),
        ch('w', ctrl),
        ch('h'),
        ch('w', ctrl),
        ch('l'),
        ch('g'),
        ch('t'),
        ch('g'),
        ch('T'),
        key(KeyCode::BackTab),
        key(KeyCode::BackTab),
        ch('Q'),
        key(KeyCode::F, 0),
        key(KeyCode::PageDown, ctrl),
        key(KeyCode::PageUp, ctrl),
        ch('z'),
        ch('x', Modifiers::Alt),
        ch('%'),
    };
}

// Per key in µs: vim's time for `keys` j/k keys less its time for none, best of three each.
double vim_us_per_key(const std::filesystem::path& file, std::size_t keys) {
    auto run = [&](std::size_t n) {
        const std::string cmd = "vim -Es -u NONE -i NONE -N -c 'exe \"normal! \" . repeat(\"jk\", " +
                                std::to_string(n / 2) + ")' -c 'qa!' '" + file.string() + "' >/dev/null 2>&1";
        return bench_timing::best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
    };
    const double none = run(0);
    const double all = run(keys);
    return (all - none) * 1000.0 / static_cast<double>(keys);
}

}  // namespace

int main() {
    using namespace ostrel_core;
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-keys-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "data" / "Quondel");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    fs::set_durable(false);

    const auto dir = base / "vault";
    support::SynthVault made = support::make_vault(dir, 2000, 7);
    const paths::Path root(dir.string());
    std::string session = "0";
    for (std::size_t i = 0; i < 8; ++i) session += "\nlive\t" + made.paths[i * 211 % 2000].generic_string();
    settings::Settings s;
    s.vault = root;
    s.vaults = {root};
    s.sessions[root] = session;
    if (std::FILE* f = std::fopen((base / "data" / "Quondel" / "settings.json").c_str(), "w")) {
        const std::string text = s.to_json();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    ostrel_tui::app::App app(app::Core{}, ostrel_tui::theme::Theme{});
    auto [warning, effects] = app.core.start_on(root, app.docs);
    app.take_in(std::move(effects));
    const std::size_t tabs = app.core.workspace.tabs.size();

    // The keys act: ] goes to the next tab and [ back.
    ostrel_tui::input::on_key(app, ch(']'));
    const bool moved = app.core.workspace.current == 1;
    ostrel_tui::input::on_key(app, ch('['));
    const std::vector<KeyEvent> keys = round_of_keys();
    const int rounds = 2000;
    const std::size_t per_run = keys.size() * static_cast<std::size_t>(rounds);
    const double ms = bench_timing::best_ms(5, [&] {
        for (int r = 0; r < rounds; ++r) {
            for (const KeyEvent& k : keys) {
                ostrel_tui::input::on_key(app, k);
                app.dirty = false;  // no redraw: the key alone is timed
            }
        }
    });
    const double us_key = ms * 1000.0 / static_cast<double>(per_run);

    // The lookup alone: every key of the round in every context.
    std::vector<ostrel_tui::keys::Ctx> ctxs;
    for (std::size_t c = 0; c < ostrel_tui::keys::ctx_kinds; ++c)
        ctxs.emplace_back(static_cast<ostrel_tui::keys::Ctx::Kind>(c));
    std::size_t bound = 0;
    const double lookup_ms = bench_timing::best_ms(5, [&] {
        bound = 0;
        for (int r = 0; r < 200; ++r) {
            for (const auto& c : ctxs) {
                for (const KeyEvent& k : keys) {
                    auto got = ostrel_tui::keys::lookup(c, k);
                    bound += got.has_value();
                    benchmark::DoNotOptimize(got);
                }
            }
        }
    });
    const double us_lookup = lookup_ms * 1000.0 / (200.0 * static_cast<double>(ctxs.size() * keys.size()));

    std::printf("2000 notes, %zu tabs, %zu keys per round, %d rounds\n", tabs, keys.size(), rounds);
    std::printf("  key (lookup + apply)  %8.3f µs per key (target <= 20)   cpu %.3f µs\n", us_key,
                bench_timing::last_cpu * 1000.0 / static_cast<double>(per_run));
    std::printf("  lookup alone          %8.3f µs per key and context\n", us_lookup);
    if (bench_timing::have("vim")) {
        {
            std::ofstream out(base / "lines.txt");
            for (int i = 0; i < 1000; ++i) out << "line " << i << " of the file\n";
        }
        const double vim = vim_us_per_key(base / "lines.txt", 100000);
        std::printf("  vim normal-mode key   %8.3f µs per key   ratio ours/vim %.2f\n", vim,
                    vim > 0 ? us_key / vim : 0.0);
    } else {
        std::printf("  vim not installed: no peer figure\n");
    }
    std::filesystem::remove_all(base);
    return tabs == 8 && moved && app.core.workspace.current == 0 && bound > 0 && us_key <= 20.0 ? 0 : 1;
}
