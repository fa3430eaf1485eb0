// Serving calls on a real temporary vault: the dispatch by name, every reading call's results and edge
// cases, and the answer written back to the runner.
#include "ostrel_script/api/serve.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "api/vault_setup.hpp"
#include "ostrel_core/app/core.hpp"

namespace serve_test {

namespace api = ostrel_script::api;
namespace run = ostrel_script::run;
using nlohmann::json;
using ostrel_core::paths::Path;

constexpr std::string_view kNoteA =
    "---\ntags: [x, y]\ntitle: One\nnested:\n  k: v\n  k2: w\n---\n# Head\n"
    "Link to [[b]] and [[missing]], a WORD.\n## Sub\n   word here, indented   \n";

// Six of the eight files are notes, among them e.MD with its extension in capitals. dup.md has
// front matter that cannot be read, and the two other files test what happens with things that are
// no notes.
struct Serving : ostrel_script::testing::VaultSetup {
    Serving()
        : VaultSetup({{"a.md", kNoteA},
                      {"b.md", "B line\nword again\n#tag\n"},
                      {"Sub/d.md", "d"},
                      {"Templates/t.md", "t"},
                      {"img.png", "png"},
                      {"data.csv", "1,2\n"},
                      {"Sub/Deep/e.MD", "![[img.png]]"},
                      {"dup.md", "---\nk: one\nk: two\n---\n"}}) {}
};

TEST(ServeCalls, ReadingCalls) {
    Serving s;
    struct Case {
        const char* name;
        json args;
        json kwargs;
        std::string want;
    };
    // Function names are matched exactly, and ask is not a function of this module. In glob, **
    // also matches no folder at all, while * stays at the top. Search ignores case, trims the
    // found line and orders by note, then line. Resolve strips brackets, a heading and a shown
    // text before looking. Link gives the short form for d.md, and the exact path for a file that
    // does not exist.
    const Case cases[] = {
        {"Read", {"a.md"}, {}, "AttributeError: module 'vault' has no attribute 'Read'"},
        {"ask", {"q"}, {}, "AttributeError: module 'vault' has no attribute 'ask'"},
        {"notes", {1}, {}, "TypeError: notes() takes 0 arguments but 1 were given"},
        {"glob", {"**/*.md"}, {}, R"(["Sub/Deep/e.MD","Sub/d.md","Templates/t.md","a.md","b.md","dup.md"])"},
        {"glob", {"*"}, {}, R"(["a.md","b.md","data.csv","dup.md","img.png"])"},
        {"glob", {"sub"}, {}, "[]"},
        {"glob", {}, {}, "TypeError: glob() missing required argument 'pattern'"},
        {"read", {"/vault/b.md"}, {}, R"("B line\nword again\n#tag\n")"},
        {"read", {"data.csv"}, {}, R"("1,2\n")"},
        {"read", {"Sub"}, {}, "FileNotFoundError: no such file in the vault: 'Sub'"},
        {"read", {"../a.md"}, {}, "ValueError: '../a.md' is no path in the vault"},
        {"search",
         {"WORD"},
         {},
         R"([{"line":8,"path":"a.md","text":"Link to [[b]] and [[missing]], a WORD."},)"
         R"({"line":10,"path":"a.md","text":"word here, indented"},)"
         R"({"line":1,"path":"b.md","text":"word again"}])"},
        {"resolve", {"  [[b#Goals|the goals]] "}, {}, R"("b.md")"},
        {"resolve", {"[[[[d]]]]"}, {}, R"("Sub/d.md")"},
        {"resolve", {"[[]]"}, {}, "null"},
        {"resolve", {"nowhere"}, {}, "null"},
        {"link", {"Sub/d.md"}, {}, R"("[[d]]")"},
        {"link", {"Notes/missing.png"}, {}, R"("[[/Notes/missing.png]]")"},
        {"backlinks", {"b.md"}, {}, R"(["a.md"])"},
        {"backlinks", {"img.png"}, {}, R"(["Sub/Deep/e.MD"])"},
        {"links", {"a.md"}, {}, R"([{"path":"b.md","target":"b"},{"path":null,"target":"missing"}])"},
        {"links", {"data.csv"}, {}, "ValueError: 'data.csv' is no note"},
        {"properties",
         {"a.md"},
         {},
         R"({"nested":"nested:\n  k: v\n  k2: w","tags":["x","y"],"title":"One"})"},
        {"properties", {"b.md"}, {}, "{}"},
        // Front matter with a key twice does not parse.
        {"properties", {"dup.md"}, {}, "{}"},
        {"properties", {"img.png"}, {}, "ValueError: 'img.png' is no note"},
        {"exists", {"Sub"}, {}, "true"},
        {"exists", {"nope.md"}, {}, "false"},
        {"exists", {"a//b"}, {}, "ValueError: 'a//b' is no path in the vault"},
        {"info", {"Sub"}, {}, "ValueError: 'Sub' is a folder"},
        {"info", {"nope.md"}, {}, "FileNotFoundError: no such file in the vault: 'nope.md'"},
        {"headings",
         {"a.md"},
         {},
         R"([{"level":1,"line":7,"text":"Head"},{"level":2,"line":9,"text":"Sub"}])"},
        {"headings", {"Sub"}, {}, "FileNotFoundError: no such file in the vault: 'Sub'"},
        {"templates", {}, {}, R"(["Templates/t.md"])"},
        {"bookmarks", {}, {}, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.args.dump());
        EXPECT_EQ(s.call(c.name, c.args, c.kwargs), c.want);
    }
    EXPECT_TRUE(s.effects.empty());  // reading changes nothing
}

TEST(ServeCalls, ListsSearchOfEverythingAndInfo) {
    Serving s;
    EXPECT_EQ(s.call("folders"), R"(["Sub","Sub/Deep","Templates"])");
    EXPECT_EQ(s.call("files"), R"(["data.csv","img.png"])");
    // Counts e.MD as a note, so the extension is compared without regard to case.
    const json notes = json::parse(s.call("notes"));
    EXPECT_EQ(notes.size(), 6u);
    // An empty query finds every line of every note (the empty one after a last line end too), more than
    // the vault keeps per note for its own list.
    const json all = json::parse(s.call("search", {""}));
    // The terms are lines per note: 12 in a.md, 4 in b.md, one in each of the three single-line
    // notes, and 5 in dup.md, which is searched as plain text even though its front matter does
    // not parse.
    EXPECT_EQ(all.size(), 12u + 4u + 1u + 1u + 1u + 5u);
    // Index 11 is the last of a.md's twelve lines, so that note comes first and its lines stay in
    // order.
    EXPECT_EQ(all[11], json({{"line", 11}, {"path", "a.md"}, {"text", ""}}));
    // Tags from the front matter get the same leading # as tags in the text, so both kinds share
    // one count.
    EXPECT_EQ(s.call("tags"), R"({"#tag":1,"#x":1,"#y":1})");

    // For a file that is no note, the lists are present but empty, so a script can loop over them
    // without a check. A file at the top has "" as its folder, and the size counts bytes: "png" is
    // 3.
    const json png = json::parse(s.call("info", {"img.png"}));
    EXPECT_EQ(png["name"], "img");
    EXPECT_EQ(png["ext"], "png");
    EXPECT_EQ(png["folder"], "");
    EXPECT_EQ(png["size"], 3u);
    EXPECT_EQ(png["tags"], json::array());
    EXPECT_EQ(png["links"], json::array());
    EXPECT_EQ(png["embeds"], json::array());
    EXPECT_TRUE(png["modified"].is_string());
    EXPECT_EQ(png["modified"].get<std::string>().size(), 19u);  // %Y-%m-%dT%H:%M:%S
    const json e = json::parse(s.call("info", {"Sub/Deep/e.MD"}));
    EXPECT_EQ(e["folder"], "Sub/Deep");
    EXPECT_EQ(e["embeds"], json::array({"img.png"}));
}

TEST(ServeCalls, AnswerWritesToTheRunner) {
    Serving s;
    int pipe_fds[2];
    // O_CLOEXEC keeps both ends from being inherited by any program the process starts.
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    run::Run r(Path("s.py"));
    // The run gets an empty child and the writing end of the pipe, so answers can be read here
    // without starting a script.
    r.spawned(run::Child(), run::Fd(pipe_fds[1]));
    const run::Fd from(pipe_fds[0]);
    auto answered = [&](run::Call call) {
        api::Lent lent{s.core, s.docs, s.effects};
        api::answer(lent, r, std::move(call));
        std::string line(4096, '\0');
        // One read is enough, as the answer is written before it and is far shorter than 4096
        // bytes. If nothing had been written, the read would block, because the run still holds
        // the writing end open.
        const ssize_t n = ::read(from.get(), line.data(), line.size());
        // A failed read gives -1, which is turned into an empty string instead of a huge size.
        line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return line;
    };
    EXPECT_EQ(answered({"active", {}, {}}), "{\"return\":null}\n");
    // active is answered from the run itself: no file is opened in the workspace here, and setting
    // the field alone changes the answer from null.
    r.set_active(Path("Sub/d.md"));
    EXPECT_EQ(answered({"active", {}, {}}), "{\"return\":\"Sub/d.md\"}\n");
    // A refusal travels on the same pipe as a result, under "raise" instead of "return", with kind
    // and message apart.
    EXPECT_EQ(
        answered({"active", {1}, {}}),
        "{\"raise\":{\"kind\":\"TypeError\",\"msg\":\"active() takes 0 arguments but 1 were given\"}}\n");
    EXPECT_EQ(answered({"exists", {"a.md"}, {}}), "{\"return\":true}\n");
    EXPECT_FALSE(s.core.vault.script_writing);  // on only while the call is served
}

}  // namespace serve_test
