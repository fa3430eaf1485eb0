// Timed saving: edits become pending at once and are saved, all of them in path order, once one has rested
// more than 400 ms; held paths wait; a failed save is due again 5 s later.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "support/fake_script_host.hpp"
#include "vault/write/saving_fixture.hpp"

namespace pending_test {

using namespace std::chrono_literals;
using ostrel_core::paths::Path;
using ostrel_test::SavingTest;
using Effect = ostrel_core::effects::Effect;

class PendingTest : public SavingTest {};

TEST_F(PendingTest, AnEditIsPendingAtOnceAndSavedAfterItsRest) {
    open({{"z.md", "z\n"}, {"a.md", "a\r\nb\r\n"}});
    v.set_text(Path("z.md"), "z edited\n");
    EXPECT_EQ(text_of("z.md"), "z edited\n");
    EXPECT_EQ(disk("z.md"), "z\n");
    clock.advance(2ms);
    v.set_text(Path("a.md"), "a\nedited\n");
    EXPECT_EQ(v.pending_saves(), (std::vector<Path>{Path("a.md"), Path("z.md")}));
    EXPECT_TRUE(v.saves_waiting());

    auto t = clock.instant_time;
    EXPECT_FALSE(v.save_due(t + 398ms));  // z has rested exactly 400 ms: not yet
    EXPECT_TRUE(v.save_due(t + 398ms + 1ns));
    clock.advance(399ms);  // a rested 399 ms, z 401 ms: one due edit saves both

    Effects out;
    v.flush_into(docs, out);
    EXPECT_EQ(out, (Effects{Effect::succeeded(Path("a.md")), Effect::saved(Path("a.md")),
                            Effect::succeeded(Path("z.md")), Effect::saved(Path("z.md"))}));
    EXPECT_EQ(disk("a.md"), "a\r\nedited\r\n") << "the note keeps its line ends";
    EXPECT_EQ(disk("z.md"), "z edited\n");
    EXPECT_TRUE(v.pending.empty());
    EXPECT_TRUE(v.base_texts.empty());
    EXPECT_FALSE(v.saves_waiting());
    EXPECT_EQ(v.written.at(Path("a.md")).first, "a\r\nedited\r\n");
    EXPECT_EQ(v.snapshots(Path("a.md")).size(), 1u) << "a saved note gets its snapshot";
    // No stage or temporary file stays beside the notes.
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.md", "z.md"}));
}

TEST_F(PendingTest, TheBaseTextIsTheFileTextBeforeTheFirstEdit) {
    open({{"a.md", "one\r\n"}});
    v.set_text(Path("a.md"), "two\n");
    clock.advance(100ms);
    v.set_text(Path("a.md"), "three\n");
    EXPECT_EQ(v.base_texts.at(Path("a.md")), "one\r\n");
    // The rest counts from the last edit.
    EXPECT_FALSE(v.save_due(clock.instant_time + 400ms));
    EXPECT_TRUE(v.save_due(clock.instant_time + 401ms));
}

// Whole texts set one after another, each saved before the next (as the script host writes): the base of
// each edit is the text saved before it, the one copy the vault keeps of it; a file changed since is read
// as it lies.
TEST_F(PendingTest, AnEditAfterASaveTakesTheSavedTextAsItsBase) {
    open({{"a.md", "one\r\n"}});
    const Path a("a.md");
    Effects out;
    v.set_text(a, "two\n");
    clock.advance(401ms);
    v.flush_into(docs, out);
    ASSERT_TRUE(v.pending.empty());
    v.set_text(a, "three\n");
    EXPECT_EQ(v.base_texts.at(a), "two\r\n");
    EXPECT_TRUE(v.base_texts.at(a).same(v.written.at(a).first)) << "the text saved is not copied again";
    clock.advance(401ms);
    v.flush_into(docs, out);
    EXPECT_EQ(disk("a.md"), "three\r\n");
    // The note's text no longer the one saved last: its own text is the base.
    v.written.at(a).first = std::string("other\r\n");
    v.set_text(a, "four\n");
    EXPECT_EQ(v.base_texts.at(a), "three\r\n");
    EXPECT_FALSE(v.base_texts.at(a).same(v.written.at(a).first));
}

TEST_F(PendingTest, AChangeOfSomeBytesIsAnEditLikeAWholeText) {
    open({{"a.md", "one\r\ntwo [[x]]\r\n"}});
    v.change_text(Path("a.md"), 4, 3, "2");
    EXPECT_EQ(text_of("a.md"), "one\n2 [[x]]\n");
    EXPECT_EQ(v.base_texts.at(Path("a.md")), "one\r\ntwo [[x]]\r\n");
    EXPECT_EQ(v.pending_saves(), (std::vector<Path>{Path("a.md")}));
    // A CR typed before a line end joins it, as in a whole text.
    v.change_text(Path("a.md"), 3, 0, "\r");
    EXPECT_EQ(text_of("a.md"), "one\n2 [[x]]\n");
    v.change_text(Path("a.md"), 6, 5, "[[y]]");
    EXPECT_EQ(v.note(Path("a.md"))->links, (std::vector<std::string>{"y"}));
    clock.advance(401ms);
    Effects out;
    v.flush_into(docs, out);
    EXPECT_EQ(disk("a.md"), "one\r\n2 [[y]]\r\n");
}

// An editor readies its note: the first edit then takes the copy made beforehand as its base text, but only
// while the note's file text is still that copy.
TEST_F(PendingTest, AReadiedNotesFirstEditTakesTheFileTextAsItsBase) {
    enum class Between { Nothing, OtherReadied, ReadiedTwice, EditedAndSaved };
    struct Case {
        const char* what;
        Between between;
        const char* base;
        const char* saved;
    };
    const Case cases[] = {
        {"nothing between", Between::Nothing, "one\r\ntwo [[x]]\r\n", "1\r\ntwo [[x]]\r\n"},
        {"another note readied since", Between::OtherReadied, "one\r\ntwo [[x]]\r\n", "1\r\ntwo [[x]]\r\n"},
        {"readied twice", Between::ReadiedTwice, "one\r\ntwo [[x]]\r\n", "1\r\ntwo [[x]]\r\n"},
        {"edited and saved since", Between::EditedAndSaved, "saved\r\nthree\r\n", "1ed\r\nthree\r\n"},
    };
    open({{"a0.md", "one\r\ntwo [[x]]\r\n"},
          {"a1.md", "one\r\ntwo [[x]]\r\n"},
          {"a2.md", "one\r\ntwo [[x]]\r\n"},
          {"a3.md", "one\r\ntwo [[x]]\r\n"},
          {"b.md", "b\n"}});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Path a("a" + std::to_string(i) + ".md");
        v.ready_edit(a);
        v.ready_edit(Path("none.md"));  // no such note: nothing happens
        EXPECT_EQ(v.note(a)->text(), "one\ntwo [[x]]\n");
        EXPECT_TRUE(v.pending.empty()) << "readying is no edit";
        Effects out;
        switch (c.between) {
            case Between::Nothing:
                break;
            case Between::OtherReadied:
                v.ready_edit(Path("b.md"));
                break;
            case Between::ReadiedTwice:
                v.ready_edit(a);
                break;
            case Between::EditedAndSaved:
                v.set_text(a, "saved\nthree\n");
                clock.advance(401ms);
                v.flush_into(docs, out);
                break;
        }
        v.change_text(a, 0, 3, "1");
        EXPECT_EQ(v.base_texts.at(a), c.base);
        if (c.between == Between::EditedAndSaved) {
            EXPECT_TRUE(v.base_texts.at(a).same(v.written.at(a).first))
                << "the text saved is not copied again";
        }
        if (c.between != Between::EditedAndSaved) {
            EXPECT_EQ(v.note(a)->links, (std::vector<std::string>{"x"}));
        }
        clock.advance(401ms);
        v.flush_into(docs, out);
        EXPECT_EQ(disk(a.bytes()), c.saved);
        EXPECT_TRUE(v.pending.empty());
        // The text saved is the base ready for the next edit of the note an editor is on.
        ASSERT_TRUE(v.ready_base.has_value());
        EXPECT_EQ(v.ready_base->first, c.between == Between::OtherReadied ? Path("b.md") : a);
        if (c.between != Between::OtherReadied) {
            EXPECT_EQ(v.ready_base->second, c.saved);
            EXPECT_TRUE(v.ready_base->second.same(v.written.at(a).first)) << "one copy of the saved text";
        }
        // The note's one snapshot (one per interval) holds the file text its first save replaced.
        const auto snaps = v.snapshots(a);
        ASSERT_EQ(snaps.size(), 1u);
        EXPECT_EQ(ostrel_test::file_bytes(snaps.front().path), "one\r\ntwo [[x]]\r\n");
    }
}

TEST_F(PendingTest, HeldPathsWait) {
    open({{"a.md", "a\n"}, {"b.md", "b\n"}});
    v.set_text(Path("a.md"), "mine\n");
    Effects out;
    v.conflict(Path("a.md"), out);
    EXPECT_EQ(out, Effects{Effect::conflict(Path("a.md"))});
    clock.advance(1s);
    EXPECT_FALSE(v.saves_waiting());
    EXPECT_TRUE(v.pending_saves().empty());
    // Its text is due only for its copy beside the file; the file keeps the other text.
    EXPECT_TRUE(v.copies_waiting());
    ASSERT_TRUE(v.save_due(clock.instant_time));
    v.flush_into(docs, out);
    EXPECT_EQ(out, Effects{Effect::conflict(Path("a.md"))});
    EXPECT_EQ(disk("a.md"), "a\n");
    EXPECT_EQ(disk(".a.md.saving/new"), "mine\n");
    EXPECT_FALSE(v.copies_waiting());
    EXPECT_FALSE(v.save_due(clock.instant_time));

    v.set_text(Path("b.md"), "b2\n");
    clock.advance(401ms);
    ASSERT_TRUE(v.save_due(clock.instant_time));
    out.clear();
    v.flush_into(docs, out);
    EXPECT_EQ(disk("a.md"), "a\n");
    EXPECT_EQ(disk("b.md"), "b2\n");
    EXPECT_TRUE(v.pending.contains(Path("a.md")));

    // Typed on while it waits: copied anew after the rest, still beside the file. Answered, the copy goes.
    v.set_text(Path("a.md"), "mine, more\n");
    EXPECT_FALSE(v.save_due(clock.instant_time));
    clock.advance(401ms);
    ASSERT_TRUE(v.save_due(clock.instant_time));
    out.clear();
    v.flush_into(docs, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(disk("a.md"), "a\n");
    EXPECT_EQ(v.held_copies.size(), 1u);
    EXPECT_EQ(disk(std::string(v.held_copies.begin()->second.stage.folder().file_name()) + "/new"),
              "mine, more\n");
    (void)v.answer_conflict(Path("a.md"), true, docs);
    EXPECT_TRUE(v.held_copies.empty());
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.md", "b.md"}));
}

// A held path's copy that cannot be made (a folder it may not write) is tried again after the rest from
// its failure or from the next edit, not at each tick; the user is told once, and the word goes once a
// copy is made.
TEST_F(PendingTest, AHeldCopyThatCannotBeMadeIsTriedAgainAfterTheRest) {
    open({{"a.md", "a\n"}});
    const Path a("a.md");
    v.set_text(a, "mine\n");
    Effects out;
    v.conflict(a, out);
    out.clear();
    static int tries;  // the hook is a plain function
    tries = 0;
    ostrel_core::fs::Calls calls = ostrel_core::fs::real_calls();
    calls.mkdir = [](const char*, mode_t) { return ++tries, errno = EACCES, -1; };
    // The core's tick, every 20 ms.
    const auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(20ms);
            if (v.save_due(clock.instant_time)) v.flush_into(docs, out);
        }
    };
    {
        ostrel_core::fs::CallsScope scope(calls);
        ticks(100);  // 2 s: tried at 420, 840, 1260 and 1680 ms
        EXPECT_EQ(tries, 4);
        ASSERT_EQ(out.size(), 1u);
        const auto* told = out[0].as<ostrel_core::effects::Failed>();
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->path, a);
        EXPECT_NE(told->text.find("could not be saved anywhere"), std::string::npos) << told->text;
        // An edit at 2010 ms starts the rest again: not tried at the failure's rest (2090 ms), but once
        // the edit rested (2430 ms).
        clock.advance(10ms);
        v.set_text(a, "mine, more\n");
        ticks(19);
        EXPECT_EQ(tries, 4);
        ticks(2);
        EXPECT_EQ(tries, 5);
        EXPECT_EQ(out.size(), 1u) << "said once";
    }
    // The folder writable again: the copy is made after the rest (2850 ms), and the word goes.
    ticks(20);
    EXPECT_EQ(disk(".a.md.saving/new"), std::nullopt);
    ticks(1);
    EXPECT_EQ(disk(".a.md.saving/new"), "mine, more\n");
    EXPECT_EQ(out.back(), Effect::succeeded(a));
    EXPECT_EQ(disk("a.md"), "a\n");
}

TEST_F(PendingTest, AFailedSaveKeepsTheTextAndIsDueAgainFiveSecondsLater) {
    open({{"a.md", "a\n"}});
    v.set_text(Path("a.md"), "mine\n");
    clock.advance(401ms);
    Effects out;
    {
        ostrel_core::fs::Calls calls = ostrel_core::fs::real_calls();
        calls.mkdir = [](const char*, mode_t) { return errno = EIO, -1; };
        ostrel_core::fs::CallsScope scope(calls);
        v.flush_into(docs, out);
    }
    EXPECT_EQ(out,
              (Effects{Effect::failed(Path("a.md"),
                                      "“a.md” could not be saved. The changes are kept here and saving is "
                                      "tried again. (Input/output error)")}));
    EXPECT_EQ(text_of("a.md"), "mine\n");
    EXPECT_EQ(disk("a.md"), "a\n");
    auto failed_at = clock.instant_time;
    EXPECT_FALSE(v.save_due(failed_at + 5s + 400ms));
    EXPECT_TRUE(v.save_due(failed_at + 5s + 400ms + 1ns));

    clock.advance(5s + 401ms);
    out.clear();
    v.flush_into(docs, out);
    EXPECT_EQ(out, (Effects{Effect::succeeded(Path("a.md")), Effect::saved(Path("a.md"))}));
    EXPECT_EQ(disk("a.md"), "mine\n");
}

TEST_F(PendingTest, AnUnreadableNoteTakesNoEdit) {
    open({{"a.md", "caf\xE9\n"}});
    ASSERT_EQ(v.unreadable, std::vector<Path>{Path("a.md")});
    v.set_text(Path("a.md"), "overwrite\n");
    EXPECT_TRUE(v.pending.empty());
    EXPECT_EQ(disk("a.md"), "caf\xE9\n");
}

TEST_F(PendingTest, DocumentsAreSavedInTheLineEndsOfTheirDiskText) {
    open({{"board.canvas", "{\r\n}\r\n"}});
    v.doc_texts[Path("board.canvas")] = "{\r\n}\r\n";
    docs.put_canvas(Path("board.canvas"), "{\n  \"nodes\": []\n}\n", true);
    Effects out;
    v.flush_into(docs, out);  // handed over and saved at once
    EXPECT_EQ(disk("board.canvas"), "{\r\n  \"nodes\": []\r\n}\r\n");
    EXPECT_EQ(out, Effects{Effect::succeeded(Path("board.canvas"))});
    EXPECT_EQ(v.doc_texts.at(Path("board.canvas")), "{\r\n  \"nodes\": []\r\n}\r\n");
}

TEST_F(PendingTest, APathWithNothingToSaveIsDropped) {
    open({{"a.md", "a\n"}});
    v.edit_doc(Path("gone.canvas"));
    std::vector<std::string> before = listing();
    Effects out;
    EXPECT_TRUE(v.save_into(Path("gone.canvas"), docs, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(v.pending.empty());
    EXPECT_EQ(listing(), before);
}

TEST_F(PendingTest, AScriptsEditOfAFileDeletedMeanwhileIsNotWrittenBack) {
    open({{"a.md", "disk\n"}});
    ostrel_test::FakeScriptHost script(v);
    script.write_note(Path("a.md"), "from the script\n");
    EXPECT_FALSE(v.script_writing);
    EXPECT_TRUE(v.script_edits.contains(Path("a.md")));
    std::filesystem::remove(at("a.md").bytes());

    Effects out;
    EXPECT_FALSE(v.save_into(Path("a.md"), docs, out));
    EXPECT_FALSE(ostrel_test::exists_entry(at("a.md")));
    EXPECT_EQ(text_of("a.md"), "disk\n");
    EXPECT_FALSE(v.pending.contains(Path("a.md")));
    EXPECT_FALSE(v.script_edits.contains(Path("a.md")));
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[out.size() - 2], Effect::reloaded(Path("a.md")));
    EXPECT_EQ(out.back(), Effect::rescan());
}

TEST_F(PendingTest, AUserEditAfterAScriptsEditIsSavedLikeAnyOther) {
    open({{"a.md", "disk\n"}});
    ostrel_test::FakeScriptHost script(v);
    script.write_note(Path("a.md"), "from the script\n");
    v.set_text(Path("a.md"), "mine\n");
    EXPECT_FALSE(v.script_edits.contains(Path("a.md")));
    std::filesystem::remove(at("a.md").bytes());

    Effects out;
    EXPECT_FALSE(v.save_into(Path("a.md"), docs, out));
    EXPECT_TRUE(v.save_into(Path("a.md"), docs, out));
    EXPECT_EQ(disk("a.md"), "mine\n");
}

// Another program moved away or deleted the file of a note with an edit pending: the save says so, naming
// the note, and writes nothing; tried again 5 s later it writes the text under its name. The message goes
// with that write.
TEST_F(PendingTest, AnEditOfAFileGoneIsToldThenWrittenAgainUnderItsName) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved away" : "deleted");
        open({{"a.md", "disk\n"}});
        v.set_text(Path("a.md"), "mine\n");
        if (moved) {
            std::filesystem::rename(at("a.md").bytes(), at("b.md").bytes());
        } else {
            std::filesystem::remove(at("a.md").bytes());
        }
        clock.advance(401ms);
        Effects out;
        v.flush_into(docs, out);
        const Path a("a.md");
        EXPECT_EQ(out, (Effects{Effect::failed(a,
                                               "“a.md” was moved away or deleted by another program, so "
                                               "it was not written")}));
        EXPECT_FALSE(ostrel_test::exists_entry(at("a.md")));
        EXPECT_EQ(text_of("a.md"), "mine\n");
        EXPECT_FALSE(v.lost(a));
        EXPECT_FALSE(v.save_due(clock.instant_time + 5s + 400ms));
        clock.advance(5s + 401ms);
        out.clear();
        v.flush_into(docs, out);
        EXPECT_EQ(out, (Effects{Effect::succeeded(a), Effect::saved(a)}));
        EXPECT_EQ(disk("a.md"), "mine\n");
        if (moved) {
            EXPECT_EQ(disk("b.md"), "disk\n");
        }
        EXPECT_TRUE(v.gone_told.empty());
    }
}

// The file that another program takes away (moves or deletes) as its save fails for another reason (the
// stage cannot be made): that failure said nothing of the file going, so the next try writes nothing under
// its name and says that it went; only the try after that writes the name again.
std::string taken_from;
std::string taken_to;

TEST_F(PendingTest, AFileGoneAsItsSaveFailedIsToldBeforeItsNameIsWrittenAgain) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved away" : "deleted");
        open({{"a.md", "disk\n"}});
        const Path a("a.md");
        v.set_text(a, "mine\n");
        clock.advance(401ms);
        taken_from = at("a.md").bytes();
        taken_to = moved ? at("b.md").bytes() : std::string();
        Effects out;
        {
            ostrel_core::fs::Calls calls = ostrel_core::fs::real_calls();
            calls.mkdir = [](const char*, mode_t) {
                if (!taken_from.empty()) {
                    (void)(taken_to.empty() ? ::unlink(taken_from.c_str())
                                            : ::rename(taken_from.c_str(), taken_to.c_str()));
                    taken_from.clear();
                }
                return errno = EIO, -1;
            };
            ostrel_core::fs::CallsScope scope(calls);
            v.flush_into(docs, out);
        }
        ASSERT_FALSE(ostrel_test::exists_entry(at("a.md")));
        ASSERT_FALSE(out.empty());
        EXPECT_NE(out.front().as<ostrel_core::effects::Failed>()->text.find("Input/output error"),
                  std::string::npos);
        EXPECT_FALSE(v.gone_told.contains(a));

        clock.advance(5s + 401ms);
        out.clear();
        v.flush_into(docs, out);
        EXPECT_FALSE(ostrel_test::exists_entry(at("a.md")));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(),
                  Effect::failed(a,
                                 "“a.md” was moved away or deleted by another program, so it was "
                                 "not written"));
        EXPECT_EQ(text_of("a.md"), "mine\n");

        clock.advance(5s + 401ms);
        out.clear();
        v.flush_into(docs, out);
        EXPECT_EQ(disk("a.md"), "mine\n");
        if (moved) {
            EXPECT_EQ(disk("b.md"), "disk\n");
        }
    }
}

// A host that shows one message at a time (`gone_shown_first`): two notes deleted at once are both told
// gone in one batch, and a frame shows only the last words. The name whose words no frame showed is not
// written when its save is tried again: the words are said again, and only the try after a frame showed
// them (and showed those words, not others of the path) writes it.
TEST_F(PendingTest, ANameToldGoneIsWrittenAgainOnlyOnceItsWordsWereShown) {
    open({{"a.md", "disk a\n"}, {"b.md", "disk b\n"}});
    v.gone_shown_first = true;
    const Path a("a.md");
    const Path b("b.md");
    const auto gone = [](const char* name) {
        return "“" + std::string(name) +
               "” was moved away or deleted by another program, so it was not written";
    };
    v.set_text(a, "mine a\n");
    v.set_text(b, "mine b\n");
    std::filesystem::remove(at("a.md").bytes());
    std::filesystem::remove(at("b.md").bytes());
    clock.advance(401ms);
    Effects out;
    v.flush_into(docs, out);
    EXPECT_EQ(out, (Effects{Effect::failed(a, gone("a.md")), Effect::failed(b, gone("b.md"))}));
    // A frame shows the last words; other words of a.md are not the ones that told it gone.
    v.gone_seen(b, gone("b.md"));
    v.gone_seen(a, "“a.md” could not be saved.");
    v.gone_seen(a, gone("b.md"));

    clock.advance(5s + 401ms);
    out.clear();
    v.flush_into(docs, out, true);
    EXPECT_EQ(out, (Effects{Effect::failed(a, gone("a.md")), Effect::succeeded(b), Effect::saved(b)}));
    EXPECT_FALSE(ostrel_test::exists_entry(at("a.md")));
    EXPECT_EQ(disk("b.md"), "mine b\n");
    EXPECT_EQ(text_of("a.md"), "mine a\n");

    v.gone_seen(a, gone("a.md"));
    clock.advance(5s + 401ms);
    out.clear();
    v.flush_into(docs, out, true);
    EXPECT_EQ(out, (Effects{Effect::succeeded(a), Effect::saved(a)}));
    EXPECT_EQ(disk("a.md"), "mine a\n");
    EXPECT_TRUE(v.gone_told.empty());
    EXPECT_TRUE(v.gone_unseen.empty());
}

// Told that another program deleted the file of a note, the user types on: the program's own saves (the
// timed one, the one before a scan) copy the text and leave the name empty until the save is tried again 5 s
// after it was told; a save the user asks for writes it at once.
TEST_F(PendingTest, AFileToldGoneIsNotWrittenAgainAtTheNextEdit) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "a save asked for" : "the program's own saves");
        open({{"a.md", "disk\n"}});
        const Path a("a.md");
        v.set_text(a, "mine\n");
        std::filesystem::remove(at("a.md").bytes());
        clock.advance(401ms);
        Effects out;
        v.flush_into(docs, out);
        ASSERT_TRUE(v.gone_told.contains(a));
        clock.advance(1s);
        v.set_text(a, "mine, typed on\n");
        EXPECT_TRUE(v.save_due(clock.instant_time));
        out.clear();
        v.flush_into(docs, out, !asked);
        EXPECT_EQ(ostrel_test::exists_entry(at("a.md")), asked);
        if (asked) {
            EXPECT_EQ(disk("a.md"), "mine, typed on\n");
            continue;
        }
        // Copied, and not due again before the retry.
        EXPECT_TRUE(
            std::any_of(v.spares.begin(), v.spares.end(), [&](const ostrel_core::vault::recover::Spare& s) {
                return s.path == a && s.text == "mine, typed on\n" && ostrel_test::exists_entry(s.copy);
            }));
        EXPECT_FALSE(v.save_due(clock.instant_time + 3s));
        clock.advance(4s + 1ms);
        ASSERT_TRUE(v.save_due(clock.instant_time + 401ms));
        clock.advance(401ms);
        out.clear();
        v.flush_into(docs, out, true);
        EXPECT_EQ(disk("a.md"), "mine, typed on\n");
        EXPECT_TRUE(v.gone_told.empty());
    }
}

// The note typed in stays a note when another program deletes its file, every edit of it saved: what is
// typed next is an edit like any other. Once the user left it, the next scan lets it go.
TEST_F(PendingTest, TheNoteTypedInOutlivesItsFileUntilLeft) {
    open({{"a.md", "disk\n"}, {"b.md", "b\n"}});
    const Path a("a.md");
    v.typing = a;
    std::filesystem::remove(at("a.md").bytes());
    (void)v.rescan();
    ASSERT_NE(v.note(a), nullptr);
    EXPECT_EQ(text_of("a.md"), "disk\n");
    EXPECT_FALSE(v.lost(a));
    EXPECT_TRUE(v.pending.empty());
    // A file of that name that comes back is read as it is.
    put("a.md", "back\n");
    (void)v.rescan();
    EXPECT_EQ(text_of("a.md"), "back\n");
    std::filesystem::remove(at("a.md").bytes());
    (void)v.rescan();
    v.set_text(a, "typed\n");
    EXPECT_TRUE(v.pending.contains(a));
    v.typing.reset();
    (void)v.rescan();
    EXPECT_EQ(text_of("a.md"), "typed\n");  // pending: kept as any unsaved edit is
    v.pending.clear();
    (void)v.rescan();
    EXPECT_EQ(v.note(a), nullptr);
    EXPECT_TRUE(v.lost(a));
}

}  // namespace pending_test
