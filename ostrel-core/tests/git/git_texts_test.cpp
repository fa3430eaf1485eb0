// The texts of the git model: the progress line, the outcomes' sentences, the report of a failed operation,
// the hints under the remote actions and the cutting of long texts; English and, for a sample, German.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace git_texts_test {

namespace g = ostrel_core::git;
using Effect = ostrel_core::effects::Effect;
using ostrel_core::paths::Path;

// German for the scope of a test.
struct German {
    // The language is shared by the whole program, so it holds for each text made while this
    // object lives.
    German() { ostrel_core::i18n::set_lang(1); }
    // Runs on each way out of the scope, also when an ASSERT returns early. It sets language 0 and
    // not the one that was on before, so one German inside another would end the outer one too
    // soon.
    ~German() { ostrel_core::i18n::set_lang(0); }
};

// Leaves the operation in the Progress unset, since told() is given the operation as an argument.
// The cases about a pack that is leaving need the last member, which this does not set, and so
// write the Progress out in full.
g::Progress progress(std::uint64_t done, std::uint64_t total, std::uint64_t bytes, std::string said = {},
                     bool cancelling = false) {
    g::Progress p;
    p.done = done;
    p.total = total;
    p.bytes = bytes;
    p.said = std::move(said);
    p.cancelling = cancelling;
    return p;
}

TEST(ProgressTold, PiecesBySizeAndOperation) {
    struct Case {
        const char* name;
        g::Progress progress;
        std::uint8_t op;
        std::string want;
    };
    // The suffix makes the product 64 bits wide; 1024 to the fourth power would overflow an int of
    // 32 bits.
    const std::uint64_t tb = 1024ull * 1024 * 1024 * 1024;
    // The units go up by 1024 and have one decimal from KB on: 1536 / 1024 gives "1.5 KB", while
    // 1023 stays "1023 B". TB is the last unit, so 1024 of them are not turned into a larger one.
    // The objects appear once the total is known and the remote's words just while it is 0. The
    // bytes keep their comma even when no count stands before them, as in "Fetching…, 1.0 MB".
    const Case cases[] = {
        {"nothing known yet", progress(0, 0, 0), g::op::fetch, "Fetching…"},
        {"objects and bytes while pushing", progress(12, 40, 2048), g::op::push,
         "Pushing… 12 of 40 objects, 2.0 KB"},
        {"bytes below a kilobyte", progress(0, 0, 1023, "Counting objects"), g::op::pull,
         "Pulling…, 1023 B Counting objects"},
        {"a kilobyte and a half", progress(1, 2, 1536), g::op::fetch, "Fetching… 1 of 2 objects, 1.5 KB"},
        {"a megabyte", progress(0, 0, 1048576), g::op::fetch, "Fetching…, 1.0 MB"},
        {"gigabytes", progress(0, 0, 5ull * 1024 * 1024 * 1024 + 512ull * 1024 * 1024), g::op::fetch,
         "Fetching…, 5.5 GB"},
        {"1024 TB stay in TB", progress(0, 0, 1024 * tb), g::op::fetch, "Fetching…, 1024.0 TB"},
        {"the remote's words only while the total is unknown", progress(3, 9, 0, "Resolving"), g::op::fetch,
         "Fetching… 3 of 9 objects"},
        {"the remote's words", progress(0, 0, 0, "Enumerating objects: 5"), g::op::fetch,
         "Fetching… Enumerating objects: 5"},
        {"cancelling goes before the operation", progress(1, 4, 0, {}, true), g::op::push,
         "Cancelling… 1 of 4 objects"},
        {"a push whose pack leaves is no longer cancelled", g::Progress{g::op::push, "", 3, 4, 0, true, true},
         g::op::push, "The push can no longer be cancelled. 3 of 4 objects"},
        {"a pack leaving without a cancel", g::Progress{g::op::push, "", 3, 4, 0, false, true}, g::op::push,
         "Pushing… 3 of 4 objects"},
        {"any other operation fetches", progress(0, 0, 0), g::op::commit, "Fetching…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A wanted text starts with the words for the operation passed here, unless the run is
        // being cancelled. An operation without words of its own, such as a commit, falls back to
        // those for fetching.
        EXPECT_EQ(c.progress.told(c.op), c.want);
    }
}

TEST(OutcomeMakers, KindsCountsAndSentences) {
    struct Case {
        const char* name;
        g::Outcome outcome;
        g::Outcome::Kind kind;
        std::optional<std::string> sentence;
    };
    // No sentence is expected where the outcome is passed on by its kind and fields alone, as for
    // a commit made or an identity needed. The braces in "n/{}.md" check that a path put into a
    // sentence is not itself taken for a place to fill. The flag of pushed() adds that the branch
    // now follows the remote one, and that of kept() chooses the sentence about settings.json.
    const Case cases[] = {
        {"committed", g::Outcome::committed("abc1234", "remark"), g::Outcome::CommitMade, std::nullopt},
        {"unidentified", g::Outcome::unidentified("Ann", "ann@example.org"), g::Outcome::NeedIdentity,
         std::nullopt},
        {"identified", g::Outcome::identified(), g::Outcome::Done, std::nullopt},
        {"initialized", g::Outcome::initialized(), g::Outcome::RepoMade, std::nullopt},
        {"remote set", g::Outcome::remote_set(), g::Outcome::RemoteSet, std::nullopt},
        {"up to date", g::Outcome::up_to_date(), g::Outcome::Done, "Up to date: there is nothing to merge."},
        {"updated", g::Outcome::updated("abc1234", std::nullopt), g::Outcome::Done, "Updated to abc1234."},
        {"merged", g::Outcome::merged("abc1234ffff", "abc1234"), g::Outcome::Done, "Merged: abc1234."},
        {"stopped", g::Outcome::stopped(3), g::Outcome::MergeStopped,
         "The merge stopped: 3 files conflict. Settle each and mark it resolved, then conclude the merge; or "
         "abort it."},
        {"resolved", g::Outcome::resolved(Path("n/{}.md")), g::Outcome::Done,
         "“n/{}.md” is marked as resolved."},
        {"aborted", g::Outcome::aborted(), g::Outcome::Done, "The merge was aborted."},
        {"fetched", g::Outcome::fetched(), g::Outcome::Done, "Fetched."},
        {"pushed", g::Outcome::pushed("origin/main", false), g::Outcome::Done, "Pushed to origin/main."},
        {"pushed and followed", g::Outcome::pushed("origin/main", true), g::Outcome::Done,
         "Pushed to origin/main, which this branch follows from now on."},
        {"nothing to push", g::Outcome::nothing_to_push(), g::Outcome::Done,
         "Nothing to push: the remote has all of this branch."},
        {"rejected", g::Outcome::rejected(), g::Outcome::PushRejected,
         "Not pushed: the remote has commits this branch does not have. Pull them first, then push again."},
        {"cancelled", g::Outcome::cancelled(), g::Outcome::Cancelled, "Cancelled."},
        {"kept", g::Outcome::kept("example.org", false), g::Outcome::Done,
         "The sign-in for “example.org” is kept in the system's password store."},
        {"kept in the settings", g::Outcome::kept("example.org:8443", true), g::Outcome::Done,
         "This system has no password store: the sign-in for “example.org:8443” is kept in settings.json, "
         "readable by anyone who can read your files."},
        {"forgotten", g::Outcome::forgotten("example.org"), g::Outcome::Done,
         "The sign-in for “example.org” is forgotten."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outcome.kind, c.kind);
        EXPECT_EQ(c.outcome.told(), c.sentence);
    }
    // The first argument lands in name for both makers, while the second goes to more for a commit
    // and to email for an identity. A swap of these would not show in the table, where both have
    // no sentence.
    const g::Outcome commit = g::Outcome::committed("abc1234", "remark");
    EXPECT_EQ(commit.name, "abc1234");
    EXPECT_EQ(commit.more, "remark");
    const g::Outcome who = g::Outcome::unidentified("Ann", "ann@example.org");
    EXPECT_EQ(who.name, "Ann");
    EXPECT_EQ(who.email, "ann@example.org");
    EXPECT_EQ(g::Outcome::stopped(3).count, 3u);
    // A cancelled run and a stopped merge stay apart for the agent.
    EXPECT_NE(g::Outcome::cancelled().kind, g::Outcome::stopped(0).kind);
}

TEST(ProblemEffect, ANoticeForIdentityAndSignInsElseATitledReport) {
    // The same problem under several operations shows which part of the text comes from the
    // operation and which from the problem.
    const g::Problem locked{g::Problem::Message{"The index is locked."}};
    struct Case {
        std::uint8_t op;
        g::Problem problem;
        Effect want;
    };
    // The operation decides the form, not the problem. Identify, sign-in and sign-out give a
    // notice with one text, the sentence for the operation, a space and the problem. Commit, push
    // and aborting a merge give a report with the first as title and the second as body, also when
    // the problem is a missing identity. A push has two titles: the flag after the message picks
    // the one that leaves the result open.
    const Case cases[] = {
        {g::op::identify, locked,
         Effect::failed(std::nullopt,
                        "The name and e-mail address could not be written down. The index is locked.")},
        {g::op::sign_in, g::Problem{g::Problem::SignIn{"example.org", true}},
         Effect::failed(std::nullopt,
                        "The sign-in could not be kept. The sign-in that is kept for “example.org” "
                        "was not accepted. Sign in again.")},
        {g::op::sign_out, locked,
         Effect::failed(std::nullopt, "The sign-in could not be forgotten. The index is locked.")},
        {g::op::commit, g::Problem{g::Problem::NoIdentity{}},
         Effect::report("The commit was not made.",
                        "Git does not know your name and e-mail address yet: a commit says who made it.")},
        {g::op::push, locked, Effect::report("Nothing was pushed.", "The index is locked.")},
        {g::op::abort_merge, locked,
         Effect::report("The merge could not be aborted.", "The index is locked.")},
        // The request had left: nothing may be said to have been pushed.
        {g::op::push, g::Problem{g::Problem::Message{"It may have."}, true},
         Effect::report("Whether the push went through is not known.", "It may have.")},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the trace shows the operation's number, as an int because a
        // std::uint8_t would print as a character. Push comes twice and shows the same number both
        // times.
        SCOPED_TRACE(int(c.op));
        EXPECT_EQ(g::problem_effect(c.op, c.problem), c.want);
    }
}

TEST(RemoteHints, ByUpstreamAndChanges) {
    struct Case {
        const char* name;
        std::function<void(g::Repo&)> set;
        std::vector<std::string_view> want;
    };
    // The views point to string literals, which live as long as the program, so the table can hold
    // them without copies.
    const std::string_view follows =
        "This branch follows no branch of the remote yet: the first push sets that up.";
    const std::string_view nothing = "Nothing to push: the remote has all of this branch.";
    const std::string_view commit = "Commit your changes before you pull.";
    // The hints come from separate questions. Without an upstream the first push is explained;
    // with one that the branch is 0 ahead of there is nothing to push, even when it is 4 behind.
    // Changes add the hint to commit after either, but not during a merge. Without a remote or a
    // branch there are no hints at all, although the missing upstream would otherwise give one.
    const Case cases[] = {
        {"no upstream, no changes", [](g::Repo&) {}, {follows}},
        {"an upstream not ahead of",
         [](g::Repo& r) {
             r.upstream = g::Upstream{"o/main", 0, 4};
         },
         {nothing}},
        {"an upstream ahead of",
         [](g::Repo& r) {
             r.upstream = g::Upstream{"o/main", 2, 0};
         },
         {}},
        {"changes",
         [](g::Repo& r) {
             r.changes = g::Changes::of({{Path("a.md"), 1}});
         },
         {follows, commit}},
        {"changes while merging",
         [](g::Repo& r) {
             r.changes = g::Changes::of({{Path("a.md"), 4}});
             r.merging = true;
             r.upstream = g::Upstream{"o/main", 1, 1};
         },
         {}},
        {"no remote", [](g::Repo& r) { r.remote.reset(); }, {}},
        {"no branch", [](g::Repo& r) { r.branch.reset(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The remote and the branch are set before the case runs, so that the last two cases can
        // take one away. Set afterwards, they would undo what those cases test.
        g::Repo r;
        r.remote = "https://example.org/r.git";
        r.branch = "main";
        c.set(r);
        EXPECT_EQ(r.remote_hints(), c.want);
    }
}

TEST(AtMost, CutsByCharactersAndNeverSplitsOne) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string want;
    };
    // The limit counts characters: "äöüß" cut at 3 keeps six bytes, and the emoji of four bytes
    // counts as one. The mark comes on top of the limit, so "abcd" at 3 gives three characters and
    // then "… (cut)". A text that just fits gets no mark, and neither does the empty text at 0, as
    // nothing is taken from it.
    const Case cases[] = {
        {"abc", 3, "abc"},       {"abcd", 3, "abc… (cut)"}, {"", 0, ""},
        {"a", 0, "… (cut)"},     {"äöüß", 3, "äöü… (cut)"}, {"äöü", 3, "äöü"},
        {"a😀b", 2, "a😀… (cut)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(g::at_most(c.text, c.n), c.want);
    }
}

TEST(GitTextsInGerman, TranslatedFirstThenFilled) {
    // Stays until the end of the test, so each text below is made in German.
    German german;
    // Texts are looked up by their English wording, so this has to happen before the values go in.
    // With the 2 already filled in, the sentence would match no entry and stay English.
    EXPECT_EQ(
        g::Outcome::stopped(2).told(),
        "Der Merge ist angehalten: 2 Dateien stehen in Konflikt. Löse jede und markiere sie als gelöst, dann "
        "schließe den Merge ab; oder brich ihn ab.");
    EXPECT_EQ(g::Outcome::pushed("o/main", false).told(), "Zu o/main gepusht.");
    EXPECT_EQ(g::Outcome::kept("h", false).told(),
              "Die Anmeldung für „h“ wird im Passwortspeicher des Systems aufbewahrt.");
    const Effect problem = g::problem_effect(g::op::push, g::Problem{g::Problem::Message{"x"}});
    // Asserted, because the lines below go through the pointer to the Report, which the effect has
    // to hold.
    ASSERT_EQ(problem.kind(), Effect::Report);
    EXPECT_EQ(problem.as<ostrel_core::effects::Report>()->title,
              std::string(ostrel_core::i18n::tr("Nothing was pushed.")));
    // Needed beside the check above: if tr() had no German for the title it could give the English
    // back, and both sides would still be equal.
    EXPECT_NE(problem.as<ostrel_core::effects::Report>()->title, "Nothing was pushed.");
    // The size is not translated.
    EXPECT_TRUE(progress(0, 0, 1536).told(g::op::fetch).ends_with(", 1.5 KB"));
    // Asks just for a text other than the English one, so the German wording may change without
    // touching this line.
    EXPECT_NE(progress(0, 0, 0).told(g::op::push), "Pushing…");
    // A push that may have gone through, a cancel that comes too late, a sign-in held for this run.
    const Effect unsure = g::problem_effect(g::op::push, g::Problem{g::Problem::Message{"x"}, true});
    EXPECT_EQ(unsure.as<ostrel_core::effects::Report>()->title,
              "Ob der Push angekommen ist, ist nicht bekannt.");
    // The parentheses are for the macro, which would otherwise split its argument at the commas in
    // the braces.
    EXPECT_EQ((g::Progress{g::op::push, "", 1, 2, 0, true, true}.told(g::op::push)),
              "Der Push kann nicht mehr abgebrochen werden. 1 von 2 Objekten");
    // The second argument is the reason and appears in parentheses as it was given, inside the
    // German sentence.
    EXPECT_EQ(
        g::Outcome::held("h", "locked").told(),
        "Der Passwortspeicher konnte die Anmeldung für „h“ nicht aufbewahren (locked). Sie wird verwendet, "
        "bis die App endet, und beim nächsten Mal erneut abgefragt.");
}

}  // namespace git_texts_test

namespace git_texts_test {

// A count before a noun: the singular for one, in both languages; the plural stays for every other count.
TEST(CountedTexts, OneReadsAsOne) {
    // Makes the text for conflicts in files named a0.md, a1.md and so on, then y0.md and so on for
    // those the agent cannot read, and a bare number for those outside the vault. It captures
    // nothing, so the cases can copy it.
    auto said = [](std::size_t mine, std::size_t yours, std::uint64_t outside) {
        g::Conflicts c;
        for (std::size_t i = 0; i < mine; ++i) c.agent_files.emplace_back("a" + std::to_string(i) + ".md");
        for (std::size_t i = 0; i < yours; ++i) c.hidden_files.emplace_back("y" + std::to_string(i) + ".md");
        c.outside = outside;
        return c.said(0);
    };
    struct Case {
        bool german;
        // A function and not a finished string: the text must be made after the language is
        // chosen. Strings built along with the table would be English in the German cases too.
        std::function<std::string()> text;
        std::string part;
    };
    // The noun after the objects goes by the total and not by those done: 0 of 1 has the singular,
    // 1 of 2 the plural. In the conflicts, said(1, 1, 0) counts both kinds together as 2 files and
    // then says that 1 of them is for the user, while the files outside the vault are counted in a
    // sentence of their own.
    const Case cases[] = {
        {false, [] { return *g::Outcome::stopped(1).told(); },
         "The merge stopped: 1 file conflicts. Settle it and mark it resolved"},
        {true, [] { return *g::Outcome::stopped(1).told(); },
         "Der Merge ist angehalten: 1 Datei steht in Konflikt. Löse sie und markiere sie als gelöst"},
        {false, [] { return *g::Outcome::stopped(2).told(); }, "The merge stopped: 2 files conflict."},
        {true, [] { return *g::Outcome::stopped(2).told(); }, "Der Merge ist angehalten: 2 Dateien stehen"},
        {false, [] { return progress(1, 1, 0).told(g::op::fetch); }, "Fetching… 1 of 1 object"},
        {true, [] { return progress(0, 1, 0).told(g::op::fetch); }, " 0 von 1 Objekt"},
        {true, [] { return progress(1, 2, 0).told(g::op::fetch); }, " 1 von 2 Objekten"},
        {false, [=] { return said(1, 0, 0); }, "conflict with yours in 1 file."},
        {true, [=] { return said(1, 0, 0); }, "die in 1 Datei mit deinen in Konflikt stehen."},
        {false, [=] { return said(1, 1, 0); },
         "1 of them is yours to settle (the agent cannot read or edit it): y0.md"},
        {true, [=] { return said(1, 1, 0); }, "in 2 Dateien mit deinen"},
        {false, [=] { return said(1, 0, 1); },
         "1 more file outside the vault is in conflict: settle it with your git tool."},
        {true, [=] { return said(1, 0, 1); }, "1 weitere Datei außerhalb des Tresors steht in Konflikt:"},
        {false, [=] { return said(2, 0, 2); }, "2 more files outside the vault are in conflict"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Declared out here so that the German object is gone again before the checks run.
        std::string text;
        if (c.german) {
            German german;
            text = c.text();
        } else {
            text = c.text();
        }
        // Looks for a part of the text, as the rest of the sentence is of no interest to the case.
        EXPECT_NE(text.find(c.part), std::string::npos) << text;
        // Looks through the whole text for a 1 before a plural, which catches a count outside the
        // part looked for above. The space in front keeps a number such as 11 from matching.
        EXPECT_EQ(text.find(c.german ? " 1 Dateien" : " 1 files"), std::string::npos) << text;
    }
}

}  // namespace git_texts_test
