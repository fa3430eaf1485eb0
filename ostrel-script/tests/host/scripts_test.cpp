// The script host against the fake runner on a real temporary vault: starting, stopping and replacing
// runs, the pump's rules, consent and questions answered by the user and by the agent, the call cap, moves
// that follow a run, and what the shell reads of the host.
#include "ostrel_script/host/scripts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "host/hosted.hpp"
#include "run/run_checks.hpp"
#include "support/host_doubles.hpp"

namespace scripts_test {

using ostrel_script::testing::failed_why;
using ostrel_script::testing::Hosted;
using ostrel_script::testing::process_gone;
namespace run = ostrel_script::run;
using ostrel_core::command::Command;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;
using ostrel_script::Scripts;
using run::Ask;
using run::State;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The lookup comes back empty, so start() leaves a run that has already failed. It is listed like
// any other, but its pid stays -1, and the checks need no tick or wait before them.
TEST(ScriptHost, RunnerMissingFailsAtOnceWithoutAProcess) {
    Hosted h;
    h.host().runner = [] { return std::optional<Path>(); };
    h.start("s.py", "done\n");
    ASSERT_EQ(h.host().runs.all().size(), 1u);
    const run::Run& r = h.of("s.py");
    EXPECT_EQ(failed_why(r), "The script runner (quondel-script) was not found next to the app.");
    EXPECT_EQ(r.pid(), -1);
    EXPECT_TRUE(r.ended());
    EXPECT_EQ(h.host().limits, (ostrel_script::proto::Limits{536'870'912, 600}));
}

// The host keeps one run per path: a second start on s.py leaves the count at 1, begins with empty
// output and ends the earlier process. The second half shows that a stop naming no script reaches
// the live runs and leaves a finished one as it was.
TEST(ScriptHost, StartingAgainReplacesTheRunAndStopLeavesEndedRuns) {
    Hosted h;
    h.start("s.py", "out first\nsleep 20000\n");
    // Waiting for the first output makes sure that the process is up and has printed something;
    // otherwise the empty text after the restart would prove nothing.
    ASSERT_TRUE(h.tick_until([&] { return h.of("s.py").text() == "first\n"; }));
    // The pid is copied out now, because after the restart the path leads to the new run and the
    // old process could no longer be looked up.
    const pid_t first = h.of("s.py").pid();
    h.start("s.py", "sleep 20000\n");
    EXPECT_EQ(h.host().runs.all().size(), 1u);
    EXPECT_EQ(h.of("s.py").text(), "");
    EXPECT_TRUE(process_gone(first));

    h.start("done.py", "done\n");
    h.start("t.py", "sleep 20000\n");
    // done.py has to end before the stop, or it would count as live and be stopped too. t.py has
    // to own a process, so that the stop meets a run that has really started.
    ASSERT_TRUE(h.settles("done.py"));
    ASSERT_TRUE(h.tick_until([&] { return h.of("t.py").pid() > 0; }));
    // The road's stop without a script in front: every live run.
    h.command(Command::StopScript{});
    EXPECT_TRUE(h.of("s.py").state().is<State::Stopped>());
    EXPECT_TRUE(h.of("t.py").state().is<State::Stopped>());
    EXPECT_TRUE(h.of("done.py").state().is<State::Finished>());
    const auto statuses = {h.of("s.py").status(), h.of("t.py").status()};
    for (const std::string& s : statuses) EXPECT_TRUE(s.starts_with("Stopped after ")) << s;
}

// The number of answers the fake runner printed.
std::size_t answers(std::string_view text) {
    std::size_t n = 0;
    // Each search starts one character past the last match, and npos ends the loop, so text
    // without an answer gives 0. For "answer: 1\nanswer: 2\n" the matches lie at 0 and 10, which
    // gives 2.
    for (std::size_t at = text.find("answer: "); at != std::string_view::npos;
         at = text.find("answer: ", at + 1))
        ++n;
    return n;
}

// In a run the user started, the first change is held as Consent before anything is done. A yes
// covers the whole run and not just that call; a no ends the run, and the held call never gets an
// answer.
TEST(ScriptHost, UsersRunAsksOnceForAChange) {
    struct Case {
        const char* name;
        bool yes;
        // Answers printed by the end: 2 when both the rename and the write were served, 0 when the
        // run stops while the rename is still held.
        std::size_t answered;
        bool stopped;
    };
    const Case cases[] = {
        {"yes: served, and the next change asks nothing", true, 2, false},
        {"no: the run stops", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hosted h({{"a.md", "a"}, {"data.csv", "1,2\n"}});
        // The rename asks; after a yes, replacing another file (which would ask too) does not.
        h.start("s.py", "call rename [\"a.md\",\"z.md\"]\ncall write [\"data.csv\",\"3\"]\ndone\n");
        ASSERT_TRUE(h.settles("s.py"));
        const run::Run& r = h.of("s.py");
        ASSERT_TRUE(r.state().is<State::Consent>());
        EXPECT_EQ(std::get<State::Consent>(r.state().v).question, "The script wants to rename “a.md”.");
        // A rename is held under the same kind as a move, so allowing one kind for an agent's run
        // covers both.
        EXPECT_EQ(r.asked(), Ask::Move);
        h.command(Command::AllowScript{Path("s.py"), c.yes});
        ASSERT_TRUE(h.settles("s.py"));
        EXPECT_EQ(h.of("s.py").state().is<State::Stopped>(), c.stopped) << h.of("s.py").status();
        EXPECT_EQ(h.of("s.py").state().is<State::Finished>(), !c.stopped) << h.of("s.py").status();
        EXPECT_EQ(answers(h.of("s.py").text()), c.answered) << h.of("s.py").text();
        EXPECT_EQ(h.of("s.py").allowed(), c.yes);
        // The no case also has to leave the disk alone: neither the held rename nor the write
        // queued behind it may have taken effect.
        if (!c.yes) {
            EXPECT_EQ(h.disk("a.md"), "a");
            EXPECT_EQ(h.disk("data.csv"), "1,2\n");
        }
    }
}

// An agent's run is held kind by kind. The number given to decide() picks the outcome: 0 refuses
// the held call, 1 lets it go on, and 2 lets it go on and adds its kind to those the run may use
// unasked.
TEST(ScriptHost, AgentChoicesAllowAKindForTheRestOfTheRun) {
    Hosted h({{"a.md", "a"}, {"b.md", "b"}, {"c.md", "c"}, {"Sub/x.md", "x"}});
    // The code is handed over as text, with Notes as the one kind allowed from the start. That
    // does not cover moving a note, so the very first call is held.
    h.host().run_code(Path("agent.py"),
                      "call move [\"a.md\",\"Sub\"]\ncall move [\"b.md\",\"Sub\"]\ncall trash [\"c.md\"]\n"
                      "call trash [\"Sub/x.md\"]\ndone\n",
                      *h.core.vault.folder(), std::nullopt, {Ask::Notes}, nullptr);
    ASSERT_TRUE(h.settles("agent.py"));
    EXPECT_EQ(h.of("agent.py").asked(), Ask::Move);
    h.host().decide(h.core, Path("agent.py"), 2, h.docs, h.effects);
    ASSERT_TRUE(h.settles("agent.py"));
    // Both moves went on, the trash asks.
    EXPECT_EQ(answers(h.of("agent.py").text()), 2u);
    EXPECT_EQ(h.of("agent.py").asked(), Ask::Delete);
    // The choice of 2 appended Move to the kinds the run began with. Delete is missing, which is
    // why the trash call is held now.
    EXPECT_EQ(*h.of("agent.py").kinds(), (std::vector<Ask>{Ask::Notes, Ask::Move}));
    // No: the call fails in the script, which goes on and asks again for the next trash.
    h.host().decide(h.core, Path("agent.py"), 0, h.docs, h.effects);
    ASSERT_TRUE(h.settles("agent.py"));
    EXPECT_EQ(h.disk("c.md"), "c");
    // A refusal is not remembered either way: the second trash, of Sub/x.md, is held again instead
    // of failing or passing on the strength of the first decision.
    EXPECT_EQ(h.of("agent.py").asked(), Ask::Delete);
    EXPECT_TRUE(h.of("agent.py")
                    .text()
                    .ends_with("answer: {\"raise\":{\"kind\":\"PermissionError\",\"msg\":\"the user did not "
                               "allow trash()\"}}\n"));
    h.host().decide(h.core, Path("agent.py"), 1, h.docs, h.effects);
    ASSERT_TRUE(h.settles("agent.py"));
    EXPECT_TRUE(h.of("agent.py").state().is<State::Finished>()) << h.of("agent.py").status();
    // Four calls, four answers: two moves, the refused trash, whose answer is an exception, and
    // the allowed trash. A refused call therefore counts towards the run's calls as well.
    EXPECT_EQ(answers(h.of("agent.py").text()), 4u);
    EXPECT_EQ(h.of("agent.py").calls(), 4u);
}

// What an agent's run reads goes to the model: a note or a file whose real place lies outside the vault, or
// under one of its dot folders, is not read for it, by any call that reads; nor for the user's own run.
TEST(ScriptHost, AnAgentsRunReadsNothingOutsideTheVault) {
    Hosted h(
        {{"a.md", "a"}, {"real/in.md", "inside note\n"}, {".git/config", "url = https://sk-secret@h\n"}});
    // This folder lies beside the vault, which is why the files below are put through "../outside"
    // and the relative links can reach them by the same path.
    const Path away = h.folder("outside");
    h.put("../outside/settings.json", "{\"key\": \"sk-secret\"}\n");
    h.put("../outside/passwd", "root:sk-secret\n");
    h.put("../outside/n.md", "# sk-secret\n[[a]] #sk-secret\n");
    // The target is stored in the link just as given, so a relative one is resolved from the
    // folder that holds the link, here the top of the vault.
    const auto link = [&](const std::string& target, std::string_view rel) {
        std::filesystem::create_symlink(target, std::filesystem::path(h.dir.bytes()) / rel);
    };
    // The links cover absolute and relative targets, note and plain file names, a whole folder,
    // and a dot folder inside the vault. Only alias.md leads to a place that may be read, which
    // shows that links as such are not refused.
    link((away / "settings.json").bytes(), "leak.md");
    link("../outside/passwd", "passwd.md");
    link(away.bytes(), "dir");
    link("../outside/passwd", "file.txt");
    link(".git/config", "git.md");
    link("real/in.md", "alias.md");
    (void)h.core.rescan(h.docs);
    const std::string steps =
        "call read [\"leak.md\"]\ncall read [\"passwd.md\"]\ncall read [\"dir/n.md\"]\ncall read "
        "[\"file.txt\"]\n"
        "call read [\"git.md\"]\ncall properties [\"leak.md\"]\ncall headings [\"dir/n.md\"]\n"
        "call links [\"dir/n.md\"]\ncall info [\"passwd.md\"]\ncall search [\"sk-secret\"]\n"
        "call backlinks [\"a.md\"]\ncall tags\ncall read [\"alias.md\"]\ndone\n";
    // The message names the link as the script wrote it and not its target, so the refusal itself
    // tells nothing about where the link leads.
    const auto refused = [](std::string_view rel) {
        return "answer: {\"raise\":{\"kind\":\"OSError\",\"msg\":\"\u201c" + std::string(rel) +
               "\u201d lies outside the vault (a link points out of it): the tools do not read it.\"}}\n";
    };
    // A name inside a folder a link leads out to is answered as one that is not there.
    const std::string missing =
        "answer: {\"raise\":{\"kind\":\"FileNotFoundError\",\"msg\":\"no such file in the vault: "
        "'dir/n.md'\"}}\n";
    // No kind is allowed here and no decision is given, yet the script gets through all its calls:
    // reading is never held for consent in this run.
    h.host().run_code(Path("agent.py"), steps, *h.core.vault.folder(), std::nullopt, {}, nullptr);
    ASSERT_TRUE(h.settles("agent.py"));
    // The text is compared whole, so the answers have to match the thirteen calls in order. The
    // empty results for search, backlinks and tags matter as much as the refusals: outside/n.md
    // holds the searched word, a link to a.md and a tag, and none of them may show up.
    EXPECT_EQ(h.of("agent.py").text(), refused("leak.md") + refused("passwd.md") + missing +
                                           refused("file.txt") + refused("git.md") + refused("leak.md") +
                                           missing + missing + refused("passwd.md") +
                                           "answer: {\"return\":[]}\nanswer: {\"return\":[]}\n"
                                           "answer: {\"return\":{}}\n"
                                           "answer: {\"return\":\"inside note\\n\"}\n");
    // The user's own run reads nothing outside either (its refusal in the words of the calls); a link that
    // stays in the vault is the note.
    h.start("s.py", "call read [\"leak.md\"]\ncall read [\"dir/n.md\"]\ncall read [\"alias.md\"]\ndone\n");
    ASSERT_TRUE(h.settles("s.py"));
    EXPECT_EQ(h.of("s.py").text(),
              "answer: {\"raise\":{\"kind\":\"OSError\",\"msg\":\"'leak.md' lies outside the vault\"}}\n" +
                  missing + "answer: {\"return\":\"inside note\\n\"}\n");
}

// Everything the agent does goes through the core's interface: it starts the code, reads a view,
// decides, answers and at last takes the run away. The one script passes through Consent, Asking
// and Failed, so each shape of the view is checked, and the view is fetched anew after every step.
TEST(ScriptHost, TheAgentFollowsItsRunThroughTheCoresInterface) {
    using View = ostrel_core::script::RunView;
    Hosted h({{"a.md", "a"}});
    ostrel_core::script::Host& host = h.host();
    const Path path(".agent/python-1.py");
    host.run_code(h.core, path,
                  "out before\ncall trash [\"a.md\"]\ncall ask [\"Name?\"] {\"default\":\"n\"}\ndone oops\n",
                  {ostrel_core::script::Ask::Notes});
    ASSERT_TRUE(h.settles(".agent/python-1.py"));
    std::optional<View> view = host.run_view(path);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->is, View::Is::Consent);
    EXPECT_EQ(view->kind, ostrel_core::script::Ask::Delete);
    EXPECT_FALSE(view->consent.empty());
    // Output printed before the held call can already be read while the run waits, so the agent
    // sees how far the script got when it decides.
    EXPECT_EQ(view->output, "before\n");
    host.decide(h.core, path, 1, h.docs, h.effects);
    ASSERT_TRUE(h.settles(".agent/python-1.py"));
    view = host.run_view(path);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->is, View::Is::Asking);
    EXPECT_EQ(view->question, (ostrel_core::script::Question{"Name?", {}, "n"}));
    EXPECT_EQ(h.disk("a.md"), "<none>");
    host.answer(h.core, path, "Ann", h.docs, h.effects);
    ASSERT_TRUE(h.tick_until([&] { return !h.of(".agent/python-1.py").state().live(); }));
    view = host.run_view(path);
    ASSERT_TRUE(view);
    // The script's "done oops" ends it with an error text, so the run counts as Failed although
    // all its calls were served.
    EXPECT_EQ(view->is, View::Is::Failed);
    // take() removes the run from the host. It succeeds once; after that there is no view for the
    // path, and a second take() reports false.
    EXPECT_TRUE(host.take(path));
    EXPECT_FALSE(host.run_view(path));
    EXPECT_FALSE(host.take(path));
    // No file was written under the run's path.
    EXPECT_EQ(h.disk(".agent"), "<none>");
}

TEST(ScriptHost, TheAgentsWriteIsRefusedWhenItsFileMovedOn) {
    Hosted h({{"a.md", "a"}, {"data.csv", "1\n"}});
    ostrel_core::script::Host& host = h.host();
    struct Case {
        const char* path;
        // What the writer believes the file holds. The write goes through only if that is still
        // so; nullopt stands for a file that must not exist yet.
        std::optional<std::string_view> before;
        bool written;
    };
    // The cases share one vault and run in order. data.csv holds "1\n" and not the expected "2\n",
    // so it is refused; a.md is refused the second time because nullopt claims there is no such
    // file; and "../out.md" is refused for leading out of the vault.
    const Case cases[] = {
        {"a.md", "a", true},           {"data.csv", "2\n", false},         {"new.md", std::nullopt, true},
        {"a.md", std::nullopt, false}, {"../out.md", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ostrel_core::errors::Status done =
            host.write_file(h.core, Path(c.path), "written", c.before, h.docs, h.effects);
        EXPECT_EQ(done.has_value(), c.written) << (done ? std::string() : done.error().text());
        if (c.written) {
            EXPECT_EQ(h.disk(c.path), "written");
        }
    }
    EXPECT_EQ(h.disk("data.csv"), "1\n");
    const std::filesystem::path folder(h.dir.bytes());
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "out.md"));
    // A link to a file outside the vault, made after the edit was planned: nothing is written through it.
    ostrel_test::put_file(Path((folder.parent_path() / "outside.md").native()), "o");
    // The expected text "o" matches what the link's target holds, so the comparison of contents
    // cannot be what refuses this write. Only the check on where the link leads can.
    std::filesystem::create_symlink(folder.parent_path() / "outside.md", folder / "ln.md");
    const ostrel_core::errors::Status through =
        host.write_file(h.core, Path("ln.md"), "written", "o", h.docs, h.effects);
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().kind(), ostrel_core::errors::ErrorKind::PermissionDenied);
    EXPECT_EQ(ostrel_test::file_bytes(Path((folder.parent_path() / "outside.md").native())), "o");
}

TEST(ScriptHost, QuestionsWaitForTheirAnswer) {
    Hosted h;
    h.start("s.py",
            "call pick [\"Which?\",[\"x\",\"y\"]]\nout after pick\ncall ask [\"Name?\"] {\"default\":\"n\"}\n"
            "call ask []\ndone\n");
    ASSERT_TRUE(h.settles("s.py"));
    ASSERT_TRUE(h.of("s.py").state().is<State::Asking>());
    EXPECT_EQ(std::get<State::Asking>(h.of("s.py").state().v).question,
              (run::Question{"Which?", {"x", "y"}, ""}));
    // A wrong choice is refused and the run keeps waiting, with its later events queued.
    h.command(Command::AnswerScript{Path("s.py"), "z"});
    // The run is already waiting, so there is no change of state to wait for. A fixed number of
    // ticks gives a wrongly accepted answer, or output let through too early, the chance to show.
    for (int i = 0; i < 20; ++i) h.core.tick(Clock::now(), h.docs);
    EXPECT_TRUE(h.of("s.py").state().is<State::Asking>());
    EXPECT_EQ(h.of("s.py").text(), "");
    h.command(Command::AnswerScript{Path("s.py"), "y"});
    ASSERT_TRUE(h.settles("s.py"));
    // This question has no list of choices, so the free text "Ann" is taken, whereas the pick
    // above accepted only one of its own options.
    EXPECT_EQ(std::get<State::Asking>(h.of("s.py").state().v).question, (run::Question{"Name?", {}, "n"}));
    h.command(Command::AnswerScript{Path("s.py"), "Ann"});
    ASSERT_TRUE(h.settles("s.py"));
    // A question without its prompt fails in the script at once, without asking.
    EXPECT_TRUE(h.of("s.py").state().is<State::Finished>()) << h.of("s.py").status();
    const std::string text(h.of("s.py").text());
    EXPECT_TRUE(
        text.starts_with("answer: {\"return\":\"y\"}\nafter pick\nanswer: {\"return\":\"Ann\"}\n"
                         "answer: {\"raise\":{\"kind\":\"TypeError\","))
        << text;
}

// The burst uses up the 200,000 calls a run may make. The next call is still counted, which gives
// 200,001, but it gets no answer and fails the run, so neither its answer nor "never" appears in
// the output.
TEST(ScriptHost, CallCapStopsTheRunAtTheCallPast) {
    Hosted h;
    h.start("s.py", "burst 200000 exists [\"a.md\"]\ncall exists [\"a.md\"]\nout never\n");
    ASSERT_TRUE(h.tick_until([&] { return !h.of("s.py").state().live(); }, 120s));
    EXPECT_EQ(failed_why(h.of("s.py")), "Stopped: the script asked more of the app than a run may.");
    EXPECT_EQ(h.of("s.py").calls(), 200'001u);
    EXPECT_EQ(h.of("s.py").text(), "answered 200000\n");
}

TEST(ScriptHost, PumpSharesItsBudgetAndWakesAtOnceWhenSpent) {
    Hosted h;
    // (Enough calls that a fast machine still serves them long after the later run's half second.)
    h.start("busy.py", "burst 60000 exists [\"a.md\"]\ndone\n");
    h.start("quiet.py", "out one\nsleep 250\nout two\nsleep 250\nout three\ndone\n");
    // The chatty run spends the budget of most pumps, and each asks for the next tick at once; the later
    // run still takes up its events on every pump and ends long before.
    bool at_once = false;
    // The flag is kept once set, since a single wake with no delay among the effects of any tick
    // is enough; the wait itself ends only when the quiet run does.
    ASSERT_TRUE(h.tick_until([&] {
        at_once = at_once || std::any_of(h.effects.begin(), h.effects.end(),
                                         [](const Effect& e) { return e == Effect::wake(0ns); });
        return !h.of("quiet.py").state().live();
    }));
    EXPECT_TRUE(h.of("quiet.py").state().is<State::Finished>());
    EXPECT_EQ(h.of("quiet.py").text(), "one\ntwo\nthree\n");
    // The busy run must still be going at this point. Had it ended first, the quiet run might
    // simply have waited for its turn, and nothing would be shown about sharing.
    EXPECT_TRUE(h.of("busy.py").state().is<State::Running>()) << h.of("busy.py").calls();
    EXPECT_TRUE(at_once);
    ASSERT_TRUE(h.tick_until([&] { return !h.of("busy.py").state().live(); }, 120s));
    EXPECT_EQ(h.of("busy.py").text(), "answered 60000\n");
}

TEST(ScriptHost, PumpEndsOnceTheUsersInputWaits) {
    Hosted h;
    h.start("busy.py", "burst 30000 exists [\"a.md\"]\ndone\n");
    // Asked while the run serves its calls: the pump takes no further call and asks for the next tick
    // at once; the run goes on in the ticks after.
    std::vector<std::uint64_t> asked_at;      // the run's calls when the pump asked
    const run::Run* busy = &h.of("busy.py");  // (the core lends its host out while it pumps)
    // The hook says yes each time it is asked and notes how many calls had been served by then, so
    // the checks below can tell whether the pump served another one afterwards.
    h.core.input_waiting = [&] {
        asked_at.push_back(busy->calls());
        return true;
    };
    int checked = 0;
    while (checked < 3 && h.of("busy.py").state().is<State::Running>()) {
        const std::size_t before = asked_at.size();
        const Effects got = h.core.tick(Clock::now(), h.docs);
        // A tick in which the pump never asked says nothing about the rule, so it is passed over
        // and not counted among the three.
        if (asked_at.size() == before) continue;
        ++checked;
        // One question per tick and an unchanged call count together show that the pump ended at
        // the first yes: going on would have meant a further question or a higher count.
        EXPECT_EQ(asked_at.size(), before + 1);
        EXPECT_EQ(h.of("busy.py").calls(), asked_at.back());
        EXPECT_TRUE(
            std::any_of(got.begin(), got.end(), [](const Effect& e) { return e == Effect::wake(0ns); }));
    }
    EXPECT_EQ(checked, 3);
    // The hook is taken off so that the remaining calls are served in full pumps again; with it,
    // each pump would go on breaking off early.
    h.core.input_waiting = nullptr;
    ASSERT_TRUE(h.settles("busy.py"));
    EXPECT_EQ(h.of("busy.py").text(), "answered 30000\n");
}

TEST(ScriptHost, RenameServedForTheScriptMovesItsOwnRun) {
    Hosted h;
    // Through the core's road: the run's output tab, the held rename allowed by the command.
    h.put("s.py", "call rename [\"s.py\",\"t.py\"]\ncall active\nout moved\nsleep 20000\n");
    h.core.rescan(h.docs);
    h.command(Command::Open{Path("a.md"), false});
    h.command(Command::RunScript{Path("s.py")});
    ASSERT_TRUE(h.settles("s.py"));
    ASSERT_TRUE(h.of("s.py").state().is<State::Consent>());
    // The effects of this very command are kept, because the move has to be reported by the step
    // that allowed it and not by some later tick.
    const Effects allowed = h.command(Command::AllowScript{Path("s.py"), true});
    ASSERT_TRUE(h.tick_until([&] {
        // The run is listed under s.py until the rename is served and under t.py afterwards, so
        // both paths are tried. of() is no use here, as the path to ask for depends on how far the
        // run has got.
        const run::Run* r = ostrel_script::run_of(h.core, Path("s.py"));
        if (r == nullptr) r = ostrel_script::run_of(h.core, Path("t.py"));
        return r != nullptr && answers(r->text()) > 0;
    }));
    if (const run::Run* r = ostrel_script::run_of(h.core, Path("s.py"));
        r != nullptr && r->text().find("has no attribute 'rename'") != std::string_view::npos) {
        h.command(Command::StopScript{});
        GTEST_SKIP() << "the vault module serves no rename yet";
    }
    EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(),
                            [](const Effect& e) { return e == Effect::moved(Path("s.py"), Path("t.py")); }));
    EXPECT_EQ(ostrel_script::run_of(h.core, Path("s.py")), nullptr);
    ASSERT_TRUE(h.tick_until([&] { return h.of("t.py").text().ends_with("moved\n"); }));
    // One text holds the output from both sides of the move, so the run was carried over and not
    // started again. active() gives a.md, the open note, although the run's output tab is in
    // front.
    EXPECT_EQ(h.of("t.py").text(), "answer: {\"return\":\"t.py\"}\nanswer: {\"return\":\"a.md\"}\nmoved\n");
    EXPECT_EQ(
        h.core.workspace.tab(),
        (ostrel_core::workspace::Tab{ostrel_core::workspace::Tab::Output, Path("t.py"), std::nullopt, {}}));
    h.command(Command::StopScript{});
    EXPECT_TRUE(h.of("t.py").state().is<State::Stopped>());
}

TEST(ScriptHost, RunnersFailClosedErrorEndsTheRunWithItsBlock) {
    Hosted h;
    h.start("s.py",
            "done \"the vault folder could not be opened for the script: no sandbox could be made on this "
            "system (user namespaces)\"\n");
    ASSERT_TRUE(h.settles("s.py"));
    // The reason given for the failure is empty because the runner's message goes into the output
    // as a fenced block; a reader of the failure has to look there for the cause.
    EXPECT_EQ(failed_why(h.of("s.py")), "");
    EXPECT_EQ(h.of("s.py").text(),
              "\n```\nthe vault folder could not be opened for the script: no sandbox could be made on this "
              "system (user namespaces)\n```\n");
    EXPECT_TRUE(h.of("s.py").status().starts_with("Failed after ")) << h.of("s.py").status();
}

// One run is left in each condition: c.py works, b.py waits for an answer, d.py waits for consent
// and a.py has ended. The names are out of alphabetical order so that the order of starting can be
// told from a sorted one.
TEST(ScriptHost, RunningListsLiveRunsInOrderWithWhetherTheyWait) {
    Hosted h;
    h.start("c.py", "sleep 20000\n");
    h.start("b.py", "call ask [\"Name?\"]\n");
    h.start("a.py", "done\n");
    h.start("d.py", "call trash [\"a.md\"]\n");
    ASSERT_TRUE(h.tick_until([&] {
        return h.of("b.py").state().is<State::Asking>() && h.of("d.py").state().is<State::Consent>() &&
               !h.of("a.py").state().live();
    }));
    using Live = std::vector<std::pair<Path, bool>>;
    // The flag is true for a question and for a held change alike, and the ended a.py is left out.
    EXPECT_EQ(ostrel_script::running(h.core),
              (Live{{Path("c.py"), false}, {Path("b.py"), true}, {Path("d.py"), true}}));
    // Only the file name is shown, so "tools/c.py" appears as "c.py".
    EXPECT_EQ(ostrel_script::running_text(Path("tools/c.py"), false), "Script running: c.py");
    EXPECT_EQ(ostrel_script::running_text(Path("b.py"), true), "Script waits for you: b.py");
    h.host().stop(h.core, Path("c.py"));
    EXPECT_EQ(ostrel_script::running(h.core), (Live{{Path("b.py"), true}, {Path("d.py"), true}}));
    // Clearing drops the runs themselves, so even a lookup by path finds nothing, whereas a
    // stopped run stays on the host and can still be read.
    h.core.scripts->clear();
    EXPECT_TRUE(ostrel_script::running(h.core).empty());
    EXPECT_EQ(ostrel_script::run_of(h.core, Path("b.py")), nullptr);
}

// The readers have to cope with three cases: a core without a script host, one with a host of
// another type, and one with the real host. In the first two they give null or an empty list, so
// callers can ask without checking first.
TEST(ScriptHost, OnlyTheScriptHostIsReadAsOne) {
    ostrel_script::testing::VaultSetup s({});
    EXPECT_EQ(ostrel_script::scripts(s.core), nullptr);
    EXPECT_TRUE(ostrel_script::running(s.core).empty());
    ostrel_test::HostLog log;
    s.core.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    EXPECT_EQ(ostrel_script::scripts(s.core), nullptr);
    EXPECT_EQ(ostrel_script::scripts_mut(s.core), nullptr);
    EXPECT_EQ(ostrel_script::run_of(s.core, Path("s.py")), nullptr);
    EXPECT_TRUE(ostrel_script::running(s.core).empty());
    // install() puts the real host in place of the double, and it starts without any runs.
    ostrel_script::install(s.core);
    ASSERT_NE(ostrel_script::scripts(s.core), nullptr);
    EXPECT_TRUE(ostrel_script::scripts(s.core)->runs.all().empty());
}

}  // namespace scripts_test
