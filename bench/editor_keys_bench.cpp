// What typing feels like in the editor, key to frame written, with vim (`vim -u NONE -N`) as the peer on
// the same keys and terminal size, each from the same run:
// - 1,000 characters typed in Insert mode at line 50,000 of a 100,000-line note, the backlinks side list
//   shown (120 x 40): each key is handled, gets the typographic fix, and the whole frame is drawn and its
//   changes written out; target p99 <= 8 ms and <= 2x vim's;
// - one line of 1 MB, wrap on, text 100 columns wide: `l` x 200 and `gj` x 200; target <= 5 ms per key.
// Ours runs in this process (the frame's bytes go to /dev/null); vim runs on a pseudo-terminal, and a key
// counts as done once vim has written its frame (no output for 3 ms after the last byte, not counted).
// Peak RSS: this process after the run, and vim's from its exit.
//
//     bench_editor_keys
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/edit/smart.hpp"
#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/draw/main_pane.hpp"
#include "ostrel_tui/editor/ed.hpp"
#include "ostrel_tui/editor/ops.hpp"
#include "support/pty_run.hpp"
#include "termkit/frame_writer.hpp"
#include "tevrol/events/key/input.hpp"

namespace {

using bench_pty::Clock;
using bench_pty::ms_between;
using Key = tevrol::events::key::KeyInput;
namespace fsys = std::filesystem;

using bench_pty::Figures;
using bench_pty::figures;

std::string big_note(std::size_t lines) {
    return bench_pty::big_note(lines, false);
}

std::string long_line(std::size_t bytes) {
    std::string line;
    while (line.size() < bytes) line += "word" + std::to_string(line.size() % 97) + " ";
    line.resize(bytes);
    return line + "\n";
}

// --- ours: keys into the editor, the whole frame drawn and its changes written ---

struct Ours {
    ostrel_tui::editor::Clip clip;
    ostrel_tui::editor::Ed ed;
    std::string text;
    ostrel_tui::views::Model model;
    termkit::Buffer prev, next;
    termkit::FrameWriter writer;
    int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);

    Ours(std::string note, std::uint16_t cols, std::uint16_t rows, bool side_list)
        : ed(ostrel_core::paths::Path("big.md"), note, 1, clip),
          text(std::move(note)),
          prev(termkit::Rect{0, 0, cols, rows}),
          next(termkit::Rect{0, 0, cols, rows}) {
        namespace v = ostrel_tui::views;
        ed.editing = true;
        model.tabs.push_back(v::Tab{v::TabKind::Note, "big.md", std::nullopt, "big", 1});
        model.vault_open = true;
        model.vault_name = "bench";
        model.left_shown = false;
        model.right_shown = side_list;
        for (int i = 0; side_list && i < 60; ++i)
            model.right_rows.push_back(v::SideRow{"Backlinking note " + std::to_string(i), "", true, 6});
    }
    ~Ours() { close(sink); }

    void frame() {
        next.reset();
        ostrel_tui::draw::Frame f{next, next.area(), std::nullopt};
        ostrel_tui::views::MainIn in;
        in.tab = &model.tabs[0];
        in.editor = &ed;
        in.vault_note = true;
        ostrel_tui::draw::Painters painters;
        painters.main = [&](ostrel_tui::draw::Frame& fr, termkit::Rect area) {
            ostrel_tui::draw::main(fr, in, area);
        };
        ostrel_tui::draw::draw(f, model, painters);
        std::string out;
        writer.write(prev, next, f.cursor, out);
        if (!out.empty() && ::write(sink, out.data(), out.size()) < 0) std::exit(1);
        std::swap(prev, next);
    }

    // Where the time of each key went: handling it, the typographic fix, the frame.
    std::vector<double> handled_ms, fixed_ms, framed_ms;

    // One key: handled, then for a typed character the typographic fix, then the frame.
    double key(Key k, bool typed) {
        const auto t0 = Clock::now();
        ed.keys.on_key_event(k.normalize_shift(), *ed.state.borrow_mut());
        const auto t1 = Clock::now();
        // The fix as the program makes it: one recorded step on the cursor's row.
        if (typed)
            ostrel_tui::editor::smart_type(ed, ostrel_core::edit::kSmartQuotes |
                                                   ostrel_core::edit::kSmartDashes |
                                                   ostrel_core::edit::kTextReplace);
        const auto t2 = Clock::now();
        frame();
        const auto t3 = Clock::now();
        handled_ms.push_back(ms_between(t0, t1));
        fixed_ms.push_back(ms_between(t1, t2));
        framed_ms.push_back(ms_between(t2, t3));
        return ms_between(t0, t3);
    }
};

double own_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// --- vim on a pseudo-terminal ---

bench_pty::PtyRun vim(const std::string& file, const std::string& start, std::uint16_t cols,
                      std::uint16_t rows) {
    return bench_pty::PtyRun({"vim", "-u", "NONE", "-N", "-n", "-i", "NONE", start, file}, {}, cols, rows);
}

const std::string_view quit_vim = "\x1b:q!\r";

void print(const char* what, const Figures& ours, const Figures& vim) {
    std::printf("%s\n", what);
    std::printf("  ours  p50 %7.3f ms  p99 %7.3f ms  peak RSS %7.1f MB\n", ours.p50, ours.p99, ours.rss_mb);
    std::printf("  vim   p50 %7.3f ms  p99 %7.3f ms  peak RSS %7.1f MB\n", vim.p50, vim.p99, vim.rss_mb);
    std::printf("  ratio p50 %.2f  p99 %.2f\n", vim.p50 > 0 ? ours.p50 / vim.p50 : 0,
                vim.p99 > 0 ? ours.p99 / vim.p99 : 0);
}

}  // namespace

int main() {
    const fsys::path dir = fsys::temp_directory_path() / ("bench_editor_keys_" + std::to_string(getpid()));
    fsys::create_directories(dir);
    const std::string typed_text = "Quick notes -- typed \"as usual\" (c) while the day goes on... ";

    {
        const std::string note = big_note(100'000);
        std::ofstream(dir / "big.md") << note;
        std::vector<double> ours_ms, vim_ms;
        {
            Ours o(note, 120, 40, true);
            o.ed.go_to_line(50'000);
            o.frame();
            o.key(Key{U'A'}, false);
            for (int i = 0; i < 1000; ++i)
                ours_ms.push_back(o.key(Key{static_cast<char32_t>(typed_text[i % typed_text.size()])}, true));
            const Figures h = figures(o.handled_ms, 0), f = figures(o.fixed_ms, 0),
                          d = figures(o.framed_ms, 0);
            std::printf("  ours, p50 of the parts: key %.3f ms, typographic fix %.3f ms, frame %.3f ms\n",
                        h.p50, f.p50, d.p50);
        }
        const double ours_rss = own_rss_mb();
        bench_pty::PtyRun v = vim((dir / "big.md").string(), "+50001", 120, 40);
        v.settle(300);
        v.key("A");
        for (int i = 0; i < 1000; ++i)
            vim_ms.push_back(v.key(std::string(1, typed_text[i % typed_text.size()])));
        const double vim_rss = v.quit_rss_mb(quit_vim, std::chrono::seconds(10));
        print("1,000 keys typed at line 50,000 of 100,000, backlinks shown, 120 x 40:",
              figures(ours_ms, ours_rss), figures(vim_ms, vim_rss));
    }
    {
        const std::string line = long_line(1'000'000);
        std::ofstream(dir / "line.md") << line;
        for (const char* keys : {"l", "gj"}) {
            std::vector<double> ours_ms, vim_ms;
            {
                // 102 columns: the editor's text is 100 wide inside the main pane's padding.
                Ours o(line, 102, 40, false);
                o.frame();
                for (int i = 0; i < 200; ++i) {
                    const auto t0 = Clock::now();
                    for (const char* k = keys; *k != 0; ++k)
                        o.ed.keys.on_key_event(Key{static_cast<char32_t>(*k)}, *o.ed.state.borrow_mut());
                    o.frame();
                    ours_ms.push_back(ms_between(t0, Clock::now()));
                }
            }
            bench_pty::PtyRun v = vim((dir / "line.md").string(), "+1", 100, 40);
            v.settle(300);
            for (int i = 0; i < 200; ++i) vim_ms.push_back(v.key(keys));
            const double vim_rss = v.quit_rss_mb(quit_vim, std::chrono::seconds(10));
            const std::string what = std::string("one 1 MB line, wrap on, width 100: ") + keys + " x 200:";
            print(what.c_str(), figures(ours_ms, own_rss_mb()), figures(vim_ms, vim_rss));
        }
    }
    fsys::remove_all(dir);
    return 0;
}
