// What a run's output tab shows and its status line, on a fake clock.
#include <gtest/gtest.h>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_script/run/run.hpp"

namespace {

namespace run = ostrel_script::run;
using ostrel_core::paths::Path;
using namespace std::chrono_literals;

// The time that the runs here see. It is global because a run is given its clock as a plain
// function, which cannot carry a time of its own.
run::Instant fake_now;
run::Instant fake_clock() {
    return fake_now;
}

// Sets the clock to the same instant for each new run, whatever an earlier test left there. A
// second run in one test therefore moves the clock back for the first as well.
run::Run fake_run() {
    fake_now = run::Instant{} + 1h;
    return run::Run(Path("s.py"), &fake_clock);
}

TEST(RunOutput, CommittedShowsWhatRenderingWillNotChange) {
    struct Case {
        const char* text;
        // Both are lengths in bytes from the start of the text.
        std::size_t running, final;
    };
    // In "a\n\nb\n" the blank line settles the first 3 bytes, while b could still go on as a
    // paragraph; the final answer takes all 5. An unended line counts in neither: "a\nb" gives 2
    // at most. Inside an open fence or $$ block each ended line counts at once. In
    // "```py\nx\n```\ny\n" the closed fence ends at 6 + 2 + 4 = 12, and y waits.
    const Case cases[] = {
        {"", 0, 0},
        {"a", 0, 0},
        {"a\nb", 0, 2},
        {"a\n\nb\n", 3, 5},
        {"a\n \t\n", 5, 5},
        {"a\n\xC2\xA0\nb\n", 5, 7},  // a no-break space alone is a blank line
        {"```\nx = 1\n", 10, 10},
        {"```py\nx\n```\ny\n", 12, 14},
        {"~~~\n```\nz\n", 10, 10},
        {"$$\nx^2\n", 7, 7},
        {"$$ x\ny $$\nz\n", 10, 12},
        {"$$x$$\n", 0, 6},
        {"$$\n", 3, 3},
        {"p\n$$\n", 5, 5},
        {"$$\nx\n$$\nq\n", 8, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run::committed(c.text, false), c.running);
        EXPECT_EQ(run::committed(c.text, true), c.final);
    }
}

TEST(RunOutput, CommitShowsParagraphsThenTheRestAfterQuiet) {
    struct Step {
        std::chrono::milliseconds at;  // since the print
        std::size_t shown;
        // How long until commit has something to do again; empty if time alone will show nothing
        // more.
        std::optional<std::chrono::milliseconds> wait;
    };
    struct Case {
        const char* name;
        const char* printed;
        std::vector<Step> steps;
        std::size_t at_end;
    };
    // In the first case 120ms of quiet leave 180ms to wait. At 300ms "one\n" is shown, 4 bytes,
    // and "two" stays back with no further wait, because just more output or the end can show it.
    const Case cases[] = {
        {"a line and an unfinished one", "one\ntwo", {{0ms, 0, 300ms}, {120ms, 0, 180ms}, {300ms, 4, {}}}, 7},
        {"a paragraph, then a line", "a\n\nb\n", {{0ms, 3, 300ms}, {299ms, 3, 1ms}, {300ms, 5, {}}}, 5},
        {"fenced code line by line", "```\nx\n", {{0ms, 6, {}}}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = fake_run();
        EXPECT_TRUE(r.print(c.printed));
        // The steps hand their time to commit and leave the fake clock where it is.
        const auto printed = fake_now;
        std::uint64_t rev = r.rev();
        std::size_t shown = 0;
        for (const auto& s : c.steps) {
            SCOPED_TRACE(s.at.count());
            EXPECT_EQ(r.commit(printed + s.at), s.wait);
            EXPECT_EQ(r.text().size(), s.shown);
            // rev grows by one if the shown text grew and else stays, so a commit that shows
            // nothing new asks for no redraw.
            EXPECT_EQ(r.rev(), rev + (s.shown != shown));
            rev = r.rev();
            shown = s.shown;
        }
        // The end shows everything printed, even an unended line, and leaves nothing for a later
        // commit.
        r.end({run::State::Finished{}});
        EXPECT_EQ(r.text().size(), c.at_end);
        EXPECT_EQ(r.commit(printed + 1s), std::nullopt);
    }
}

TEST(RunOutput, ShownNeverShrinks) {
    auto r = fake_run();
    r.print("a\nb\n");
    r.commit(fake_now + 300ms);
    EXPECT_EQ(r.text(), "a\nb\n");
    r.print("```\n");  // a fence opened later changes nothing already shown
    r.commit(fake_now);
    EXPECT_EQ(r.text(), "a\nb\n```\n");
    // The fence is still open, so this line shows at once, without the 300ms of quiet.
    r.print("c\n");
    EXPECT_EQ(r.commit(fake_now), std::nullopt);
    EXPECT_EQ(r.text(), "a\nb\n```\nc\n");
}

TEST(RunOutput, FinishFramesTheError) {
    struct Case {
        const char* output;
        const char* error;
        const char* want;
    };
    // The error stands in a fence after a blank line, its trailing white space gone. Three
    // backticks inside it would close a fence of backticks, so that one gets tildes; two backticks
    // do no harm.
    const Case cases[] = {
        {"", "Boom", "\n```\nBoom\n```\n"},
        {"hi", "Boom \n\n", "hi\n\n```\nBoom\n```\n"},
        {"hi\n", "x = ```y```", "hi\n\n~~~~\nx = ```y```\n~~~~\n"},
        {"hi\n", "``x``", "hi\n\n```\n``x``\n```\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto r = fake_run();
        r.print(c.output);
        r.finish(std::string(c.error));
        EXPECT_EQ(r.text(), c.want);
        EXPECT_EQ(r.status(), "Failed after 0.0 s.");
    }
    auto ok = fake_run();
    ok.print("x");
    // No error means a normal end, with nothing added to the output.
    ok.finish(std::nullopt);
    EXPECT_TRUE(ok.state().is<run::State::Finished>());
    EXPECT_EQ(ok.text(), "x");
}

TEST(RunOutput, PrintingPastTheCapStops) {
    auto r = fake_run();
    // This and the next print fill the cap exactly, which is still allowed; the first byte past it
    // stops the run.
    EXPECT_TRUE(r.print(std::string(run::Run::output_cap - 1, 'x')));
    EXPECT_TRUE(r.print("y"));
    EXPECT_TRUE(r.state().live());
    EXPECT_FALSE(r.print("zz"));
    EXPECT_EQ(r.status(), "Stopped: the script printed more than the output tab shows.");
    // The print that passed the cap is kept whole: cap + 2 for "zz", then two line feeds.
    EXPECT_EQ(r.text().size(), run::Run::output_cap + 4);
    EXPECT_TRUE(r.text().ends_with("yzz\n\n"));
}

TEST(RunOutput, StatusInBothLanguages) {
    struct Case {
        std::chrono::milliseconds took;
        run::State state;
        const char* en;
        const char* de;
    };
    // A Failed state with a text of its own shows that text in both languages and without a time.
    const Case cases[] = {
        {40ms, {run::State::Finished{}}, "Finished in 0.0 s.", "Fertig nach 0.0 s."},
        {2500ms, {run::State::Finished{}}, "Finished in 2.5 s.", "Fertig nach 2.5 s."},
        {1249ms, {run::State::Failed{}}, "Failed after 1.2 s.", "Fehlgeschlagen nach 1.2 s."},
        {61000ms, {run::State::Stopped{}}, "Stopped after 61.0 s.", "Angehalten nach 61.0 s."},
        {10ms,
         {run::State::Failed{"The script runner ended unexpectedly."}},
         "The script runner ended unexpectedly.",
         "The script runner ended unexpectedly."},
        {0ms, {run::State::Running{}}, "Running…", "Läuft…"},
    };
    for (std::uint8_t lang : {0, 1}) {
        ostrel_core::i18n::set_lang(lang);
        for (const auto& c : cases) {
            SCOPED_TRACE(lang == 0 ? c.en : c.de);
            auto r = fake_run();
            fake_now += c.took;
            // The running case is never ended, so its status is read an hour later and still shows
            // no time.
            if (!c.state.live()) r.end(c.state);
            fake_now += 1h;  // an ended run's time stands still
            EXPECT_EQ(r.status(), lang == 0 ? c.en : c.de);
        }
    }
    // The language is shared by the whole process, and other tests here expect English.
    ostrel_core::i18n::set_lang(0);
}

TEST(RunOutput, RevGrowsWithStateChanges) {
    auto r = fake_run();
    const auto r0 = r.rev();
    // hold keeps the call and shows the question as the status until resume hands the call back.
    // hold, resume and end each raise rev by one.
    r.hold({"write", {"a.md"}, {}}, run::Ask::Notes, "Change it?");
    EXPECT_EQ(r.status(), "Change it?");
    EXPECT_EQ(r.asked(), run::Ask::Notes);
    EXPECT_EQ(r.rev(), r0 + 1);
    EXPECT_EQ(r.resume()->name, "write");
    EXPECT_EQ(r.rev(), r0 + 2);
    r.end({run::State::Stopped{}});
    EXPECT_EQ(r.rev(), r0 + 3);
    // No question may outlast the run.
    EXPECT_FALSE(r.asked());
}

}  // namespace
