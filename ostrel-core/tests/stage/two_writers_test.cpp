// Two processes saving the same notes at once, each text based on the text its writer read: every text that
// was put in place must stay on the chain of texts that replaced it knowingly, or be kept as a version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "ostrel_core/stage/turn.hpp"
#include "support/temp_folder.hpp"

namespace two_writers_test {

namespace stage = ostrel_core::stage;
namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;
using namespace ostrel_test;

constexpr int kNotes = 4;
constexpr int kSaves = 300;

// A text names itself on its first line and the text it was based on on its second.
std::string text_of(const std::string& id, const std::string& base) {
    return id + "\n" + base + "\n" + std::string(512, 'x') + "\n";
}
std::string line(std::string_view text, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
    return std::string(text.substr(at, text.find('\n', at) - at));
}

Path note_of(const TempFolder& dir, int i) {
    return dir.path("n" + std::to_string(i) + ".md");
}

// One writer: each save reads a note, bases its text on what it read and publishes with a check that the
// file still holds that text. Logs "note outcome id base kept message".
void write_many(const TempFolder& dir, int w, const std::string& log) {
    std::mt19937 rng(static_cast<unsigned>(w));
    std::ofstream out(log);
    for (int s = 1; s <= kSaves; ++s) {
        const int i = static_cast<int>(rng() % kNotes);
        auto disk = fs::read_text(note_of(dir, i));
        const std::string base = disk ? line(*disk, 0) : "none";
        const std::string id = std::to_string(w) + "-" + std::to_string(s);
        auto made = stage::Stage::make(note_of(dir, i), text_of(id, base), false);
        if (!made) {
            out << i << " F " << id << " " << base << " - make\n";
            continue;
        }
        auto got = made->publish_with([&](std::string_view t) { return line(t, 0) == base; }, false);
        std::string kept = "-";
        if (got.kept) {
            auto k = fs::read_text(*got.kept);
            if (k) kept = line(*k, 0);
        }
        const char* o = got.outcome == stage::Publish::Done    ? "D"
                        : got.outcome == stage::Publish::Clash ? "C"
                                                               : "F";
        out << i << " " << o << " " << id << " " << base << " " << kept << " " << got.message << "\n";
    }
}

TEST(TwoWriters, NoTextIsLostAndNoneReplacedUnknowingly) {
    fs::set_durable(false);
    TempFolder dir;
    for (int i = 0; i < kNotes; ++i) put_file(note_of(dir, i), text_of("0-" + std::to_string(i), "none"));
    pid_t kids[2];
    for (int w = 1; w <= 2; ++w) {
        kids[w - 1] = ::fork();
        ASSERT_GE(kids[w - 1], 0);
        if (kids[w - 1] == 0) {
            write_many(dir, w, dir.path("log" + std::to_string(w)).bytes());
            ::_exit(0);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    fs::set_durable(true);

    // Per note, the texts put in place and what each was based on.
    std::map<int, std::map<std::string, std::string>> done;
    std::map<int, std::map<std::string, int>> based_on;
    std::set<std::string> kept;
    int saves = 0, published = 0;
    for (int w = 1; w <= 2; ++w) {
        std::ifstream in(dir.path("log" + std::to_string(w)).bytes());
        std::string row;
        while (std::getline(in, row)) {
            std::istringstream fields(row);
            int i;
            std::string o, id, base, k, message;
            fields >> i >> o >> id >> base >> k;
            std::getline(fields, message);
            ++saves;
            if (k != "-") kept.insert(k);
            EXPECT_NE(o, "F") << "save " << id << " failed:" << message;
            if (o != "D") continue;
            ++published;
            done[i][id] = base;
            ++based_on[i][base];
        }
    }
    ASSERT_EQ(saves, 2 * kSaves);
    EXPECT_GT(published, kSaves / 2);
    for (int i = 0; i < kNotes; ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        for (const auto& [base, n] : based_on[i]) {
            EXPECT_NE(base, "none") << "a text was put in place while the note was aside";
            EXPECT_EQ(n, 1) << n << " texts replaced " << base;
        }
        auto disk = fs::read_text(note_of(dir, i));
        ASSERT_TRUE(disk.has_value()) << "the note is missing";
        std::set<std::string> chain;
        for (std::string at = line(*disk, 0); done[i].contains(at) && !chain.contains(at); at = done[i][at]) {
            chain.insert(at);
        }
        for (const auto& [id, base] : done[i]) {
            EXPECT_TRUE(chain.contains(id) || kept.contains(id)) << id << " was lost";
        }
    }
}

// A publish waits for another process's publish in the same folder, and gives up, changing nothing, when
// that takes too long.
TEST(TwoWriters, APublishWaitsForTheFolderTurn) {
    // The holder lets go after a short while, or (none) only once the publish has given up: a slow disk
    // under the stage's own flush must not let the turn come free before the publish's patience ends.
    struct Case {
        std::optional<std::chrono::milliseconds> held;
        stage::Publish::Outcome outcome;
    };
    const Case cases[] = {
        {std::chrono::milliseconds(150), stage::Publish::Done},
        {std::nullopt, stage::Publish::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held ? std::to_string(c.held->count()) + " ms" : "until the publish gave up");
        TempFolder dir;
        const Path note = dir.path("note.md");
        put_file(note, "old\n");
        int ready[2];
        int done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            int fd = ::open(dir.path().bytes().c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            (void)::write(ready[1], "x", 1);
            if (c.held) {
                std::this_thread::sleep_for(*c.held);
            } else {
                char y;
                (void)::read(done[0], &y, 1);
            }
            ::_exit(0);
        }
        char x;
        ASSERT_EQ(::read(ready[0], &x, 1), 1);
        auto made = stage::Stage::make(note, "new\n", false);
        ASSERT_TRUE(made.has_value());
        auto got = made->publish_with([](std::string_view t) { return t == "old\n"; }, false);
        (void)::write(done[1], "x", 1);
        EXPECT_EQ(got.outcome, c.outcome) << got.message;
        EXPECT_EQ(file_bytes(note), c.outcome == stage::Publish::Done ? "new\n" : "old\n");
        ::waitpid(holder, nullptr, 0);
        for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    }
}

// A program that saves without taking turns has the note aside in its live stage: the note is not gone,
// and is not created again over that program's publish.
TEST(TwoWriters, ANoteAsideInAnotherLiveStageIsAClash) {
    TempFolder dir;
    const Path note = dir.path("note.md");
    put_file(note, "old\n");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        auto made = stage::Stage::make(note, "theirs\n", false);
        if (!made || ::rename(note.bytes().c_str(), (made->folder() / "old").bytes().c_str()) != 0)
            ::_exit(1);
        char x = 'x';
        (void)::write(ready[1], &x, 1);
        (void)::read(done[0], &x, 1);
        ::_exit(0);
    }
    char x;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    {
        auto made = stage::Stage::make(note, "mine\n", false);
        ASSERT_TRUE(made.has_value());
        auto got = made->publish_with({}, false);
        EXPECT_EQ(got.outcome, stage::Publish::Clash);
        EXPECT_FALSE(exists_entry(note));
    }
    (void)::write(done[1], "x", 1);
    ::waitpid(other, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace two_writers_test
