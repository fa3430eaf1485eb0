// The core's road to the script host: which script a command names, the checks and notices (with and
// without a host), the source and the active file handed to the host, the output tab shown, and stop.
#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel_core/command/command.hpp"
#include "support/core_setup.hpp"
#include "support/failures.hpp"
#include "support/host_doubles.hpp"

namespace script_road_test {

using ostrel_core::command::Command;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;
using C = Command;
using ostrel_test::failures;

// The vault has a script with its extension in capitals, tools/RUN.PY, so that the tests also
// cover how extensions are matched. The log is a member because the doubles that fresh() makes one
// after the other all report to it.
class ScriptRoad : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        dir = folder("v", {"a.md", "b.md", "run.py", "tools/RUN.PY", "pic.png"});
        core.start_on(dir, docs);
        ASSERT_TRUE(core.vault.root);
        fresh();
    }
    // No tabs, no history, a new host double.
    void fresh() {
        core.workspace.tabs.clear();
        core.workspace.history.clear();
        core.workspace.current = 0;
        core.workspace.history_at = 0;
        // Log and double are renewed together: with an old log, checks such as log.size() being 1
        // would count the calls of earlier cases.
        log.clear();
        core.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    }
    Effects run(const Command& c) { return core.run(c, docs); }
    void open(std::initializer_list<std::pair<std::string_view, bool>> files) {
        for (const auto& [f, new_tab] : files) run(C::Open{Path(f), new_tab});
    }
    std::size_t output_tabs(std::string_view path) const {
        std::size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise. Kind and path are both needed, since
        // the script's own tab has the same path.
        for (const auto& t : core.workspace.tabs) n += t.tab.kind == Tab::Output && t.tab.path == Path(path);
        return n;
    }

    Path dir;
    ostrel_test::HostLog log;
};

// The path is judged as written: "./run.py" and "tools/../run.py" are refused although both lead
// to the existing run.py, while tools/RUN.PY runs in spite of its capitals. The table is run once
// with a host and once without, and the messages must be the same both times.
TEST_F(ScriptRoad, OnlyScriptsOfTheVaultRunWithOrWithoutAHost) {
    struct Case {
        const char* path;
        std::string failed;  // empty: it runs
    };
    const Case cases[] = {
        {"tools/RUN.PY", ""},
        {"run.py", ""},
        {"../run.py", "“../run.py” is no script of the vault. It was not run."},
        {"./run.py", "“./run.py” is no script of the vault. It was not run."},
        {"/tmp/run.py", "“/tmp/run.py” is no script of the vault. It was not run."},
        {"tools/../run.py", "“tools/../run.py” is no script of the vault. It was not run."},
        {"b.md", "“b.md” is no script of the vault. It was not run."},
        {"gone.py", "“gone.py” is no script of the vault. It was not run."},
    };
    for (bool host : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (host ? " with a host" : " without a host"));
            fresh();
            if (!host) core.scripts.reset();
            const auto failed = failures(run(C::RunScript{Path(c.path)}));
            EXPECT_EQ(failed,
                      c.failed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.failed});
            // A valid script without a host gives no message, no start and no output tab. The tab
            // thus goes with an actual start and not with a passed check.
            const bool started = host && c.failed.empty();
            EXPECT_EQ(log.size(), started ? 1u : 0u);
            EXPECT_EQ(output_tabs(c.path), started ? 1u : 0u);
        }
    }
    // Outside the vault's open state: with no vault open nothing is a script of it.
    fresh();
    // run.py could be started in the loop above, so the missing root alone makes the difference
    // here.
    core.vault.root.reset();
    EXPECT_EQ(failures(run(C::RunScript{Path("run.py")})),
              std::vector<std::string>{"“run.py” is no script of the vault. It was not run."});
    EXPECT_TRUE(log.empty());
}

TEST_F(ScriptRoad, ScriptThatCannotBeReadIsTold) {
    // The file is removed with no rescan after it, so the vault still lists run.py and the failure
    // comes only at reading. That is why the message differs from the one for gone.py, which was
    // never in the vault.
    std::filesystem::remove(std::filesystem::path((dir / Path("run.py")).bytes()));
    for (bool host : {true, false}) {
        SCOPED_TRACE(host);
        fresh();
        if (!host) core.scripts.reset();
        EXPECT_EQ(failures(run(C::RunScript{Path("run.py")})),
                  std::vector<std::string>{"“run.py” could not be read. It was not run."});
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(output_tabs("run.py"), 0u);
    }
}

// The first run takes the text as it was opened, which is the file's own name. After put_script
// the same command must send the new text, so the source isn't remembered from the run before. The
// second run starts from the output tab, which the first one brought to the front.
TEST_F(ScriptRoad, SourceIsTheOpenEditorsText) {
    open({{"run.py", false}});
    run(C::RunScript{});
    docs.put_script(Path("run.py"), "print('edited')\n");
    run(C::RunScript{});
    EXPECT_EQ(log, (ostrel_test::HostLog{"script start run.py run.py active -",
                                         "script start run.py print('edited')\n active -"}));
}

// Another program rewrote the open script a moment ago, before the watcher's report settled: the run starts
// from the disk's text, which the open script takes up. An edit held here runs instead, and the two texts
// are held as a conflict; the other program's text stays on disk.
TEST_F(ScriptRoad, SourceIsTheDisksTextUnlessAnEditIsHeld) {
    const Path script("run.py");
    open({{"run.py", false}});
    // Written straight to disk with no rescan, so the run itself has to notice the change.
    ostrel_test::put_file(dir / script, "print('theirs')\n");
    run(C::RunScript{});
    EXPECT_EQ(docs.scripts[script], "print('theirs')\n");

    docs.put_script(script, "print('mine')\n");
    // Tells the vault that the script has been edited. This is what sets the second half apart
    // from the first, where the disk's text won.
    core.vault.edit_doc(script);
    ostrel_test::put_file(dir / script, "print('later')\n");
    const Effects out = run(C::RunScript{});
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const auto& e) {
        // The word template is needed because e has a deduced type, and the compiler can't know
        // otherwise that as is a template. Effects of other kinds give null and are passed over.
        const auto* c = e.template as<ostrel_core::effects::Conflict>();
        return c != nullptr && c->path == script;
    }));
    EXPECT_EQ(log, (ostrel_test::HostLog{"script start run.py print('theirs')\n active -",
                                         "script start run.py print('mine')\n active -"}));
    // The vault's text of the script is still the one taken up by the first run: neither the edit
    // nor the later disk text has replaced it.
    EXPECT_EQ(core.vault.doc_text(script), "print('theirs')\n");
}

TEST_F(ScriptRoad, ActiveFileIsTheNearestNonScriptFileShown) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string_view, bool>> opened;  // file, in a new tab
        std::optional<std::string> script;                      // none: the current tab's
        std::string active;
    };
    const Case cases[] = {
        {"the note in front", {{"run.py", true}, {"a.md", true}}, "run.py", "a.md"},
        {"another file in front", {{"pic.png", true}}, "run.py", "pic.png"},
        {"the note shown before the script", {{"a.md", false}, {"run.py", false}}, std::nullopt, "a.md"},
        {"the latest of two", {{"a.md", true}, {"b.md", true}, {"run.py", true}}, std::nullopt, "b.md"},
        {"past other scripts",
         {{"b.md", true}, {"tools/RUN.PY", true}, {"run.py", true}},
         std::nullopt,
         "b.md"},
        {"only scripts", {{"tools/RUN.PY", true}, {"run.py", true}}, std::nullopt, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (const auto& [f, new_tab] : c.opened) run(C::Open{Path(f), new_tab});
        // The cases that name no script all open run.py last, so it is the current tab's script
        // and the name to expect in the log.
        const std::string script = c.script.value_or("run.py");
        run(C::RunScript{c.script ? std::optional(Path(*c.script)) : std::nullopt});
        ASSERT_EQ(log.size(), 1u);
        // The two ends of the line are checked apart because the source text stands between them.
        // The blank after the name keeps a longer name from matching.
        EXPECT_TRUE(log[0].starts_with("script start " + script + " ")) << log[0];
        EXPECT_TRUE(log[0].ends_with(" active " + c.active)) << log[0];
    }
    // Back in the history: the file before the position, not the one after it.
    fresh();
    // All three files share one tab, which gives the history a.md, run.py, b.md, and Back puts the
    // position on the middle entry.
    open({{"a.md", false}, {"run.py", false}, {"b.md", false}});
    run(C::Back{});
    ASSERT_EQ(core.workspace.tab().path, Path("run.py"));
    run(C::RunScript{});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].ends_with(" active a.md")) << log[0];
}

TEST_F(ScriptRoad, OutputTabIsShownOnceAndRunsItsScriptAgain) {
    open({{"a.md", false}, {"run.py", true}});
    run(C::RunScript{});
    // Counted after the first run, when the output tab is already there, so the later runs must
    // add none.
    const std::size_t tabs = core.workspace.tabs.size();
    EXPECT_EQ(core.workspace.tab().kind, Tab::Output);
    // From the output tab, and again by name from the note's tab: still one output tab, brought to front.
    run(C::RunScript{});
    core.workspace.current = 0;
    run(C::RunScript{Path("run.py")});
    EXPECT_EQ(core.workspace.tabs.size(), tabs);
    EXPECT_EQ(output_tabs("run.py"), 1u);
    EXPECT_EQ(core.workspace.tab(), (Tab{Tab::Output, Path("run.py"), std::nullopt, {}}));
    // Three starts for one tab: bringing the tab to the front again doesn't stand in for running
    // the script.
    EXPECT_EQ(log.size(), 3u);
}

// Without a path the command takes the script in front, and with a note in front it asks the host
// to stop all runs. A given path wins over the tab. The host is asked even though none of the
// table's cases has started a script.
TEST_F(ScriptRoad, StopNamesTheScriptInFrontOrEveryRun) {
    struct Case {
        const char* name;
        const char* front;
        std::optional<Path> path;
        std::string logged;
    };
    const Case cases[] = {
        {"a note in front", "a.md", std::nullopt, "script stop all"},
        {"the script in front", "run.py", std::nullopt, "script stop run.py"},
        {"a named script", "a.md", Path("tools/RUN.PY"), "script stop tools/RUN.PY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        open({{c.front, false}});
        EXPECT_TRUE(run(C::StopScript{c.path}).empty());
        EXPECT_EQ(log, ostrel_test::HostLog{c.logged});
    }
    fresh();
    open({{"run.py", false}});
    // Leaves the output tab in front instead of the script's own, and stop must still name run.py.
    // The log is cleared next so that only the stop is compared.
    run(C::RunScript{});
    log.clear();
    run(C::StopScript{});
    EXPECT_EQ(log, ostrel_test::HostLog{"script stop run.py"});
}

TEST_F(ScriptRoad, AnswersReachTheHostWithTheCommandsEffects) {
    auto host = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    // Set before the move below, after which host is null and the core owns the double. The moved
    // effect serves as a mark that is easy to find: both commands must return what the host had
    // ready, not just the first.
    host->pumped = {Effect::moved(Path("a.md"), Path("z.md"))};
    core.scripts = std::move(host);
    const Effects allowed = run(C::AllowScript{Path("run.py"), true});
    const Effects answered = run(C::AnswerScript{Path("run.py"), "42"});
    EXPECT_EQ(log, (ostrel_test::HostLog{"script allow run.py yes", "script answer run.py 42"}));
    for (const Effects* e : {&allowed, &answered}) {
        EXPECT_TRUE(
            std::any_of(e->begin(), e->end(), [](const Effect& x) { return x.kind() == Effect::Moved; }));
    }
}

}  // namespace script_road_test
