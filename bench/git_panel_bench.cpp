// The right sidebar's Git view drawn once per frame over a repository with 10,000 changed files in all four
// groups (conflicts, changes, added, deleted), a remote with an upstream, the selection moving through the
// list: the view's lines (`git_lines`) plus the drawing, in a 40×200 area (a sidebar 40 columns wide and
// 200 rows tall) and a 200×40 one. Target: <= 0.5 ms per frame. The peer figure is `git status --short` of
// a repository with the same 10,000 files added, run from here: git listing the changes the view shows.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "support/timing.hpp"

namespace {

namespace g = ostrel_core::git;
using ostrel_core::paths::Path;

// A git service that holds a read repository and does nothing.
class HeldRepo : public g::Host {
  public:
    explicit HeldRepo(g::Repo repo) : state_{std::move(repo)} {}

    void pump(Core&, Instant, ostrel_core::vault::write::Docs&, ostrel_core::effects::Effects&) override {}
    void clear() override {}
    std::uint64_t rev() const override { return 1; }
    const g::State& state() const override { return state_; }
    std::uint8_t doing() const override { return g::op::none; }
    const g::Log* log() const override { return nullptr; }
    const g::Diff* diff(const Path&, const std::optional<std::string>&) const override { return nullptr; }
    const g::Report* outcome() const override { return nullptr; }
    std::optional<g::Progress> progress() const override { return std::nullopt; }
    std::uint64_t op() const override { return 0; }
    std::optional<std::uint64_t> outcome_op() const override { return std::nullopt; }
    bool read_since_outcome() const override { return true; }
    const g::Suggestion* suggestion() const override { return nullptr; }
    std::optional<std::string> remote_host_at(const Path&) override { return std::nullopt; }
    void follow(Core&, const Path&) override {}
    void more(Core&) override {}
    void compare(Core&, const Path&, const std::optional<std::string>&) override {}
    void keep_diffs(const std::vector<ostrel_core::workspace::Tab>&) override {}
    void commit(Core&, const std::string&) override {}
    void identify(Core&, const std::string&, const std::string&) override {}
    void init(Core&) override {}
    void set_remote(Core&, const std::string&) override {}
    void merge(Core&) override {}
    void resolve(Core&, const Path&, bool) override {}
    void abort_merge(Core&) override {}
    void fetch(Core&) override {}
    void push(Core&) override {}
    void pull(Core&) override {}
    void cancel(Core&) override {}
    void suggest(Core&, bool) override {}
    void unwanted() override {}
    void sign_in(Core&, const std::string&, const std::optional<Path>&, const std::string&,
                 ostrel_core::secrets::Secret) override {}
    void sign_out(Core&, const std::string&, const std::optional<Path>&) override {}
    std::optional<g::Ticket> plan(Core&, std::uint8_t) override { return std::nullopt; }
    void expecting(std::optional<g::Expectation>) override {}
    void remote_planned(Core&, g::Ticket) override {}
    std::optional<g::Ticket> read(Core&, const g::Query&) override { return std::nullopt; }
    g::ReadAnswer take_read(g::Ticket) override { return {g::ReadAnswer::Failure, {}}; }
    void drop_read(g::Ticket) override {}
    void quietly(g::Ticket) override {}

  private:
    g::State state_;
};

// The changed files: folder f/note n.md, their kinds spread over the four groups.
std::vector<std::string> file_names(int files) {
    std::vector<std::string> out;
    for (int i = 0; i < files; ++i)
        out.push_back("folder " + std::to_string(i / 100) + "/note " + std::to_string(i % 100) + ".md");
    return out;
}

// The mean time of a frame: the view's lines and the drawing, the selection a step further each frame.
double frame_ms(ostrel_tui::app::App& app, termkit::Rect area, int frames) {
    termkit::Buffer buf(area);
    std::size_t cells = 0;
    const auto t0 = bench_timing::Clock::now();
    for (int f = 0; f < frames; ++f) {
        app.right_sel = static_cast<std::size_t>(f) * 37 % 10000;
        buf.reset();
        ostrel_tui::draw::Frame frame{buf, area, std::nullopt};
        ostrel_tui::app::draw_git(app, frame, area, true);
        cells += buf.at(0, 0).symbol.size();
    }
    const double ms = std::chrono::duration<double, std::milli>(bench_timing::Clock::now() - t0).count();
    if (cells == 0) std::fprintf(stderr, "nothing drawn\n");
    return ms / frames;
}

}  // namespace

int main() {
    constexpr int kFiles = 10000;
    const std::vector<std::string> names = file_names(kFiles);
    g::Repo repo;
    repo.branch = "main";
    repo.remote = "https://example.org/vault.git";
    repo.upstream = g::Upstream{"origin/main", 3, 2};
    std::vector<g::Changes::Entry> entries;
    const std::uint8_t kinds[] = {0, 1, 2, 3, 1, 1, 0, g::Changes::conflicted};
    for (int i = 0; i < kFiles; ++i) entries.push_back({Path(names[i]), kinds[i % 8]});
    repo.changes = g::Changes::of(std::move(entries));

    ostrel_tui::app::App app(ostrel_core::app::Core{}, ostrel_tui::theme::Theme{});
    app.core.git = std::make_unique<HeldRepo>(std::move(repo));
    app.right_view = ostrel_tui::app::RightView::Git;

    std::printf("Git view of 10,000 changed files: git_lines and drawing per frame\n");
    double worst = 0;
    for (const termkit::Rect area : {termkit::Rect{0, 0, 40, 200}, termkit::Rect{0, 0, 200, 40}}) {
        frame_ms(app, area, 50);
        const double ms = frame_ms(app, area, 2000);
        worst = std::max(worst, ms);
        std::printf("  %3ux%-3u frame %7.4f ms %s\n", area.width, area.height, ms,
                    ms <= 0.5 ? "(target <= 0.5 ms: ok)" : "(target <= 0.5 ms: SLOW)");
    }
    if (!bench_timing::have("git")) {
        std::printf("  peer: git not available: no comparison\n");
        return 0;
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-git-panel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const std::string& name : names) {
        const auto file = dir / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "# " << name << "\n";
    }
    const std::string git = "git -C '" + dir.string() + "' ";
    if (std::system((git + "init -q && " + git + "add -A").c_str()) != 0) {
        std::printf("  peer: git init/add failed: no comparison\n");
        std::filesystem::remove_all(dir);
        return 0;
    }
    const std::string cmd = git + "status --short >/dev/null";
    // The shell started for the peer is part of its figure; the same shell running `true` gives that
    // part, which is taken off. CPU times: on a shared machine wall time also counts waiting for a core.
    bench_timing::best_ms(5, [&] { (void)!std::system("true"); });
    const double shell = bench_timing::last_cpu;
    const double wall = bench_timing::best_ms(5, [&] { (void)!std::system(cmd.c_str()); });
    const double peer = std::max(bench_timing::last_cpu - shell, 0.001);
    std::printf(
        "  peer: git status --short of the same 10,000 files %7.3f ms (cpu %7.3f ms)   ratio worst "
        "frame / git status %.5f (cpu)\n",
        wall, peer, worst / peer);
    std::filesystem::remove_all(dir);
    return 0;
}
