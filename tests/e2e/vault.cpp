/*
 * Gives an end-to-end test a disposable folder with a vault and a home in it, and the waits and
 * key sequences that drive the program there. A test builds the folder, writes files, starts the
 * program from `launch`, types through the helpers and reads the files back. What the program does
 * later is awaited by polling with `becomes`, which the file wait and the held-clock answer build
 * on. The folder has to outlive the program, since the destructor removes vault and home together.
 */
#include "e2e/vault.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

namespace fsys = std::filesystem;

TempVault::TempVault(std::string_view tag, std::string_view name) {
    // mkdtemp replaces the six X in place, hence a string of its own that can be written to;
    // `pattern` is then the real path.
    std::string pattern = "/tmp/quondel-" + std::string(tag) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder " << pattern;
    dir = pattern;
    vault = dir / name;
    fsys::create_directories(vault);
}

TempVault::~TempVault() {
    // With an error code the removal reports instead of throwing; a throw out of a destructor
    // would end the whole test run.
    std::error_code ec;
    fsys::remove_all(dir, ec);
}

void TempVault::write(const fsys::path& rel, std::string_view bytes) const {
    const fsys::path file = vault / rel;
    fsys::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "could not write " << file;
}

std::string TempVault::read(const fsys::path& rel) const {
    return slurp(vault / rel);
}

bool TempVault::file_becomes(const fsys::path& rel, std::string_view want,
                             std::chrono::milliseconds limit) const {
    // A missing file reads as empty, so an empty `want` holds before the program has made the
    // file.
    return becomes([&] { return read(rel) == want; }, limit);
}

std::string TempVault::git(const std::string& args) const {
    return git_at(vault, args);
}

std::string TempVault::git_at(const std::filesystem::path& at, const std::string& args) const {
    const std::string cmd = "env HOME='" + home().string() +
                            "' GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git -C '" + at.string() +
                            "' " + args + " 2>&1";
    std::string out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return "<failed>";
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    return ::pclose(pipe) == 0 ? out : "<failed>";
}

Launch TempVault::launch(std::uint16_t cols, std::uint16_t rows) const {
    Launch l;
    l.args = {vault.string()};
    l.home = home().string();
    l.cols = cols;
    l.rows = rows;
    return l;
}

std::string slurp(const fsys::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void quit_cleanly(PtyApp& app) {
    app.type("q");
    const auto exit = app.wait_exit();
    // Ends this function only, before `*exit` is read from an empty optional; the caller goes on
    // with its next line.
    ASSERT_TRUE(exit) << app.screen().text();
    EXPECT_EQ(*exit, (Exit{0, 0})) << app.err_text();
}

bool becomes(const std::function<bool()>& check, std::chrono::milliseconds limit) {
    LimitOfRest end(PtyApp::any_working, limit);
    while (end.left().count() > 0) {
        if (check()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return check();
}

void keep_still(PtyApp& app) {
    app.look(700ms);
}

bool answer(PtyApp& app, std::string_view key, const std::function<bool()>& done, int tries) {
    for (int i = 0; i < tries; ++i) {
        keep_still(app);
        // Not asked in the first round, so one key is typed even if `done` holds already; later
        // rounds ask because a late effect may show during the pause.
        if (i > 0 && done()) return true;
        app.type(key);
        app.settle(150ms);
        if (done()) return true;
        // Typed again only when the program took this key and did nothing with it: on a loaded machine it
        // may not have read it yet, and a second key would act on what the first one brought.
        app.wait_idle();
        if (done()) return true;
    }
    keep_still(app);
    return done();
}

bool answer_held(PtyApp& app, std::string_view key, const std::function<bool()>& done, int tries) {
    for (int i = 0; i < tries; ++i) {
        app.settle();
        if (done()) return true;
        app.type(std::string(later) + std::string(key) + std::string(later));
        if (becomes(
                [&] {
                    // The screen changes only as output is read, and the sleep in `becomes` reads
                    // none.
                    app.settle(20ms);
                    return done();
                },
                5s))
            return true;
    }
    return done();
}

bool to_reading_view(PtyApp& app, std::string_view open) {
    const auto at_rest = [&](const Screen& s) {
        return s.shows(" READ ") && (open.empty() || !s.shows(open));
    };
    for (int i = 0; i < 4 && !at_rest(app.screen()); ++i) {
        const std::string before = app.screen().text();
        app.type("\x1b");
        app.wait_for([&](const Screen& s) { return s.text() != before; }, 5s);
        app.settle();
    }
    return at_rest(app.screen());
}

void type_on(PtyApp& app, std::string_view keys, std::chrono::milliseconds every,
             const std::function<void(const Screen&)>& each) {
    auto next = std::chrono::steady_clock::now();
    for (const char key : keys) {
        app.type(std::string_view(&key, 1));
        // Counted from the planned time, not from now, so delays do not add up: at 50 ms a key, 12
        // ms already spent leave 38 to look, and a key that comes late leaves 0.
        next += every;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        app.look(std::max(left, 0ms));
        if (each) each(app.screen());
    }
}

}  // namespace e2e
