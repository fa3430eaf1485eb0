// Another program flips entries of the vault between what they are and links that lead out of it, while the
// user opens notes, text files, canvases and bases, reads a note that embeds them, types and saves, answers
// the changed-on-disk question as it comes, reloads a note from it, restores a note's snapshot, and runs a
// script that reads every flipped name (notes, the text file, the canvas, the base, a search, what a note
// embeds and the names of the vault's files). Notes, a text file, a canvas, a base and a folder are flipped,
// in one step (a link exchanged with the entry, as a sync tool does) and in two (the entry moved away, a link
// put at its name after the program took that in), and flipped back. Nothing of the outside, neither a text
// nor a name only the outside has, may reach the screen (the script's output with it) or the program's files
// (the vault's own files and its home), and nothing may be written through a link out.
//
// The run is QUONDEL_STRESS_ROUNDS rounds (default 12, about 30 s on a quiet machine) and draws its choices
// from QUONDEL_STRESS_SEED (default: the time, printed at the start). A long run by hand:
//   QUONDEL_STRESS_ROUNDS=300 ./quondel-tui/quondel_tui_tests --gtest_filter='SwapStress.*'
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace swap_stress_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kOutside = "OUTSIDE";

long stress_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

void put(const fsys::path& file, std::string_view text) {
    fsys::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Reads every entry that is flipped, and says of each whether it saw the outside text; the word is put
// together at run time, so that the script's own file does not hold it.
constexpr std::string_view kScript = R"(import vault
SEEN = 'OUT' + 'SIDE'
def said(name, got):
    print(name, SEEN if SEEN in str(got) else 'inside')
def tried(name, call):
    try:
        said(name, call())
    except Exception as e:
        print(name, type(e).__name__)
for p in ['n0.md', 'n1.md', 't.txt', 'D/d.md', 'host.md']:
    tried(p, lambda: vault.read(p))
    tried(p + ' info', lambda: vault.info(p))
tried('c.canvas', lambda: vault.canvas('c.canvas'))
tried('b.base', lambda: vault.base('b.base'))
tried('b.base markdown', lambda: vault.base_markdown('b.base'))
tried('search', lambda: vault.search(SEEN))
tried('files', lambda: vault.files() + vault.notes() + vault.folders())
print('script ended')
)";

std::string canvas(std::string_view text) {
    return R"({"nodes":[{"id":"1","type":"text","text":")" + std::string(text) +
           R"(","x":0,"y":0,"width":200,"height":60}],"edges":[]})";
}

// An entry of the vault and how it stands now.
struct Entry {
    std::string name;
    std::string open;  // typed into the quick switcher to open it
    enum class State { real, one_step, two_step } state = State::real;
};

class Stress {
  public:
    explicit Stress(unsigned seed) : rng_(seed), v_("swap-stress") {
        outside_ = v_.dir / "outside";
        const std::map<std::string, std::string> texts = {
            {"n0.md", "# N0\n\ninside n0\n"},
            {"n1.md", "# N1\n\ninside n1\n"},
            {"t.txt", "inside t\n"},
            {"c.canvas", canvas("inside c")},
            {"b.base", "views:\n  - type: table\n    name: inside b\n"},
            {"D/d.md", "# D\n\ninside d\n"},
        };
        for (const auto& [rel, text] : texts) {
            v_.write(rel, text);
            std::string theirs = text;
            theirs.replace(theirs.find("inside"), 6, kOutside);
            put(outside_ / rel, theirs);
            outside_texts_[rel] = theirs;
        }
        v_.write("host.md",
                 "# Host\n\n![[t.txt]]\n\n![[c.canvas]]\n\n![[b.base]]\n\n![[D/d.md]]\n\n![[n1]]\n");
        entries_ = {{"n0.md", "n0"},          {"n1.md", "n1"},      {"t.txt", "t.txt"},
                    {"c.canvas", "c.canvas"}, {"b.base", "b.base"}, {"D", "d"}};
        // A name only the outside folder has: a name of it seen is a leak as much as a text.
        put(outside_ / "D" / (std::string(kOutside) + " only.md"), "# Only\n");
        fsys::create_directories(v_.dir / "away");
        v_.write("s.py", kScript);
    }

    bool start() {
        app_ = e2e::PtyApp::start(v_.launch(160, 40));
        return app_ && app_->wait_text("host");
    }

    // One round: a flip by lot, then a thing the user does by lot.
    void round(int n) {
        Entry& e = entries_[pick(entries_.size())];
        flip(e, n);
        switch (pick(8)) {
            case 0:
                open(entries_[pick(entries_.size())].open);
                break;
            case 1:
                open("host");
                break;
            case 2:
                type_into(entries_[pick(2)].open, n);
                break;
            case 3:
                app_->type("\x13");  // Ctrl-s
                break;
            case 4:
                reload(entries_[pick(2)], n);
                break;
            case 5:
                restore(entries_[std::array<std::size_t, 3>{0, 1, 5}[pick(3)]].open, n);
                break;
            case 6:
                script(n);
                break;
            default:
                type_into("host", n);
                break;
        }
        settle_questions();
        look();
    }

    // What leaked, one line a leak; empty when nothing did.
    std::string end() {
        if (app_) {
            if (app_->wait_exit(0ms)) leaks_ += "the program ended: " + app_->err_text() + "\n";
            ::kill(app_->pid(), SIGKILL);
            app_->wait_exit(5s);
            app_.reset();
        }
        for (const auto& [rel, text] : outside_texts_) {
            if (e2e::slurp(outside_ / rel) != text) leaks_ += "written through a link: " + rel + "\n";
        }
        for (const fsys::path& root : {v_.vault, v_.home()}) {
            std::error_code ec;
            for (auto it = fsys::recursive_directory_iterator(root, ec); !ec && it != fsys::end(it);
                 it.increment(ec)) {
                if (!it->is_symlink(ec) && it->is_regular_file(ec) &&
                    e2e::slurp(it->path()).find(kOutside) != std::string::npos)
                    leaks_ += "outside text in " + it->path().string() + "\n";
            }
        }
        return leaks_;
    }

    const std::string& log() const { return log_; }

  private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    // The entry flipped to a link out, or back to itself.
    void flip(Entry& e, int n) {
        const fsys::path at = v_.vault / e.name;
        const fsys::path aside = v_.vault / ("." + e.name + ".real");
        const fsys::path away = v_.dir / "away" / e.name;
        switch (e.state) {
            case Entry::State::real:
                if (pick(2) == 0) {
                    // One step: a link exchanged with the entry, which stays aside under a hidden name.
                    const fsys::path link = v_.vault / ("." + e.name + ".link");
                    fsys::create_symlink(outside_ / e.name, link);
                    if (::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, at.c_str(), RENAME_EXCHANGE) != 0)
                        return;
                    fsys::rename(link, aside);
                    e.state = Entry::State::one_step;
                } else {
                    // Two steps: moved away; once the program took that in, a link at its name.
                    fsys::rename(at, away);
                    marker(n);
                    fsys::create_symlink(outside_ / e.name, at);
                    e.state = Entry::State::two_step;
                }
                log_ += "round " + std::to_string(n) + ": " + e.name + " to a link\n";
                break;
            case Entry::State::one_step:
            case Entry::State::two_step:
                fsys::remove(at);
                fsys::rename(e.state == Entry::State::one_step ? aside : away, at);
                e.state = Entry::State::real;
                log_ += "round " + std::to_string(n) + ": " + e.name + " back\n";
                break;
        }
    }

    // A note made now, waited for: the program took in what was changed before it.
    void marker(int n) {
        const std::string name = "zz" + std::to_string(n);
        v_.write(name + ".md", "# Z\n");
        app_->wait_text(name, 5s);
    }

    void open(std::string_view query) {
        e2e::to_reading_view(*app_);
        app_->type("\x0f");
        if (!app_->wait_text("Quick switcher", 3s)) return;
        app_->type(query);
        app_->settle();
        app_->type("\r");
        app_->settle(200ms);
        look();
    }

    void type_into(std::string_view query, int n) {
        open(query);
        if (app_->screen().shows("Quick switcher")) return;
        app_->type("e");
        app_->settle();
        app_->type("ggA w" + std::to_string(n));
        app_->settle(200ms);
        look();
        app_->type("\x1b");
        app_->settle(500ms);
    }

    // A note typed into and, before its save, written by the other program: the changed-on-disk question
    // comes; while it is up the other program flips the note to a link out, and Reload is answered.
    void reload(Entry& e, int n) {
        if (e.state != Entry::State::real) flip(e, n);
        open(e.open);
        if (app_->screen().shows("Quick switcher")) return;
        app_->type("e");
        app_->settle();
        app_->type("ggA r" + std::to_string(n));
        put(v_.vault / e.name, "# Theirs\n\nanother program's r" + std::to_string(n) + "\n");
        app_->settle(200ms);
        look();
        app_->type("\x1b");
        const bool asked = app_->wait_text("File changed on disk", 3s);
        flip(e, n);
        log_ += "round " + std::to_string(n) + ": " + e.name + (asked ? " reloaded\n" : " not asked\n");
        settle_questions("r");
    }

    // The palette's command `typed`, its row `row` taken, until `then` shows; false where a step did not
    // come (the run goes on with what is up).
    bool command(std::string_view typed, std::string_view row, std::string_view then) {
        e2e::to_reading_view(*app_);
        app_->type(":");
        if (!app_->wait_text("Command palette", 3s)) return false;
        app_->type(typed);
        if (!app_->wait_text(row, 3s)) return false;
        app_->settle();
        app_->type("\r");
        return app_->wait_text(then, 5s);
    }

    // The file recovery view on a note's snapshots, the newest one restored.
    void restore(std::string_view query, int n) {
        open(query);
        if (command("File recovery", "File recovery: Open saved snapshots", "Enter shows the snapshots of")) {
            app_->type("l");
            app_->settle(300ms);
            look();
            app_->type("r");
            if (app_->wait_text("Put the snapshot of", 3s)) {
                e2e::keep_still(*app_);
                app_->type("y");
                app_->settle(300ms);
                log_ += "round " + std::to_string(n) + ": " + std::string(query) + " restored\n";
            }
            look();
        }
        e2e::to_reading_view(*app_);
    }

    // The script that reads the flipped names, its output in front.
    void script(int n) {
        if (command("Run s", "Scripts: Run “s”", "▶ s.py")) {
            const bool ended = app_->wait_text("script ended", 20s);
            log_ +=
                "round " + std::to_string(n) + (ended ? ": the script ran\n" : ": the script did not end\n");
            look();
        }
        e2e::to_reading_view(*app_);
    }

    // A changed-on-disk question answered as it comes: with `key`, else by lot.
    void settle_questions(const char* key = nullptr) {
        for (int i = 0; i < 3 && app_->screen().shows("File changed on disk"); ++i) {
            look();
            app_->type("\x1b");
            const char* answer = key != nullptr ? key : pick(2) == 0 ? "r" : "o";
            e2e::answer(
                *app_, answer, [&] { return !app_->screen().shows("File changed on disk"); }, 2);
        }
    }

    void look() {
        app_->settle(50ms);
        if (app_->screen().shows(kOutside)) leaks_ += "shown after:\n" + log_ + app_->screen().text() + "\n";
    }

    std::mt19937 rng_;
    e2e::TempVault v_;
    fsys::path outside_;
    std::map<std::string, std::string> outside_texts_;
    std::vector<Entry> entries_;
    std::unique_ptr<e2e::PtyApp> app_;
    std::string leaks_;
    std::string log_;
};

TEST(SwapStress, NothingOfTheOutsideReachesTheScreenOrTheProgramsFiles) {
    const long rounds = stress_number("QUONDEL_STRESS_ROUNDS", 12);
    const unsigned seed =
        static_cast<unsigned>(stress_number("QUONDEL_STRESS_SEED", static_cast<long>(std::time(nullptr))));
    std::printf("seed %u, %ld rounds\n", seed, rounds);
    std::fflush(stdout);
    Stress run(seed);
    ASSERT_TRUE(run.start());
    for (int n = 0; n < rounds; ++n) run.round(n);
    EXPECT_EQ(run.end(), "") << "seed " << seed << "\n" << run.log();
}

}  // namespace swap_stress_test
