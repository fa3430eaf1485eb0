// A stress run of staged saves, not a timing: what two running instances saving the same notes, and a saver
// killed at random moments, leave on the disk. Not run by CI; run by hand before and after changes to the
// stage, publishing or recovery:
//
//   bench_save_stress two [notes=8] [saves=300] [runs=10]   two processes save the same notes at once
//   bench_save_stress kill [rounds=300]                      a child saving 1-12 notes is killed, the vault
//                                                            is opened again (recovery) and looked at
//
// Every text names itself and the text it was based on ("id", "base"), carries its length and ends with a
// closing line, so a torn text and a text replaced by one that never knew it can both be told afterwards.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"

namespace {

namespace fs = ostrel_core::fs;
namespace stage = ostrel_core::stage;
namespace sfs = std::filesystem;
using ostrel_core::paths::Path;

std::string make_text(const std::string& id, const std::string& base, std::size_t size, std::mt19937& rng) {
    std::string payload(size, 'x');
    for (char& c : payload) c = static_cast<char>('a' + rng() % 26);
    for (std::size_t at = 80; at < payload.size(); at += 81) payload[at] = '\n';
    return "id " + id + "\nbase " + base + "\nlen " + std::to_string(size) + "\n" + payload + "\nend\n";
}

// The id of a whole text; empty for a torn or foreign one.
std::string whole_id(const std::string& text) {
    std::istringstream in(text);
    std::string k1, id, k2, base, k3;
    std::size_t len = 0;
    if (!(in >> k1 >> id >> k2 >> base >> k3 >> len) || k1 != "id" || k2 != "base" || k3 != "len") return {};
    std::size_t head = text.find("\nlen ");
    head = text.find('\n', head + 1) + 1;
    if (text.size() != head + len + 5 || text.compare(head + len, 5, "\nend\n") != 0) return {};
    return id;
}

std::string slurp(const sfs::path& p, bool* found = nullptr) {
    std::ifstream in(p, std::ios::binary);
    if (found) *found = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

sfs::path fresh_folder() {
    std::string pattern = (sfs::temp_directory_path() / "quondel-stress-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return sfs::canonical(pattern);
}

// A word the children share with the parent.
std::atomic<long>* shared_word() {
    void* at =
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) std::abort();
    return new (at) std::atomic<long>(0);
}

struct TwoFigures {
    long saves = 0, done = 0, clash = 0, failed = 0, overwrites = 0, lost = 0, kept = 0;
    long probes = 0, absent = 0;
};

// One writer: `saves` saves of random notes, each based on the text it read; one log line per save.
void writer(const sfs::path& dir, int notes, int saves, int w, const sfs::path& log) {
    std::mt19937 rng(static_cast<unsigned>(w * 7919 + ::getpid()));
    std::ofstream out(log);
    for (int s = 1; s <= saves; ++s) {
        int i = static_cast<int>(rng() % static_cast<unsigned>(notes));
        const sfs::path note = dir / ("n" + std::to_string(i) + ".md");
        bool found = false;
        std::string disk = slurp(note, &found);
        std::string base = found ? whole_id(disk) : "none";
        if (base.empty()) base = "torn";
        std::string id = std::to_string(w) + "-" + std::to_string(s);
        std::string text = make_text(id, base, 1024 + rng() % 8192, rng);
        auto made = stage::Stage::make(Path(note.string()), text, false);
        if (!made) {
            out << i << " F " << id << " " << base << " -\n";
            continue;
        }
        auto got =
            made->publish_with([&](std::string_view t) { return whole_id(std::string(t)) == base; }, false);
        std::string kept = "-";
        if (got.kept) kept = whole_id(slurp(got.kept->bytes()));
        if (kept.empty()) kept = "-";
        const char* o = got.outcome == stage::Publish::Done    ? "D"
                        : got.outcome == stage::Publish::Clash ? "C"
                                                               : "F";
        out << i << " " << o << " " << id << " " << base << " " << kept << "\n";
    }
}

TwoFigures two_run(int notes, int saves) {
    TwoFigures f;
    const sfs::path dir = fresh_folder();
    std::mt19937 rng(1);
    for (int i = 0; i < notes; ++i) {
        std::ofstream(dir / ("n" + std::to_string(i) + ".md"), std::ios::binary)
            << make_text("0-" + std::to_string(i), "none", 2048, rng);
    }
    std::atomic<long>* stop = shared_word();
    std::atomic<long>* probes = shared_word();
    std::atomic<long>* absent = shared_word();
    pid_t prober = ::fork();
    if (prober == 0) {
        while (stop->load() == 0) {
            for (int i = 0; i < notes; ++i) {
                struct stat st;
                ++*probes;
                if (::stat((dir / ("n" + std::to_string(i) + ".md")).c_str(), &st) != 0) ++*absent;
            }
        }
        ::_exit(0);
    }
    std::vector<pid_t> kids;
    for (int w = 1; w <= 2; ++w) {
        pid_t k = ::fork();
        if (k == 0) {
            writer(dir, notes, saves, w, dir / ("log" + std::to_string(w)));
            ::_exit(0);
        }
        kids.push_back(k);
    }
    for (pid_t k : kids) ::waitpid(k, nullptr, 0);
    stop->store(1);
    ::waitpid(prober, nullptr, 0);
    f.probes = probes->load();
    f.absent = absent->load();

    // Per note: which Done text was based on which; the final text's chain back to the start must hold
    // every Done text, else one was replaced by a text that never knew it.
    std::vector<std::map<std::string, std::string>> base_of_done(static_cast<std::size_t>(notes));
    std::vector<std::map<std::string, int>> children(static_cast<std::size_t>(notes));
    std::set<std::string> kept;
    for (int w = 1; w <= 2; ++w) {
        std::ifstream in(dir / ("log" + std::to_string(w)));
        int i;
        std::string o, id, base, k;
        while (in >> i >> o >> id >> base >> k) {
            ++f.saves;
            if (k != "-") kept.insert(k), ++f.kept;
            if (o == "D") {
                ++f.done;
                base_of_done[static_cast<std::size_t>(i)][id] = base;
                ++children[static_cast<std::size_t>(i)][base];
            } else if (o == "C") {
                ++f.clash;
            } else {
                ++f.failed;
            }
        }
    }
    for (int i = 0; i < notes; ++i) {
        auto& done = base_of_done[static_cast<std::size_t>(i)];
        for (auto& [base, n] : children[static_cast<std::size_t>(i)]) {
            if (n > 1) f.overwrites += n - 1;
            if (base == "none" || base == "torn") f.overwrites += 1;
        }
        // A text is lost when it was put in place, is not the note's text now, is kept nowhere, and no
        // later text was based on it: something replaced it that never knew it.
        const std::string now = whole_id(slurp(dir / ("n" + std::to_string(i) + ".md")));
        for (auto& [id, base] : done) {
            if (id != now && !kept.contains(id) && !children[static_cast<std::size_t>(i)].contains(id))
                ++f.lost;
        }
    }
    sfs::remove_all(dir);
    return f;
}

struct KillFigures {
    long rounds = 0, absent_after_kill = 0, lost = 0, torn_notes = 0, drafts = 0, torn_drafts = 0,
         versions = 0, torn_versions = 0, leftovers = 0, left_notices = 0;
};

// A child saving 1-12 random notes at a time, for ever; killed from outside.
[[noreturn]] void saver(const sfs::path& dir, int notes, unsigned seed) {
    std::mt19937 rng(seed);
    for (int s = 1;; ++s) {
        int many = 1 + static_cast<int>(rng() % 12);
        for (int j = 0; j < many; ++j) {
            int i = static_cast<int>(rng() % static_cast<unsigned>(notes));
            const sfs::path note = dir / ("n" + std::to_string(i) + ".md");
            std::string text = make_text("k" + std::to_string(s) + "-" + std::to_string(j), "any",
                                         4096 + rng() % (512 * 1024), rng);
            auto made = stage::Stage::make(Path(note.string()), text, false);
            if (made) (void)made->publish_with({}, false);
        }
    }
}

void kill_round(KillFigures& f, unsigned seed, const sfs::path& data_home) {
    const int notes = 12;
    const sfs::path dir = fresh_folder();
    std::mt19937 rng(seed);
    for (int i = 0; i < notes; ++i) {
        std::ofstream(dir / ("n" + std::to_string(i) + ".md"), std::ios::binary)
            << make_text("0-" + std::to_string(i), "none", 4096, rng);
    }
    pid_t child = ::fork();
    if (child == 0) saver(dir, notes, seed);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 40000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ++f.rounds;
    for (int i = 0; i < notes; ++i) {
        if (!sfs::exists(dir / ("n" + std::to_string(i) + ".md"))) ++f.absent_after_kill;
    }

    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    {
        ostrel_core::vault::Vault vault;
        support::NoDocs docs;
        auto [ok, out] = vault.open_in(Path(dir.string()), Path(dir.string()), {}, docs);
        if (!ok) std::abort();
        vault.recover_into(docs, out);
        for (const auto& e : out) {
            const auto* failed = e.template as<ostrel_core::effects::Failed>();
            if (failed && failed->text.find("left as it is") != std::string::npos) ++f.left_notices;
        }
    }
    for (int i = 0; i < notes; ++i) {
        bool found = false;
        std::string text = slurp(dir / ("n" + std::to_string(i) + ".md"), &found);
        if (!found) {
            ++f.lost;
        } else if (whole_id(text).empty()) {
            ++f.torn_notes;
        }
    }
    for (const auto& e : sfs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.starts_with(".")) {
            if (name != ".trash") ++f.leftovers;
            continue;
        }
        bool draft = name.find("(unsaved draft") != std::string::npos;
        bool version = name.find("(other version") != std::string::npos;
        if (!draft && !version) continue;
        bool torn = whole_id(slurp(e.path())).empty();
        (draft ? f.drafts : f.versions) += 1;
        if (torn) (draft ? f.torn_drafts : f.torn_versions) += 1;
    }
    sfs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    fs::set_durable(false);
    if (mode == "two") {
        int notes = argc > 2 ? std::atoi(argv[2]) : 8;
        int saves = argc > 3 ? std::atoi(argv[3]) : 300;
        int runs = argc > 4 ? std::atoi(argv[4]) : 10;
        TwoFigures all;
        int bad_runs = 0;
        for (int r = 0; r < runs; ++r) {
            TwoFigures f = two_run(notes, saves);
            if (f.overwrites + f.lost > 0) ++bad_runs;
            all.saves += f.saves, all.done += f.done, all.clash += f.clash, all.failed += f.failed;
            all.overwrites += f.overwrites, all.lost += f.lost, all.kept += f.kept;
            all.probes += f.probes, all.absent += f.absent;
        }
        std::printf("two writers: %d runs x 2 x %d saves on %d notes\n", runs, saves, notes);
        std::printf("  saves %ld: done %ld, clash %ld, failed %ld; kept versions %ld\n", all.saves, all.done,
                    all.clash, all.failed, all.kept);
        std::printf("  silent overwrites %ld, texts lost %ld, runs with either %d of %d\n", all.overwrites,
                    all.lost, bad_runs, runs);
        std::printf(
            "  note absent in %ld of %ld probes (%.3f %%)\n", all.absent, all.probes,
            all.probes ? 100.0 * static_cast<double>(all.absent) / static_cast<double>(all.probes) : 0.0);
        return 0;
    }
    if (mode == "kill") {
        int rounds = argc > 2 ? std::atoi(argv[2]) : 300;
        const sfs::path data_home = fresh_folder();
        KillFigures f;
        for (int r = 0; r < rounds; ++r) kill_round(f, static_cast<unsigned>(r + 1), data_home);
        sfs::remove_all(data_home);
        std::printf("kill run: %ld kills of a child saving 1-12 of 12 notes, then the vault opened again\n",
                    f.rounds);
        std::printf("  notes absent after the kill (before opening) %ld\n", f.absent_after_kill);
        std::printf("  after opening: notes lost %ld, torn notes %ld\n", f.lost, f.torn_notes);
        std::printf("  drafts %ld (torn %ld), other versions %ld (torn %ld)\n", f.drafts, f.torn_drafts,
                    f.versions, f.torn_versions);
        std::printf("  hidden leftovers %ld, \"left as it is\" notices %ld\n", f.leftovers, f.left_notices);
        return 0;
    }
    std::fprintf(stderr, "usage: %s two [notes] [saves] [runs] | kill [rounds]\n", argv[0]);
    return 2;
}
