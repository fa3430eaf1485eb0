// Scripts, the user's and the agent's alike, read and change only what really lies in the vault: no call
// goes through a note that is a link out of it, a folder link that leads out, or a link to a file under
// one of its dot folders. For root and for nobody; the outside files are the test user's own, so that only
// the check keeps a call from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/hosted.hpp"
#include "ostrel_core/note/note.hpp"
#include "support/as_user.hpp"

namespace outside_test {

using ostrel_core::paths::Path;
using ostrel_script::run::Ask;
using ostrel_script::testing::Hosted;

using ostrel_test::as_user;
using ostrel_test::User;

constexpr std::string_view kFrontMatter =
    "---\nstatus: open\napi_token: FMCANARY-token-123\ntags: [fmcanary]\n---\n# FMCANARY heading\n"
    "- [ ] a task\n[[a]]\n";

// A vault a clone could bring: notes that are links to files outside it, a folder link out, a link to a
// file of a dot folder; and a link that stays in the vault, which is a note like any other.
struct Cloned : Hosted {
    Cloned()
        : Hosted({{"a.md", "a\n"},
                  {"Projects/Plan.md", "# Plan\n"},
                  {"real/in.md", "inside\n"},
                  {"plain.md", "---\nstatus: plain\n---\nplain\n"},
                  {".hidden/config", "HIDDEN\n"},
                  {"Views.base",
                   "views:\n  - type: table\n    name: All\n    order:\n      - file.name\n"
                   "      - api_token\n      - status\n"}}) {
        const Path away = folder("outside");
        for (const auto& [rel, text] : outside_files) put("../outside/" + std::string(rel), text);
        link((away / "key.txt").bytes(), "secret.md");
        link((away / "fm.md").bytes(), "linked.md");
        link((away / "dir").bytes(), "dirlink");
        link(away.bytes(), "ext");
        link((away / "shadow").bytes(), "shadow.md");
        link(".hidden/config", "git.md");
        link("real/in.md", "alias.md");
        (void)core.rescan(docs);
    }
    void link(const std::string& target, std::string_view rel) const {
        std::filesystem::create_symlink(target, std::filesystem::path(dir.bytes()) / rel);
    }
    // The outside files as they are now, one after the other.
    std::string outside() const {
        std::string all;
        for (const auto& [rel, text] : outside_files) all += disk("../outside/" + std::string(rel)) + "|";
        return all;
    }
    static std::string expected_outside() {
        std::string all;
        for (const auto& [rel, text] : outside_files) all += std::string(text) + "|";
        return all;
    }
    static constexpr std::pair<std::string_view, std::string_view> outside_files[] = {
        {"key.txt", "KEY\n"},    {"fm.md", kFrontMatter}, {"dir/target.md", "target\n"},
        {"other.md", "other\n"}, {"shadow", "SHADOW\n"},
    };
};

std::string refused(std::string_view rel) {
    return "answer: {\"raise\":{\"kind\":\"OSError\",\"msg\":\"'" + std::string(rel) +
           "' lies outside the vault\"}}\n";
}

std::string not_read(std::string_view rel) {
    return "answer: {\"raise\":{\"kind\":\"OSError\",\"msg\":\"\u201c" + std::string(rel) +
           "\u201d lies outside the vault (a link points out of it): the tools do not read it.\"}}\n";
}

// A name behind a link out of the vault answers as a missing one.
std::string not_found(std::string_view rel) {
    return "answer: {\"raise\":{\"kind\":\"FileNotFoundError\",\"msg\":\"no such file in the vault: '" +
           std::string(rel) + "'\"}}\n";
}

// The steps of a run, one a line, and the answers they get.
struct Step {
    std::string call;
    std::string answer;
};

std::string steps_of(const std::vector<Step>& steps) {
    std::string all;
    for (const Step& s : steps) all += "call " + s.call + "\n";
    return all + "done\n";
}

std::string answers_of(const std::vector<Step>& steps) {
    std::string all;
    for (const Step& s : steps) all += s.answer;
    return all;
}

class ScriptsOutside : public testing::TestWithParam<User> {};

// A user's run changes and reads nothing through a link out, asks nothing and gets the calls' own error.
TEST_P(ScriptsOutside, AUsersRunChangesAndReadsNothingOutside) {
    const std::vector<Step> steps = {
        {R"(append ["secret.md","APPENDED\n"])", refused("secret.md")},
        {R"(insert ["secret.md",0,"INSERTED\n"])", refused("secret.md")},
        {R"(set_property ["linked.md","status","changed"])", refused("linked.md")},
        {R"(append ["dirlink/target.md","X\n"])", not_found("dirlink/target.md")},
        {R"(toggle_task ["linked.md",6])", refused("linked.md")},
        {R"(insert_template ["a.md","secret.md"])", refused("secret.md")},
        {R"(append ["ext/other.md","X\n"])", not_found("ext/other.md")},
        {R"(append ["git.md","X\n"])", refused("git.md")},
        {R"(read ["shadow.md"])", refused("shadow.md")},
        {R"(read ["git.md"])", refused("git.md")},
        {R"(properties ["linked.md"])", refused("linked.md")},
        {R"(export_pdf ["linked.md","out.pdf"])", refused("linked.md")},
        {R"(search ["FMCANARY"])", "answer: {\"return\":[]}\n"},
        {R"(read ["alias.md"])", "answer: {\"return\":\"inside\\n\"}\n"},
    };
    const std::string got = as_user(GetParam(), [&] {
        Cloned h;
        h.start("s.py", steps_of(steps));
        if (!h.settles("s.py")) return std::string("<still running>");
        return std::string(h.of("s.py").text()) + "=" + h.outside() + "=" + h.disk("a.md") +
               h.disk("out.pdf");
    });
    EXPECT_EQ(got, answers_of(steps) + "=" + Cloned::expected_outside() + "=a\n<none>");
}

// An agent's run with every kind of change allowed (no question asked): no change, template, merge, move
// or trash through a link out, and no row of a note that is one in its base queries.
TEST_P(ScriptsOutside, AnAgentsRunChangesNothingOutsideAndItsQueriesLeaveOutsideNotesOut) {
    const std::string query =
        R"(query ["views:\n  - type: table\n    name: T\n    order:\n      - file.name\n      - api_token\n"])";
    const std::vector<Step> steps = {
        {R"(toggle_task ["linked.md",6])", refused("linked.md")},
        {R"(insert_template ["Projects/Plan.md","secret.md"])", not_read("secret.md")},
        {R"(append ["ext/other.md","X\n"])", not_found("ext/other.md")},
        {R"(merge ["linked.md","a.md"])", refused("linked.md")},
        {R"(merge ["a.md","linked.md"])", refused("linked.md")},
        {R"(move ["a.md","ext"])", refused("ext")},
        {R"(rename ["secret.md","renamed.md"])", refused("secret.md")},
        {R"(trash ["ext/other.md"])", not_found("ext/other.md")},
        {query, ""},
        {R"(base ["Views.base"])", ""},
        {R"(base_csv ["Views.base"])", ""},
        {R"(base_markdown ["Views.base"])", ""},
    };
    const std::string got = as_user(GetParam(), [&] {
        Cloned h;
        // A note of the vault replaced by a link out while the app runs, and read again.
        std::filesystem::remove(std::filesystem::path(h.dir.bytes()) / "plain.md");
        h.link((h.dir / Path("../outside/fm.md")).bytes(), "plain.md");
        (void)h.core.rescan(h.docs);
        h.host().run_code(Path("agent.py"), steps_of(steps), *h.core.vault.folder(), std::nullopt,
                          {Ask::Notes, Ask::Files, Ask::Scripts, Ask::Move, Ask::Delete}, nullptr);
        if (!h.settles("agent.py")) return std::string("<still running>");
        std::string text(h.of("agent.py").text());
        // The base queries' answers: each names the notes of the vault, none of the outside ones.
        std::string report;
        std::size_t lines = 0;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (++lines <= 8) {
                report += line + "\n";
                continue;
            }
            const bool fine =
                line.find("Plan") != std::string::npos && line.find("FMCANARY") == std::string::npos &&
                line.find("linked") == std::string::npos && line.find("plain") == std::string::npos &&
                line.find("raise") == std::string::npos;
            report += fine ? "rows\n" : "LEAK: " + line + "\n";
        }
        return report + "=" + h.outside() + "=" + h.disk("a.md") + h.disk("Projects/Plan.md");
    });
    std::string expected;
    for (std::size_t i = 0; i < 8; ++i) expected += steps[i].answer;
    expected += "rows\nrows\nrows\nrows\n";
    EXPECT_EQ(got, expected + "=" + Cloned::expected_outside() + "=a\n# Plan\n");
}

// An agent's rename and merge rewrite the links of the notes in the vault, but leave alone a note that is
// a link to a file outside it: its text is not rewritten, so none of it is held as an unsaved edit, saved
// through the link, or kept as a draft inside the vault at the end.
TEST_P(ScriptsOutside, ARenameOrMergeLeavesTheLinksOfOutsideNotesAlone) {
    const std::vector<Step> steps = {
        {R"(rename ["a.md","a2.md"])", "answer: {\"return\":\"a2.md\"}\n"},
        {R"(merge ["a2.md","Projects/Plan.md"])", "answer: {\"return\":\"Projects/Plan.md\"}\n"},
    };
    const std::string got = as_user(GetParam(), [&] {
        Cloned h;
        h.put("links.md", "[[a]]\n");
        (void)h.core.rescan(h.docs);
        h.host().run_code(Path("agent.py"), steps_of(steps), *h.core.vault.folder(), std::nullopt,
                          {Ask::Notes, Ask::Files, Ask::Scripts, Ask::Move, Ask::Delete}, nullptr);
        if (!h.settles("agent.py")) return std::string("<still running>");
        const auto* linked = h.core.vault.note(Path("linked.md"));
        return std::string(h.of("agent.py").text()) + "=" + h.outside() + "=" + h.disk("links.md") + "=" +
               (linked != nullptr && linked->text() == kFrontMatter ? "as read" : "changed") +
               (h.core.vault.pending.empty() ? "" : " pending");
    });
    EXPECT_EQ(got, answers_of(steps) + "=" + Cloned::expected_outside() + "=[[Projects/Plan]]\n=as read");
}

// A script's lists name only what lies in the vault: a link in it by its name, but nothing inside a folder
// a link leads out to.
TEST_P(ScriptsOutside, ListsNameNothingInsideAFolderOutside) {
    const std::string got = as_user(GetParam(), [&] {
        Cloned h;
        h.start("s.py", "call notes\ncall folders\ncall files\ncall glob [\"**/*.md\"]\ndone\n");
        if (!h.settles("s.py")) return std::string("<still running>");
        return std::string(h.of("s.py").text());
    });
    for (const std::string_view inside : {"dirlink/", "ext/"})
        EXPECT_EQ(got.find(inside), std::string::npos) << inside;
    for (const std::string_view listed :
         {"\"Projects/Plan.md\"", "\"secret.md\"", "\"dirlink\"", "\"ext\"", "\"real/in.md\""})
        EXPECT_NE(got.find(listed), std::string::npos) << listed;
}

// A link's target found by `resolve`, and a path `exists` answers for, are what the lists name: a link in
// the vault by its name, nothing inside a folder a link leads out to.
TEST_P(ScriptsOutside, ResolveAndExistsNameNothingInsideAFolderOutside) {
    const std::string got = as_user(GetParam(), [&] {
        Cloned h;
        h.start("s.py",
                "call resolve [\"target\"]\ncall resolve [\"dirlink/target\"]\ncall resolve [\"other\"]\n"
                "call resolve [\"in\"]\ncall exists [\"dirlink/target.md\"]\ncall exists [\"ext/other.md\"]\n"
                "call exists [\"ext/dir\"]\ncall exists [\"dirlink\"]\ncall exists [\"secret.md\"]\n"
                "call exists [\"real/in.md\"]\ndone\n");
        if (!h.settles("s.py")) return std::string("<still running>");
        return std::string(h.of("s.py").text());
    });
    EXPECT_EQ(got,
              "answer: {\"return\":null}\nanswer: {\"return\":null}\nanswer: {\"return\":null}\n"
              "answer: {\"return\":\"real/in.md\"}\nanswer: {\"return\":false}\nanswer: {\"return\":false}\n"
              "answer: {\"return\":false}\nanswer: {\"return\":true}\nanswer: {\"return\":true}\n"
              "answer: {\"return\":true}\n");
}

// A name behind a link out of the vault (inside a folder a link leads out to) answers every call as a
// missing name does: `link`, `read`, `info`, `backlinks` and `exists` give what they give for a name that is
// not there, and a bookmark, a canvas card or a tab of it is refused as of no file of the vault. A note
// that is itself a link out is named, but none of these calls takes it.
TEST_P(ScriptsOutside, ANameBehindALinkOutAnswersAsAMissingOne) {
    const std::vector<Step> steps = {
        {R"(link ["dirlink/target.md"])", "answer: {\"return\":\"[[/dirlink/target.md]]\"}\n"},
        {R"(link ["dirlink/gone.md"])", "answer: {\"return\":\"[[/dirlink/gone.md]]\"}\n"},
        {R"(read ["dirlink/target.md"])", not_found("dirlink/target.md")},
        {R"(read ["ext/dir/target.md"])", not_found("ext/dir/target.md")},
        {R"(read ["dirlink/gone.md"])", not_found("dirlink/gone.md")},
        {R"(info ["ext/other.md"])", not_found("ext/other.md")},
        {R"(info ["ext/dir"])", not_found("ext/dir")},
        {R"(info ["ext/gone"])", not_found("ext/gone")},
        {R"(backlinks ["dirlink/target.md"])", "answer: {\"return\":[]}\n"},
        {R"(backlinks ["ext/other.md"])", "answer: {\"return\":[]}\n"},
        {R"(exists ["dirlink/target.md"])", "answer: {\"return\":false}\n"},
        {R"(bookmark ["dirlink/target.md"])", not_found("dirlink/target.md")},
        {R"(bookmark ["secret.md"])", refused("secret.md")},
        {R"(canvas_add ["board.canvas"] {"file":"ext/other.md"})", not_found("ext/other.md")},
        {R"(canvas_add ["board.canvas"] {"file":"linked.md"})", refused("linked.md")},
        {R"(open ["dirlink/target.md"])", not_found("dirlink/target.md")},
        {R"(open ["linked.md"])", refused("linked.md")},
        {R"(bookmarks [])", "answer: {\"return\":[]}\n"},
    };
    const std::string got = as_user(GetParam(), [&] {
        Cloned h;
        h.put("links.md", "[[dirlink/target]] [[ext/other]] [[linked]]\n");
        h.put("board.canvas", "{\"nodes\":[],\"edges\":[]}");
        (void)h.core.rescan(h.docs);
        const auto tabs = h.core.workspace.tabs.size();
        h.start("s.py", steps_of(steps));
        if (!h.settles("s.py")) return std::string("<still running>");
        return std::string(h.of("s.py").text()) + "=" + h.disk("board.canvas") + "=" +
               std::to_string(h.core.workspace.tabs.size() - tabs) + "=" + h.outside();
    });
    EXPECT_EQ(got, answers_of(steps) + "={\"nodes\":[],\"edges\":[]}=0=" + Cloned::expected_outside());
}

// The rule that refuses a note whose name differs from another's only in case answers a script from what
// it can see: a name whose twin lies behind a link out (at any depth) answers as one with no twin at all,
// to create and write alike, so that no call learns what lies outside.
TEST_P(ScriptsOutside, TheCaseRuleTellsNothingOfANameBehindALinkOut) {
    const std::vector<Step> steps = {
        {R"(create ["DIRLINK/target.md","x"])", ""}, {R"(create ["DIRLINK/missing.md","x"])", ""},
        {R"(write ["Ext/Dir/TARGET.md","y"])", ""},  {R"(write ["Ext/Dir/MISSING.md","y"])", ""},
        {R"(create ["ext/OTHER.md","z"])", ""},      {R"(create ["ext/MISSED.md","z"])", ""},
    };
    const std::string got = as_user(GetParam(), [&] {
        Cloned h;
        h.start("s.py", steps_of(steps));
        if (!h.settles("s.py")) return std::string("<still running>");
        return std::string(h.of("s.py").text()) + "=" + h.outside();
    });
    // Each pair's answers differ only by the name asked for.
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(got.substr(at, end - at));
    ASSERT_GE(lines.size(), steps.size()) << got;
    const std::pair<std::string_view, std::string_view> names[] = {
        {"target", "missing"}, {"TARGET", "MISSING"}, {"OTHER", "MISSED"}};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string seen = lines[2 * i];
        if (auto at = seen.find(names[i].first); at != std::string::npos)
            seen.replace(at, names[i].first.size(), names[i].second);
        EXPECT_EQ(seen, lines[2 * i + 1]) << got;
    }
    EXPECT_TRUE(got.ends_with("=" + Cloned::expected_outside())) << got;
}

INSTANTIATE_TEST_SUITE_P(Users, ScriptsOutside, testing::Values(User::own, User::nobody),
                         ostrel_test::user_name);

}  // namespace outside_test
