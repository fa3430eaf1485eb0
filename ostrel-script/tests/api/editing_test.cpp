// The calls that make and change notes and files, and open and bookmark them, served on a real temporary
// vault: each call's checks in order, the text on disk afterwards, and no tab opened behind the user's back.
#include "ostrel_script/api/editing.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "api/vault_setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/export/pdf.hpp"
#include "ostrel_core/note/note.hpp"
#include "support/temp_folder.hpp"

namespace editing_test {

using nlohmann::json;
using ostrel_core::paths::Path;

// Each test builds one temporary vault, sends a table of script calls through it and compares each
// answer as a string: JSON for a returned value, or the error's kind and message. The cases of a
// table share the vault, so a later case sees what earlier ones changed and their order matters.
// Afterwards the tests look past the answers at the files on disk, the notes held in memory, the
// bookmarks and the file shown in the workspace.
struct Case {
    const char* name;
    json args;
    // An empty pair of braces in a table gives a JSON null here, not an empty object.
    json kwargs;
    std::string want;
};

struct Editing : ostrel_script::testing::VaultSetup {
    Editing()
        : VaultSetup({{"a.md", "abc"},
                      {"empty.md", ""},
                      {"p.md", "---\ntitle: One\ncount: 3\n---\nbody\n"},
                      {"dup.md", "---\nk: one\nk: two\n---\n"},
                      {"t.md", "# H\n- [ ] open\n- [x] done\n"},
                      {"Templates/tpl.md", "T"},
                      {"Sub/n.md", "n\n"},
                      {"img.png", "png"}}) {}
    // A failed case does not stop the loop, so one wrong change can make later cases fail as well;
    // look at the first failure.
    void run(std::span<const Case> cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + c.args.dump() + " " + c.kwargs.dump());
            EXPECT_EQ(call(c.name, c.args, c.kwargs), c.want);
        }
    }
};

TEST(ScriptEditing, CreateAndWrite) {
    Editing e;
    // Taken before the calls, so that the end of the test can show that creating and writing left
    // the open file alone.
    const auto shown = e.core.workspace.current_file();
    // A refused call must leave nothing behind: the write to w.md without text fails, and the next
    // case then makes that file. None as the text of create means an empty file, the same as
    // leaving it out.
    const Case cases[] = {
        {"create",
         {"table.xlsx"},
         {},
         "ValueError: 'table.xlsx' is no text file: read() gives it as Markdown, and it cannot be written"},
        {"create", {"a.md"}, {}, "FileExistsError: 'a.md' is there already"},
        {"create", {"new.md"}, {}, R"("new.md")"},
        {"create", {"none.md", nullptr}, {}, R"("none.md")"},
        {"create", {"x.md"}, {{"text", 3}}, "TypeError: create(): 'text' must be a str"},
        {"create", {"Deep/er/t.txt", "hi"}, {}, R"("Deep/er/t.txt")"},
        {"write", {"a.md", "replaced"}, {}, R"("a.md")"},
        {"write", {"w.md"}, {}, "TypeError: write() missing required argument 'text'"},
        {"write", {"w.md", "made"}, {}, R"("w.md")"},
    };
    e.run(cases);
    EXPECT_EQ(e.disk("new.md"), "");
    EXPECT_EQ(e.disk("none.md"), "");
    EXPECT_EQ(e.disk("x.md"), "<none>");
    // The folders Deep and Deep/er did not exist, so create makes the parents too.
    EXPECT_EQ(e.disk("Deep/er/t.txt"), "hi");
    EXPECT_EQ(e.disk("a.md"), "replaced");
    EXPECT_EQ(e.disk("w.md"), "made");
    EXPECT_EQ(e.core.workspace.current_file(), shown);
}

TEST(ScriptEditing, AppendAndInsert) {
    Editing e;
    // A line that is absent and a line that is None get different errors. 1.0 is refused although
    // it is a whole number, because JSON keeps it as a float.
    const Case cases[] = {
        {"append", {"a.md", "x"}, {}, "null"},
        {"append", {"a.md", "y\n"}, {}, "null"},
        {"append", {"empty.md", "only"}, {}, "null"},
        {"append", {"img.png", "x"}, {}, "ValueError: 'img.png' is no note"},
        {"append", {"gone.md", "x"}, {}, "FileNotFoundError: no such file in the vault: 'gone.md'"},
        {"append", {"a.md", 1}, {}, "TypeError: append(): 'text' must be a str"},
        {"insert", {"Sub/n.md", nullptr, "x"}, {}, "TypeError: insert(): 'line' must be an int, from 0"},
        {"insert", {"Sub/n.md"}, {{"text", "x"}}, "TypeError: insert() missing required argument 'line'"},
        {"insert", {"Sub/n.md", -1, "x"}, {}, "TypeError: insert(): 'line' must be an int, from 0"},
        {"insert", {"Sub/n.md", 1.0, "x"}, {}, "TypeError: insert(): 'line' must be an int, from 0"},
        {"insert", {"Sub/n.md", 0, "first"}, {}, "null"},
    };
    e.run(cases);
    // Traced: "abc" has no line end, so one is put before x, giving "abc\nx"; the next append
    // again starts a new line and brings its own end.
    EXPECT_EQ(e.disk("a.md"), "abc\nx\ny\n");
    // In an empty note there is no line to finish, so no line break is put in front, and none is
    // added behind.
    EXPECT_EQ(e.disk("empty.md"), "only");
    EXPECT_EQ(e.disk("Sub/n.md"), "first\nn\n");
    // The note held by the vault must match the disk, or later reads would work on old text.
    EXPECT_EQ(e.vault().note(Path("a.md"))->text(), "abc\nx\ny\n");
}

TEST(ScriptEditing, SetProperty) {
    Editing e;
    // The file is looked up before the value is checked: gone.md with a bad value reports the
    // missing file. Keys are trimmed, so " title " reaches title, and a key of blanks only is
    // refused. None removes a property and is no error when the key is absent; setting count to 42
    // a second time is accepted as well.
    const Case cases[] = {
        {"set_property",
         {"p.md", "k", json::object()},
         {},
         "ValueError: set_property(): a key, and a str, number, bool, list or None as its value"},
        {"set_property",
         {"p.md", "  ", "v"},
         {},
         "ValueError: set_property(): a key, and a str, number, bool, list or None as its value"},
        {"set_property", {"p.md", "k"}, {}, "TypeError: set_property() missing required argument 'value'"},
        {"set_property",
         {"gone.md", "k", json::object()},
         {},
         "FileNotFoundError: no such file in the vault: 'gone.md'"},
        {"set_property", {"p.md", " title ", nullptr}, {}, "null"},
        {"set_property", {"p.md", "list", {"a", 1, true}}, {}, "null"},
        {"set_property", {"p.md", "count", 42}, {}, "null"},
        {"set_property", {"p.md", "flag", false}, {}, "null"},
        {"set_property", {"p.md", "missing", nullptr}, {}, "null"},
        {"set_property", {"p.md", "count", 42}, {}, "null"},
        {"set_property",
         {"dup.md", "k", "v"},
         {},
         "ValueError: the properties of 'dup.md' are kept as they are: they cannot be changed here"},
    };
    e.run(cases);
    const std::string text = e.disk("p.md");
    EXPECT_EQ(text.find("title"), std::string::npos) << text;
    EXPECT_NE(text.find("count: 42\n"), std::string::npos) << text;
    EXPECT_NE(text.find("flag: false\n"), std::string::npos) << text;
    // Only the presence of the items is checked, so the layout the list gets in the front matter
    // stays open.
    for (const char* item : {"a", "1", "true"}) EXPECT_NE(text.find(item), std::string::npos) << item;
    EXPECT_TRUE(text.ends_with("---\nbody\n")) << text;
    // Front matter with a repeated key is refused whole, and the file must stay as it was.
    EXPECT_EQ(e.disk("dup.md"), "---\nk: one\nk: two\n---\n");
}

TEST(ScriptEditing, ToggleTaskAndTemplate) {
    Editing e;
    const Case cases[] = {
        {"toggle_task", {"t.md"}, {}, "TypeError: toggle_task() missing required argument 'line'"},
        {"toggle_task", {"t.md", 0}, {}, "ValueError: line 0 of 't.md' is no task"},
        {"toggle_task", {"t.md", 3}, {}, "ValueError: line 3 of 't.md' is no task"},
        {"toggle_task", {"t.md", 9}, {}, "ValueError: line 9 of 't.md' is no task"},
        {"toggle_task", {"t.md", 1}, {}, "true"},
        {"toggle_task", {"t.md", 2}, {}, "false"},
        {"insert_template",
         {"a.md", "Templates/nope.md"},
         {},
         "FileNotFoundError: no such file in the vault: 'Templates/nope.md'"},
        {"insert_template",
         {"gone.md", "Templates/nope.md"},
         {},
         "FileNotFoundError: no such file in the vault: 'gone.md'"},
        {"insert_template", {"a.md", "Templates/tpl.md"}, {}, "null"},
    };
    e.run(cases);
    EXPECT_EQ(e.disk("t.md"), "# H\n- [x] open\n- [ ] done\n");
    // a.md held only "abc" before, so a capital T can only have come from the template.
    EXPECT_NE(e.disk("a.md").find('T'), std::string::npos) << e.disk("a.md");
}

TEST(ScriptEditing, DailyAndUniqueNotesOpenNoTab) {
    Editing e;
    const auto shown = e.core.workspace.current_file();
    const std::string first = e.call("daily");
    // This must hold before going on, because the answer is parsed as a JSON string further down;
    // an error text would not parse.
    ASSERT_TRUE(first.ends_with(".md\"")) << first;
    // A second call gives the same path back, so the daily note is found again instead of being
    // made twice.
    EXPECT_EQ(e.call("daily"), first);
    EXPECT_EQ(e.call("daily", {1}), "TypeError: daily() takes 0 arguments but 1 were given");
    const std::string unique = e.call("unique_note");
    ASSERT_TRUE(unique.ends_with(".md\"")) << unique;
    for (const std::string& made : {first, unique}) {
        EXPECT_NE(e.vault().note(Path(json::parse(made).get<std::string>())), nullptr) << made;
    }
    EXPECT_EQ(e.core.workspace.current_file(), shown);
}

TEST(ScriptEditing, OpenAndBookmark) {
    Editing e;
    // Unlike the calls that make notes, open is meant to change the shown file. It takes files
    // that are no notes, such as img.png, but no folders.
    const Case opening[] = {
        {"open", {"Sub"}, {}, "FileNotFoundError: no such file in the vault: 'Sub'"},
        {"open", {"gone.md"}, {}, "FileNotFoundError: no such file in the vault: 'gone.md'"},
        {"open", {"a.md", -1}, {}, "TypeError: open(): 'line' must be an int, from 0"},
        {"open", {"img.png"}, {}, "null"},
    };
    e.run(opening);
    EXPECT_EQ(e.core.workspace.current_file(), Path("img.png"));
    EXPECT_EQ(e.call("open", {"t.md", 2}), "null");
    EXPECT_EQ(e.core.workspace.current_file(), Path("t.md"));

    // a.md is bookmarked twice, once by default and once with None. It must still be marked
    // afterwards, so the call sets a state and does not toggle. 1 is not taken for True, and a
    // folder can be bookmarked like a file.
    const Case marking[] = {
        {"bookmark", {"a.md"}, {{"on", 1}}, "TypeError: bookmark(): 'on' must be True or False"},
        {"bookmark", {"gone.md"}, {}, "FileNotFoundError: no such file in the vault: 'gone.md'"},
        {"bookmark", {"a.md"}, {}, "null"},
        {"bookmark", {"a.md", nullptr}, {}, "null"},
        {"bookmark", {"Sub"}, {{"on", true}}, "null"},
    };
    e.run(marking);
    EXPECT_TRUE(e.core.bookmarked(Path("a.md")));
    EXPECT_TRUE(e.core.bookmarked(Path("Sub")));
    EXPECT_EQ(e.call("bookmark", {"a.md", false}), "null");
    EXPECT_FALSE(e.core.bookmarked(Path("a.md")));
    EXPECT_EQ(e.call("bookmarks"), R"(["Sub"])");
}

// The names in a folder, sorted.
std::vector<std::string> listing(const std::filesystem::path& folder) {
    // Paths are taken relative to the folder at every depth, and the sort is needed because
    // directory iteration has no fixed order; two listings could otherwise differ with the same
    // content.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ScriptEditing, CreateFolderAndExportPdfStayInsideTheVault) {
    // Declared before the vault, so it is destroyed after it and the link into it keeps its target
    // as long as the vault lives.
    ostrel_test::TempFolder outside;
    std::filesystem::create_directory(outside.root() / "kept");
    Editing e;
    // A link inside the vault that leads out of it: the path out/x looks harmless as text, and
    // only following the link shows where it ends.
    std::filesystem::create_directory_symlink(outside.root(), e.dir.bytes() + "/out");
    // A link to nowhere. A plain existence check follows links and would call the name free, yet
    // the export must treat it as taken.
    std::filesystem::create_symlink("/nowhere/at/all", e.dir.bytes() + "/broken.pdf");
    const auto before = listing(outside.root());
    // create_folder on a folder that exists just returns it, even for the link out itself, but
    // nothing may be made below that link, whether or not the parent exists. export_pdf takes one
    // path or a list, accepts .PDF in capitals, makes the missing folder Docs and never replaces a
    // file: the second export to two.pdf is refused.
    const Case cases[] = {
        {"create_folder", {"Sub"}, {}, R"("Sub")"},
        {"create_folder", {"out"}, {}, R"("out")"},
        {"create_folder", {"a.md"}, {}, "FileExistsError: 'a.md' is there already, and is no folder"},
        {"create_folder", {"New/Deeper"}, {}, R"("New/Deeper")"},
        {"create_folder", {"out/x"}, {}, "OSError: 'out/x' lies outside the vault"},
        {"create_folder", {"out/kept/y"}, {}, "OSError: 'out/kept/y' lies outside the vault"},
        {"export_pdf",
         {json::array(), "o.pdf"},
         {},
         "ValueError: export_pdf(): at least one note, and a file name that ends in .pdf"},
        {"export_pdf",
         {{"a.md", 3}, "o.pdf"},
         {},
         "TypeError: export_pdf(): 'paths' must be a path or a list of paths"},
        {"export_pdf",
         {3, "o.pdf"},
         {},
         "TypeError: export_pdf(): 'paths' must be a path or a list of paths"},
        {"export_pdf",
         {"a.md", "o.txt"},
         {},
         "ValueError: export_pdf(): at least one note, and a file name that ends in .pdf"},
        {"export_pdf", {"img.png", "o.pdf"}, {}, "ValueError: 'img.png' is no note"},
        {"export_pdf", {"a.md", "broken.pdf"}, {}, "FileExistsError: 'broken.pdf' is there already"},
        {"export_pdf", {"a.md", "out/o.pdf"}, {}, "OSError: 'out/o.pdf' lies outside the vault"},
        {"export_pdf", {"a.md", "Docs/one.PDF"}, {}, R"("Docs/one.PDF")"},
        {"export_pdf", {{"a.md", "t.md"}, "two.pdf"}, {}, R"("two.pdf")"},
        {"export_pdf", {"a.md", "two.pdf"}, {}, "FileExistsError: 'two.pdf' is there already"},
    };
    e.run(cases);
    EXPECT_EQ(listing(outside.root()), before);
    EXPECT_TRUE(std::filesystem::is_directory(e.dir.bytes() + "/New/Deeper"));
    // Each pair is the note's name without extension and its text. The expected bytes come from
    // running pdf_of again, so the comparison relies on equal input giving equal output.
    const std::vector<std::pair<std::string, std::string>> one = {{"a", "abc"}};
    const std::vector<std::pair<std::string, std::string>> two = {{"a", "abc"},
                                                                  {"t", "# H\n- [ ] open\n- [x] done\n"}};
    EXPECT_EQ(e.disk("Docs/one.PDF"), ostrel_core::export_::pdf_of(one));
    EXPECT_EQ(e.disk("two.pdf"), ostrel_core::export_::pdf_of(two));
    // The new folder must also appear in the vault's own list, not just on disk.
    EXPECT_EQ(e.call("folders").find("New/Deeper") != std::string::npos, true);
}

}  // namespace editing_test
