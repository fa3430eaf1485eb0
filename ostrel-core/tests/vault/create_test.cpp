/*
 * Tests how a vault makes notes, canvases, bases, scripts and folders, opens daily and random
 * notes, and inserts templates. The fixture works on real files in a temp folder with a clock that
 * the tests set, so names made from the date are exact. A test writes its files first and then
 * calls open(); files written later are unknown to the vault until rescan(). Results are checked
 * through the returned effects, the bytes on disk and, in places, the vault's notes in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/vault/internal/new_files.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/failures.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_core::vault {
namespace {

using ostrel_core::effects::Effect;
namespace fsys = std::filesystem;

// A clock standing at a moment the test chooses, in UTC.
class FixedSource final : public clock::Source {
  public:
    clock::SysTime wall_time;
    clock::SysTime wall() const override { return wall_time; }
    // Stands still even when a test moves wall_time.
    clock::Instant instant() const override { return clock::Instant{}; }
    const date::time_zone* zone() const override { return nullptr; }
};

// Adds the time of day to midnight of the date: utc_at(2024, 5, 1, 9, 7, 30) is 1 May 2024 plus 9
// h, 7 min and 30 s.
clock::SysTime utc_at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    return std::chrono::sys_days{std::chrono::year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

class CreateTest : public ::testing::Test {
  protected:
    ostrel_test::TempFolder tmp;  // the vault is its folder "vault"; files outside it land in the temp root
    Vault v;
    ostrel_test::FakeDocs docs;
    FixedSource fixed;
    // Declared after fixed, so it is built after the source it refers to and destroyed before it.
    // Later changes to fixed.wall_time reach the vault through it.
    clock::Override guard{fixed};

    // The starting moment gives the daily name 2024-05-01 and the unique name 202405010907.
    CreateTest() { fixed.wall_time = utc_at(2024, 5, 1, 9, 7, 30); }

    std::string dir() const { return tmp.root().string() + "/vault"; }
    // Changes the disk only and makes missing parent folders; an open vault is not told.
    void write(std::string_view rel, std::string_view bytes) const {
        fsys::create_directories(fsys::path(dir() + "/" + std::string(rel)).parent_path());
        ostrel_test::put_file(Path(dir() + "/" + std::string(rel)), bytes);
    }
    std::optional<std::string> read(std::string_view rel) const {
        return ostrel_test::file_bytes(Path(dir() + "/" + std::string(rel)));
    }
    bool exists(std::string_view rel) const {
        return ostrel_test::exists_entry(Path(dir() + "/" + std::string(rel)));
    }
    // Files that belong to the first scan must be written before this call.
    void open() {
        fsys::create_directories(dir());
        if (fsys::is_empty(dir())) write(".keep", "");  // no welcome note
        Path real = note::canonical_or_self(Path(dir()));
        ASSERT_TRUE(v.open_in(Path(dir()), real, Wake{}, docs).value);
    }
    // The effects of this refresh are dropped, so a test compares only those of the operation it
    // calls next.
    void rescan() {
        Effects scratch;
        v.refresh_into(docs, scratch);
    }
    // The effects after the refresh's: what the operation itself reports.
    static std::vector<Effect> own(const Effects& effects) {
        std::vector<Effect> out;
        for (const Effect& e : effects) {
            // OpenFile is kept too, so a creation that also opened a file would show up as a
            // second entry.
            if (e.kind() == Effect::Failed || e.kind() == Effect::Created || e.kind() == Effect::OpenFile)
                out.push_back(e);
        }
        return out;
    }
    bool has_rescanned(const Effects& effects) const {
        for (const Effect& e : effects) {
            if (e.kind() == Effect::Rescanned) return true;
        }
        return false;
    }
};

TEST_F(CreateTest, NewFilesTakeFreeNamesAndExactTexts) {
    write("Untitled.md", "keep");
    write("Untitled 1.md", "");
    write("sub/x.md", "");
    open();
    // "Untitled.md" and "Untitled 1.md" are taken, so the first free number is 2.
    Effects made = v.new_note(Path(""), docs);
    EXPECT_EQ(own(made), std::vector<Effect>{Effect::created(Path("Untitled 2.md"))});
    ASSERT_FALSE(made.empty());
    // Created comes last, after the rescan, so whoever handles it finds the note already in the
    // model.
    EXPECT_EQ(made.back(), Effect::created(Path("Untitled 2.md")));
    EXPECT_TRUE(has_rescanned(made));
    EXPECT_EQ(read("Untitled 2.md"), "");
    EXPECT_NE(v.note(Path("Untitled 2.md")), nullptr);
    EXPECT_EQ(read("Untitled.md"), "keep");

    // A dangling link holds its name.
    ASSERT_EQ(::symlink("gone", (dir() + "/Untitled 3.md").c_str()), 0);
    EXPECT_EQ(own(v.new_note(Path(""), docs)), std::vector<Effect>{Effect::created(Path("Untitled 4.md"))});

    // Names are free per extension: the Untitled notes do not push the canvas to a number.
    EXPECT_EQ(own(v.new_canvas(docs)), std::vector<Effect>{Effect::created(Path("Untitled.canvas"))});
    EXPECT_EQ(read("Untitled.canvas"), "{\"nodes\":[],\"edges\":[]}");
    EXPECT_EQ(own(v.new_base(Path("sub"), docs)),
              std::vector<Effect>{Effect::created(Path("sub/Untitled.base"))});
    EXPECT_EQ(read("sub/Untitled.base"), std::string(files::base_text));
    EXPECT_EQ(own(v.new_script(Path("sub"), docs)),
              std::vector<Effect>{Effect::created(Path("sub/Untitled.py"))});
    EXPECT_EQ(read("sub/Untitled.py"), std::string(files::script_text));
    // Neither a nor a/b exists yet; both are made along with the note.
    EXPECT_EQ(own(v.new_note(Path("a/b"), docs)),
              std::vector<Effect>{Effect::created(Path("a/b/Untitled.md"))});
    EXPECT_TRUE(exists("a/b/Untitled.md"));
}

TEST_F(CreateTest, CreateRefusesPathsThatLeaveTheVault) {
    open();
    // A step up, an absolute path, a leading dot, a climb through a folder (a/../../out.md ends
    // beside the vault) and the empty path. "./out.md" is refused although it would end up inside
    // the vault.
    const char* refused[] = {"../out.md", "/tmp/out.md", "./out.md", "a/../../out.md", ""};
    for (const char* p : refused) {
        SCOPED_TRACE(p);
        Effects got = v.create(Path(p), "x", docs);
        // Compares the whole list rather than own(), so a refusal must also come without a rescan.
        EXPECT_EQ(got, (Effects{Effect::failed(std::nullopt,
                                               "“" + paths::rel_str(Path(p)) +
                                                   "” could not be created. (the path leaves the vault)")}));
    }
    EXPECT_FALSE(ostrel_test::exists_entry(Path(tmp.root().string() + "/out.md")));
    // Hidden names are plain names.
    EXPECT_EQ(own(v.create(Path(".notes/a.md"), "x", docs)),
              std::vector<Effect>{Effect::created(Path(".notes/a.md"))});
}

TEST_F(CreateTest, CreateNeverReplacesAFile) {
    write("a.md", "mine");
    open();
    // create takes the name as given, unlike new_note, which looks for a free one; a taken name is
    // therefore a failure.
    Effects got = v.create(Path("a.md"), "theirs", docs);
    EXPECT_EQ(got, (Effects{Effect::failed(std::nullopt, "“a.md” could not be created. (" +
                                                             fs::Error::os(EEXIST).text() + ")")}));
    EXPECT_EQ(read("a.md"), "mine");
}

TEST_F(CreateTest, NothingWithoutAVault) {
    // open() is not called here: without a folder the operations return no effects, not even a
    // failure.
    EXPECT_TRUE(v.create(Path("a.md"), "", docs).empty());
    EXPECT_TRUE(v.new_note(Path(""), docs).empty());
    EXPECT_TRUE(v.new_canvas(docs).empty());
    EXPECT_TRUE(v.daily_note(docs).empty());
    EXPECT_TRUE(v.unique_note(docs).empty());
    EXPECT_TRUE(v.random_note(std::nullopt).empty());
    auto [made, effects] = v.new_folder(Path(""), docs);
    EXPECT_FALSE(made.has_value());
    EXPECT_TRUE(effects.empty());
}

TEST_F(CreateTest, NewFolders) {
    open();
    auto [first, e1] = v.new_folder(Path(""), docs);
    EXPECT_EQ(first, Path("Untitled folder"));
    EXPECT_TRUE(has_rescanned(e1));
    auto [second, e2] = v.new_folder(Path("deep/er"), docs);
    EXPECT_EQ(second, Path("deep/er/Untitled folder"));
    // Numbers count per folder: the root already holds "Untitled folder" and gets a 1, while
    // deep/er above started without one.
    auto [third, e3] = v.new_folder(Path(""), docs);
    EXPECT_EQ(third, Path("Untitled folder 1"));
    EXPECT_TRUE(fsys::is_directory(dir() + "/deep/er/Untitled folder"));

    // A folder that leaves the vault is refused, and nothing is made there.
    auto [outside, e4] = v.new_folder(Path(".."), docs);
    EXPECT_FALSE(outside.has_value());
    EXPECT_EQ(e4,
              (Effects{Effect::failed(
                  std::nullopt, "“../Untitled folder” could not be created. (the path leaves the vault)")}));
    EXPECT_FALSE(fsys::exists(tmp.root() / "Untitled folder"));
}

TEST_F(CreateTest, DailyNoteOpensWhatTheDateResolvesTo) {
    write("journal/2024-05-01.md", "");
    open();
    // The date is looked up as a note name, so a note in another folder is opened instead of a
    // second one being made in the root.
    EXPECT_EQ(v.daily_note(docs), (Effects{Effect::open_file(1, Path("journal/2024-05-01.md"))}));
    EXPECT_FALSE(exists("2024-05-01.md"));

    // On the next day no file bears the date; it is found as an alias of x.md, which the rescan
    // has to read first.
    fixed.wall_time = utc_at(2024, 5, 2, 23, 0, 0);
    write("x.md", "---\naliases: [2024-05-02]\n---\n");
    rescan();
    EXPECT_EQ(v.daily_note(docs), (Effects{Effect::open_file(1, Path("x.md"))}));

    fixed.wall_time = utc_at(2024, 5, 3, 0, 0, 0);
    EXPECT_EQ(own(v.daily_note(docs)), std::vector<Effect>{Effect::created(Path("2024-05-03.md"))});
    EXPECT_EQ(read("2024-05-03.md"), "");

    // On disk but not yet scanned: the write refuses, nothing is replaced.
    fixed.wall_time = utc_at(2024, 5, 4, 0, 0, 0);
    // With no rescan after this write, the date resolves to nothing and the vault goes on to
    // create the file.
    write("2024-05-04.md", "written elsewhere");
    EXPECT_EQ(v.daily_note(docs),
              (Effects{Effect::failed(std::nullopt, "“2024-05-04.md” could not be created. (" +
                                                        fs::Error::os(EEXIST).text() + ")")}));
    EXPECT_EQ(read("2024-05-04.md"), "written elsewhere");
}

TEST_F(CreateTest, UniqueNotesByTheMinute) {
    open();
    EXPECT_EQ(own(v.unique_note(docs)), std::vector<Effect>{Effect::created(Path("202405010907.md"))});
    // 09:07:30 becomes 09:07:50, still the same minute, so the name is taken and gets a number.
    fixed.wall_time += std::chrono::seconds(20);
    EXPECT_EQ(own(v.unique_note(docs)), std::vector<Effect>{Effect::created(Path("202405010907 1.md"))});
    v.config.unique_folder = "Inbox/new";
    // Still the same minute, but the name is free in the new folder, so no number is added.
    EXPECT_EQ(own(v.unique_note(docs)),
              std::vector<Effect>{Effect::created(Path("Inbox/new/202405010907.md"))});

    // The folder comes from settings other programs write too: one that leaves the vault is refused.
    for (const char* folder : {"../out", "/tmp", "a/../.."}) {
        SCOPED_TRACE(folder);
        v.config.unique_folder = folder;
        Effects got = v.unique_note(docs);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].kind(), Effect::Failed);
        EXPECT_NE(ostrel_test::text_of(got[0]).find("(the path leaves the vault)"), std::string::npos)
            << ostrel_test::text_of(got[0]);
    }
    // "../out" would have been made here, next to the vault.
    EXPECT_FALSE(fsys::exists(tmp.root() / "out"));
}

TEST_F(CreateTest, RandomNoteNeverTheCurrentOne) {
    write("only.md", "");
    open();
    // The current note is the sole candidate, so there is nothing to open.
    EXPECT_TRUE(v.random_note(Path("only.md")).empty());
    EXPECT_EQ(v.random_note(std::nullopt), (Effects{Effect::open_file(0, Path("only.md"))}));

    write("other.md", "");
    rescan();
    for (int i = 0; i < 20; ++i) {
        // The clock moves by a different step each round (1, 7920, 15839 ns and so on), so a pick
        // drawn from the time would vary; with one of two notes excluded the answer must stay the
        // same.
        fixed.wall_time += std::chrono::nanoseconds(7919 * i + 1);
        EXPECT_EQ(v.random_note(Path("only.md")), (Effects{Effect::open_file(0, Path("other.md"))}));
    }
}

TEST_F(CreateTest, TemplatesLieInTheTemplateFolder) {
    write("templates/a.md", "");
    write("Templates/sub/b.md", "");
    write("TemplatesX/c.md", "");
    write("d.md", "");
    open();
    auto names = [&] {
        std::vector<std::string> out;
        for (const note::Note* n : v.templates()) out.push_back(n->path.bytes());
        return out;
    };
    // Slashes around the setting and letter case do not matter, and subfolders count. TemplatesX
    // must not match, so comparing the leading characters alone would not do.
    v.config.template_folder = "/Templates/";
    EXPECT_EQ(names(), (std::vector<std::string>{"templates/a.md", "Templates/sub/b.md"}));
    v.config.template_folder = "";
    // An empty setting means no templates, not the whole vault.
    EXPECT_TRUE(names().empty());
}

TEST_F(CreateTest, InsertTemplateMergesFillsAndSaves) {
    write("Meeting notes.md", "---\ntags: [b, c]\nstatus:\n---\nbody\n");
    write("Templates/meeting.md",
          "---\ntags: [a, b]\nstatus: open\ncreated: \"{{date}}\"\n---\n# {{title}} at {{time}}\n{{Title}}");
    open();
    Effects got =
        v.insert_template(Path("Meeting notes.md"), Path("Templates/meeting.md"), std::nullopt, docs);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), Effect::edited());
    EXPECT_NE(std::find(got.begin(), got.end(), Effect::saved(Path("Meeting notes.md"))), got.end());
    // The note's own tags come first and the template adds only what is missing: [b, c] with [a,
    // b] gives b, c, a. The empty status takes the template's value, created is added with its
    // date filled in, and the body follows after a blank line. {{Title}} stays because
    // placeholders are matched by case.
    const std::string merged =
        "---\ntags:\n  - b\n  - c\n  - a\nstatus: open\ncreated: \"2024-05-01\"\n---\nbody\n\n"
        "# Meeting notes at 09:07\n{{Title}}";
    EXPECT_EQ(read("Meeting notes.md"), merged);
    EXPECT_EQ(v.note(Path("Meeting notes.md"))->text(), merged);
    // The insertion has already been saved, so no write is left waiting.
    EXPECT_TRUE(v.pending.empty());

    // At a line inside the front matter: right after it.
    write("b.md", "---\nk: v\n---\nx\n");
    rescan();
    // b.md has no tags, so the template's list is taken whole. The template ends without a line
    // break, and one is added to keep "x" on its own line.
    v.insert_template(Path("b.md"), Path("Templates/meeting.md"), 1, docs);
    EXPECT_EQ(read("b.md"),
              "---\nk: v\ntags:\n  - a\n  - b\nstatus: open\ncreated: \"2024-05-01\"\n---\n# b at 09:07\n"
              "{{Title}}\nx\n");

    // A missing note or template does nothing.
    EXPECT_TRUE(v.insert_template(Path("none.md"), Path("Templates/meeting.md"), std::nullopt, docs).empty());
    EXPECT_TRUE(v.insert_template(Path("b.md"), Path("Templates/none.md"), std::nullopt, docs).empty());
}

}  // namespace
}  // namespace ostrel_core::vault
