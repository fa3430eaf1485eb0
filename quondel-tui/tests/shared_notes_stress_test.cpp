// A stress run, end to end: two instances type markers into the same notes while another program renames
// the notes away and back (as `mv` does, over what was made there meanwhile), replaces them whole, appends
// to them and deletes them, and an instance is killed now and then (once its typing had time to be saved)
// and started again. At the end each note has one name (no name written again after the other program
// renamed it away, unless the program said on screen that it was moved away or deleted; no two names that
// differ only in letter case; nothing beside the notes but their drafts and other versions), and every
// marker typed is in a file of the vault, a snapshot, or a draft the program named on screen (once more
// opened after the end, the vault names the drafts left at quit), or in a note the other program deleted;
// the changed-on-disk question is answered either way, by lot, as it comes.
//
// The run is QUONDEL_STRESS_ROUNDS rounds (default 15, about 20 s on a quiet machine), each a marker typed
// or, now and then, an instance killed and started again, and draws its choices from QUONDEL_STRESS_SEED
// (default: the time, printed at the start): the same seed replays the run, up to what the programs' own
// timing changes, however loaded the machine. QUONDEL_STRESS_PROGRAM names another quondel-tui to run. A
// long run by hand:
//   QUONDEL_STRESS_ROUNDS=800 ./quondel-tui/quondel_tui_tests --gtest_filter='SharedNotesStress.*'
// A marker typed while the question stood on screen must be kept too (the typing goes on into the note the
// question is about), also when the instance is killed while the question still waits. Right after each
// answer the other program appends a line to the note asked about; each such line must end in a file of
// the vault, a snapshot or a draft as well. One kind is counted apart and not held against the run: a marker
// the editor never showed (its note was away when the switcher looked, or the box hid it, so nothing says
// where it went).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace shared_notes_stress_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kNotes = 3;
constexpr std::string_view kQuestion = "File changed on disk";

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

std::string note_name(int i) {
    return "note" + std::to_string(i);
}

// What happened, in order, with the milliseconds since the start: shown when a marker is missing.
class Log {
  public:
    explicit Log(Clock::time_point start) : start_(start) {}
    void add(const std::string& line) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        std::lock_guard guard(lock_);
        lines_.push_back(std::to_string(ms) + " " + line);
    }
    std::string text() const {
        std::lock_guard guard(lock_);
        std::string out;
        for (const auto& l : lines_) out += l + "\n";
        return out;
    }

  private:
    Clock::time_point start_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// The other program is one program: its moves and its appends right after answers take turns, so that none
// of its own changes undoes another of them (a replace made of a read from before an append would).
std::mutex outside_turn;

// The other program: renames a note away and back (as `mv` does, over a file made meanwhile), replaces one
// whole through a new file renamed over it, appends a line to one, or deletes one (a user typing it anew
// makes it again). The names it renamed away and could not bring back go into `left_away`, the texts it
// deleted into `deleted`.
void outside_writer(const fsys::path& vault, std::atomic<bool>& stop, unsigned seed, Log& log,
                    std::set<std::string>& left_away, std::string& deleted) {
    std::mt19937 rng(seed);
    for (int round = 0; !stop.load(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + rng() % 900));
        std::lock_guard turn(outside_turn);
        const std::string name = note_name(static_cast<int>(rng() % kNotes));
        const fsys::path file = vault / (name + ".md");
        const std::string line = "outside " + std::to_string(round) + "\n";
        switch (rng() % 4) {
            case 0: {
                const std::string away_name = "away " + name + " " + std::to_string(round) + ".md";
                const fsys::path away = vault / away_name;
                if (::rename(file.c_str(), away.c_str()) != 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 1500));
                // Back as `mv` puts it back: over whatever was made there meanwhile.
                const bool back = ::rename(away.c_str(), file.c_str()) == 0;
                if (!back) left_away.insert(away_name);
                log.add("outside: " + name + " renamed away and " + (back ? "back" : "left away"));
                break;
            }
            case 3: {
                // What it deleted is gone by its own act: kept in its record, not held against the run.
                const std::string text = e2e::slurp(file);
                if (::unlink(file.c_str()) != 0) break;
                deleted += text;
                log.add("outside: " + name + " deleted");
                break;
            }
            case 1: {
                std::string text = e2e::slurp(file);
                if (text.empty()) break;
                text += line;
                const fsys::path fresh = vault / ("." + name + ".outside");
                {
                    FILE* f = std::fopen(fresh.c_str(), "wb");
                    if (f == nullptr) break;
                    std::fwrite(text.data(), 1, text.size(), f);
                    std::fclose(f);
                }
                ::rename(fresh.c_str(), file.c_str());
                log.add("outside: " + name + " replaced");
                break;
            }
            default: {
                const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
                if (fd < 0) break;
                (void)!::write(fd, line.data(), line.size());
                ::close(fd);
                log.add("outside: " + name + " appended to");
                break;
            }
        }
    }
}

struct Marker {
    std::string text;
    bool at_question = false;  // typed while the question was on screen
    bool shown = false;        // the editor showed it once typed
};

struct Instance {
    char tag = 'A';
    std::unique_ptr<e2e::PtyApp> app;
};

class Stress {
  public:
    explicit Stress(unsigned seed) : rng_(seed), log_(Clock::now()) {
        for (int i = 0; i < kNotes; ++i)
            vault_.write(note_name(i) + ".md", "# " + note_name(i) + "\n\nstart\n");
        instances_[0].tag = 'A';
        instances_[1].tag = 'B';
    }

    Log& log() { return log_; }
    const e2e::TempVault& vault() const { return vault_; }
    std::mt19937& rng() { return rng_; }

    bool start(Instance& in) {
        e2e::Launch launch = vault_.launch(100, 30);
        // A long run by hand may use a copy of the program, built apart.
        if (const char* program = std::getenv("QUONDEL_STRESS_PROGRAM");
            program != nullptr && *program != '\0')
            launch.path = program;
        in.app = e2e::PtyApp::start(launch);
        if (!in.app) return false;
        const bool up =
            in.app->wait_for([](const e2e::Screen& s) { return s.alt_screen() && s.shows("note"); });
        log_.add(std::string("instance ") + in.tag + " started");
        if (up) observe(in);
        return up;
    }

    // Reads both screens for a while, so that neither program waits on its terminal.
    void pump(std::chrono::milliseconds total) {
        const auto end = Clock::now() + total;
        do {
            for (Instance& in : instances_) {
                if (in.app) in.app->look(10ms);
                if (in.app) observe(in);
            }
        } while (Clock::now() < end);
    }

    bool asking(Instance& in) { return in.app->screen().shows(kQuestion); }

    // Notes what the screen says of files gone and of drafts: the names in “” on a row that says a file
    // was moved away or deleted, or that something was kept as a draft; and the rows that show a draft by
    // its own name (its tab, when the switcher opened the draft itself).
    void observe(Instance& in) {
        const e2e::Screen& screen = in.app->screen();
        for (std::uint16_t y = 0; y < screen.rows(); ++y) {
            const std::string row = screen.row(y);
            const bool gone = row.find("was moved away or deleted") != std::string::npos;
            const bool draft = row.find("draft") != std::string::npos;
            if (!gone && !draft) continue;
            if (seen_rows_.insert(row).second) log_.add(std::string("instance ") + in.tag + " says: " + row);
            if (row.find("(unsaved draft") != std::string::npos) draft_rows_.insert(row);
            for (std::size_t open = row.find("“"); open != std::string::npos;
                 open = row.find("“", open + 1)) {
                const std::size_t from = open + std::string_view("“").size();
                const std::size_t close = row.find("”", from);
                if (close == std::string::npos) break;
                const std::string name = row.substr(from, close - from);
                if (gone) told_gone_.insert(name);
                if (draft) drafts_named_.insert(name);
            }
        }
    }

    // Answers the question when it shows: Reload or Overwrite, drawn by lot, after the quiet wait. At once
    // after the first answer key the other program appends a line to the note asked about (unless it is busy
    // with a move of its own); the answer then acts on no version but its own and the question is asked
    // again, so later tries append nothing.
    void answer(Instance& in) {
        for (int tries = 0; tries < 10 && asking(in); ++tries) {
            const bool reload = rng_() % 2 == 0;
            pump(800ms);
            if (!asking(in)) break;  // the last key was taken in late: another would act on what came next
            const std::optional<int> asked = asked_about(in);
            in.app->type(reload ? "r" : "o");
            if (asked && tries == 0) append_after_answer(*asked);
            log_.add(std::string("instance ") + in.tag + (reload ? " answers Reload" : " answers Overwrite"));
            pump(200ms);
        }
    }

    // The note the question on screen names.
    std::optional<int> asked_about(Instance& in) {
        for (int i = 0; i < kNotes; ++i) {
            if (in.app->screen().shows("“" + note_name(i) + ".md” was changed")) return i;
        }
        return std::nullopt;
    }

    void append_after_answer(int note) {
        std::unique_lock turn(outside_turn, std::try_to_lock);
        if (!turn.owns_lock()) return;
        const std::string line = "answered " + std::to_string(100000 + appended_.size()) + "\n";
        const fsys::path file = vault_.vault / (note_name(note) + ".md");
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0) return;
        const bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        if (!whole) return;
        appended_.push_back(line.substr(0, line.size() - 1));
        log_.add("outside: " + note_name(note) + " appended to right after the answer: " + appended_.back());
    }

    // Opens a note through the switcher, and types one marker on a new last line.
    void type_marker(Instance& in) {
        answer(in);
        const std::string name = note_name(static_cast<int>(rng_() % kNotes));
        in.app->type("\x1b");
        pump(160ms);
        in.app->type("\x1b");
        pump(160ms);
        in.app->type("\x0f");
        pump(120ms);
        in.app->type(name);
        pump(150ms);
        in.app->type("\r");
        pump(150ms);
        if (asking(in)) return;
        in.app->type("eGo");
        pump(80ms);
        Marker m;
        m.text = "mk" + std::string(1, in.tag) + std::to_string(100000 + markers_.size()) + "x";
        m.at_question = asking(in);
        in.app->type(m.text);
        pump(60ms);
        m.at_question = m.at_question || asking(in);
        m.shown = in.app->screen().shows(m.text);
        log_.add(std::string("instance ") + in.tag + " typed " + m.text + " into " + name +
                 (m.at_question ? " (question on screen)" : "") + (m.shown ? "" : " (not shown)"));
        markers_.push_back(m);
        in.app->type("\x1b");
        pump(160ms);
    }

    // Kills an instance whose typing had time to reach the disk, and starts it again: a question that came
    // meanwhile is left waiting, with what was typed at it only copied beside its note.
    bool kill_and_restart(Instance& in) {
        answer(in);
        pump(2500ms);
        ::kill(in.app->pid(), SIGKILL);
        (void)in.app->wait_exit(5s);
        log_.add(std::string("instance ") + in.tag + " killed");
        errs_ += std::string("---- ") + in.tag + "\n" + in.app->err_text();
        in.app.reset();
        return start(in);
    }

    // Both instances quit; the questions on the way are answered.
    void finish() {
        for (Instance& in : instances_) {
            if (!in.app) continue;
            answer(in);
            in.app->type("\x1b");
            pump(160ms);
            in.app->type("\x1b");
            pump(160ms);
        }
        pump(1500ms);
        for (Instance& in : instances_) {
            for (int i = 0; i < 20 && in.app; ++i) {
                answer(in);
                in.app->type("q");
                if (in.app->wait_exit(500ms)) {
                    errs_ += std::string("---- ") + in.tag + "\n" + in.app->err_text();
                    in.app.reset();
                }
                if (in.app && in.app->screen().shows("Quit anyway")) in.app->type("y");
            }
        }
        // Opened once more, the vault names the drafts left at quit.
        Instance& last = instances_[0];
        if (!start(last)) return;
        pump(2s);
        for (int i = 0; i < 20 && last.app; ++i) {
            answer(last);
            last.app->type("q");
            if (last.app->wait_exit(500ms)) last.app.reset();
        }
    }

    // Whether the program named the draft `file` on screen (by its own name, or by its note's), or showed
    // it by its own name.
    bool draft_named(const std::string& file) const {
        const std::string note = file.substr(0, file.find(" (unsaved draft")) + ".md";
        const std::string stem = file.ends_with(".md") ? file.substr(0, file.size() - 3) : file;
        return std::any_of(
                   drafts_named_.begin(), drafts_named_.end(),
                   [&](const std::string& named) { return named == note || named.ends_with(file); }) ||
               std::any_of(draft_rows_.begin(), draft_rows_.end(),
                           [&](const std::string& row) { return row.find(stem) != std::string::npos; });
    }

    std::string errs_;
    // The names the instances said were moved away or deleted (so not written), and the notes they said
    // a draft was kept beside, as read off their screens.
    std::set<std::string> told_gone_;
    std::set<std::string> drafts_named_;
    std::set<std::string> draft_rows_;
    std::array<Instance, 2> instances_;
    std::vector<Marker> markers_;
    std::vector<std::string> appended_;  // the lines appended right after answers

  private:
    e2e::TempVault vault_{"stress", "vault"};
    std::mt19937 rng_;
    Log log_;
    std::set<std::string> seen_rows_;
};

// The other program's thread, stopped and joined however the test ends.
struct Writer {
    std::atomic<bool> stop{false};
    std::thread thread;
    // Read once the thread is joined.
    std::set<std::string> left_away;
    std::string deleted;
    ~Writer() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

TEST(SharedNotesStress, NoMarkerTypedIsLost) {
    const long rounds = env_number("QUONDEL_STRESS_ROUNDS", 15);
    const unsigned seed =
        static_cast<unsigned>(env_number("QUONDEL_STRESS_SEED", static_cast<long>(std::time(nullptr))));
    std::printf("seed %u, %ld rounds\n", seed, rounds);
    std::fflush(stdout);
    Stress run(seed);
    for (Instance& in : run.instances_) {
        ASSERT_TRUE(run.start(in)) << (in.app ? in.app->screen().text() : std::string());
    }
    Writer writer;
    writer.thread = std::thread(outside_writer, run.vault().vault, std::ref(writer.stop), seed + 1,
                                std::ref(run.log()), std::ref(writer.left_away), std::ref(writer.deleted));
    int kills = 0;
    for (long round = 0; round < rounds; ++round) {
        Instance& in = run.instances_[run.rng()() % 2];
        if (run.rng()() % 40 == 0) {
            ASSERT_TRUE(run.kill_and_restart(in)) << "restart of " << in.tag;
            ++kills;
            continue;
        }
        run.type_marker(in);
    }
    writer.stop = true;
    writer.thread.join();
    run.finish();

    // What the other program deleted went by its act: found there, a text is not lost. A text found only in
    // a draft is kept where the user learns of it only when the program named that draft on screen.
    std::string all = writer.deleted;
    std::map<std::string, std::string> drafts;
    for (const auto& e : fsys::recursive_directory_iterator(
             run.vault().dir, fsys::directory_options::skip_permission_denied)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        if (name.find(" (unsaved draft") != std::string::npos && name.front() != '.') {
            drafts[name] += e2e::slurp(e.path()) + "\n";
        } else {
            all += e2e::slurp(e.path()) + "\n";
        }
    }
    // Where a text is kept: nowhere, in a file of the vault or a snapshot, or in a draft the program named
    // (or one it did not).
    enum class Kept { Nowhere, Found, InNamedDraft, InUnnamedDraft };
    const auto kept = [&](const std::string& text) {
        if (all.find(text) != std::string::npos) return Kept::Found;
        Kept in = Kept::Nowhere;
        for (const auto& [file, held] : drafts) {
            if (held.find(text) == std::string::npos) continue;
            if (run.draft_named(file)) return Kept::InNamedDraft;
            in = Kept::InUnnamedDraft;
        }
        return in;
    };
    // The vault holds each note under its one name, beside it only its drafts and other versions, and what
    // the other program left away: no name written again after the other program renamed it away, and no
    // two names that differ only in letter case.
    std::map<std::string, std::string> by_case;
    std::string twins;
    std::string strays;
    for (const auto& e : fsys::directory_iterator(run.vault().vault)) {
        const std::string name = e.path().filename().string();
        if (name.front() == '.' || !e.is_regular_file()) continue;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (auto [at, fresh] = by_case.emplace(lower, name); !fresh)
            twins += at->second + " / " + name + "; ";
        // A name the program said was moved away or deleted may be written again when its save is tried
        // again: the user was told.
        bool named = writer.left_away.contains(name) || run.told_gone_.contains(name) ||
                     name.find("(unsaved draft") != std::string::npos ||
                     name.find("(other version)") != std::string::npos;
        // The note an empty vault is opened with (the other program may have deleted every note).
        named = named || name == "Welcome.md";
        for (int i = 0; i < kNotes; ++i) named = named || name == note_name(i) + ".md";
        if (!named) strays += name + "; ";
    }
    EXPECT_EQ(twins, "") << "seed " << seed << "\n" << run.log().text();
    EXPECT_EQ(strays, "") << "seed " << seed << "\n" << run.log().text();
    int lost = 0;
    int unnamed = 0;
    int at_question = 0;
    int unshown = 0;
    std::string missing;
    std::string in_unnamed;
    const auto count = [&](const std::string& text, bool shown) {
        const Kept k = kept(text);
        if (k == Kept::Found || k == Kept::InNamedDraft) return;
        if (!shown) {
            ++unshown;
        } else if (k == Kept::InUnnamedDraft) {
            ++unnamed;
            in_unnamed += text + " ";
        } else {
            ++lost;
            missing += text + " ";
        }
    };
    for (const Marker& m : run.markers_) {
        at_question += m.at_question ? 1 : 0;
        count(m.text, m.shown);
    }
    const int markers_lost = lost;
    for (const std::string& line : run.appended_) count(line, true);
    std::printf(
        "seed %u: %zu markers typed (%d at the question), %d lost, %d never shown not found, %d kills; "
        "%zu lines appended right after answers, %d lost; %d only in a draft not named; %zu drafts in all; "
        "%zu names told gone\n",
        seed, run.markers_.size(), at_question, markers_lost, unshown, kills, run.appended_.size(),
        lost - markers_lost, unnamed, drafts.size(), run.told_gone_.size());
    EXPECT_EQ(lost, 0) << "seed " << seed << "; missing: " << missing << "\n"
                       << run.log().text() << run.errs_;
    EXPECT_EQ(unnamed, 0) << "seed " << seed << "; only in a draft the program did not name: " << in_unnamed
                          << "\n"
                          << run.log().text() << run.errs_;
}

}  // namespace shared_notes_stress_test
