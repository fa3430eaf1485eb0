// Which calls need the user: the questions of ask and pick, and consent to changes of the vault.
#include "ostrel_script/api/consent.hpp"

#include <gtest/gtest.h>

#include <map>

#include "ostrel_core/i18n/tr.hpp"

namespace {

namespace api = ostrel_script::api;
namespace run = ostrel_script::run;
using nlohmann::json;
using ostrel_core::paths::Path;

// These table tests drive three functions without opening a vault: kind_of names the kind of
// change a call makes, asks turns a run and a call into a consent text or nothing, and question
// turns a call into a prompt, an error or nothing. Calls are built here from JSON lists, and the
// conversion throws if the positional arguments are not an array or the keyword ones not an
// object. Whether a file counts as present comes from a lambda. The language is global state, so
// the test that switches it must switch it back.
run::Call consent_call(std::string name, json args, json kwargs = json::object()) {
    return {std::move(name), args.get<json::array_t>(), kwargs.get<json::object_t>()};
}

// Walks the module's own table of functions, so a function added there that changes something
// fails the last branch until it is put in one of the two lists below.
TEST(ScriptConsent, KindOfEveryModuleFunction) {
    const std::map<std::string_view, run::Ask> changing = {
        {"trash", run::Ask::Delete},        {"merge", run::Ask::Delete},
        {"rename", run::Ask::Move},         {"move", run::Ask::Move},
        {"daily", run::Ask::Notes},         {"bookmark", run::Ask::Notes},
        {"unique_note", run::Ask::Notes},   {"create_folder", run::Ask::Files},
        {"create_canvas", run::Ask::Files}, {"export_pdf", run::Ask::Files},
        {"canvas_add", run::Ask::Files},    {"canvas_connect", run::Ask::Files},
        {"add_view", run::Ask::Files},      {"set_view", run::Ask::Files},
        {"create_base", run::Ask::Files},   {"remove_view", run::Ask::Files},
        {"set_formula", run::Ask::Files},   {"set_base_filter", run::Ask::Files},
    };
    // For these seven the kind follows the extension of the path, so they cannot stand in the map
    // with one fixed kind.
    const std::vector<std::string_view> by_path = {"write",           "create",      "append",      "insert",
                                                   "insert_template", "toggle_task", "set_property"};
    std::size_t seen = 0;
    for (const auto& row : ostrel_script::vault_module::rows()) {
        SCOPED_TRACE(row.name);
        if (std::find(by_path.begin(), by_path.end(), row.name) != by_path.end()) {
            ++seen;
            // With no usable path the answer is Files, not Notes, so a permission for notes alone
            // does not cover a call whose path could not be read.
            EXPECT_EQ(api::kind_of(row.name, std::nullopt), run::Ask::Files);
            // The odd spellings pin that case is ignored: B.PY is still a script and b.Md still a
            // note. A name without any extension counts as a note too.
            EXPECT_EQ(api::kind_of(row.name, Path("a/B.PY")), run::Ask::Scripts);
            EXPECT_EQ(api::kind_of(row.name, Path("a/b.Md")), run::Ask::Notes);
            EXPECT_EQ(api::kind_of(row.name, Path("a/b")), run::Ask::Notes);
            EXPECT_EQ(api::kind_of(row.name, Path("a/b.csv")), run::Ask::Files);
        } else if (auto it = changing.find(row.name); it != changing.end()) {
            ++seen;
            // The same note path goes to every fixed kind, which shows that the extension does not
            // matter here: create_folder stays Files even for a.md.
            EXPECT_EQ(api::kind_of(row.name, Path("a.md")), it->second);
        } else {
            EXPECT_EQ(api::kind_of(row.name, Path("a.md")), std::nullopt);
        }
    }
    // The lists hold 18 and 7 names, so 25 rows must have matched; a misspelled name would leave
    // the count short.
    EXPECT_EQ(seen, changing.size() + by_path.size());  // every changing name is a row of the module
    EXPECT_EQ(api::kind_of("no_such", Path("a.md")), std::nullopt);
}

TEST(ScriptConsent, AsksUserAndAgentRuns) {
    // Plays the part of the file check: only data.csv answers true. That is why a user's write to
    // data.csv asks about replacing it while the same write to new.csv asks nothing.
    const auto other = [](const Path& p) { return p == Path("data.csv"); };
    struct Case {
        const char* name;
        // An empty list is not the same as no value: it marks an agent's run with no kind allowed,
        // where even writing a note asks.
        std::optional<std::vector<run::Ask>> kinds;  // none: a user's run
        // A yes given earlier silences a user's later trash call, but not an agent's: the "agent,
        // move" case sets it and is still asked, because Move is not among its kinds.
        bool allowed;
        run::Call call;
        std::string want;  // empty: no consent asked
    };
    const std::vector<run::Ask> none, notes{run::Ask::Notes}, moves{run::Ask::Move};
    // Paths are shown in their plain vault form, so /vault/b.md appears as b.md. A path that
    // leaves the vault, ../a.md, is left out of the text, and the call asks although Notes is
    // allowed. Merging counts as Delete, so a run allowed only Move still has to ask.
    const Case cases[] = {
        {"user trash",
         {},
         false,
         consent_call("trash", {"a.md"}),
         "The script wants to move “a.md” to the trash."},
        {"user trash after a yes", {}, true, consent_call("trash", {"a.md"}), ""},
        {"user replaces a file",
         {},
         false,
         consent_call("write", {"data.csv", "x"}),
         "The script wants to replace “data.csv”."},
        {"user writes a new file", {}, false, consent_call("write", {"new.csv", "x"}), ""},
        {"user writes a note", {}, false, consent_call("write", {"a.md", "x"}), ""},
        {"user writes a script", {}, false, consent_call("write", {"s.py", "x"}), ""},
        {"user renames by keyword",
         {},
         false,
         consent_call("rename", json::array(), {{"path", "/vault/b.md"}}),
         "The script wants to rename “b.md”."},
        {"user reads", {}, false, consent_call("read", {"a.md"}), ""},
        {"agent, none allowed", none, false, consent_call("write", {"a.md", "x"}),
         "The script wants to change the vault: vault.write(“a.md”)"},
        {"agent, notes allowed", notes, false, consent_call("write", {"a.md", "x"}), ""},
        {"agent, notes allowed, a script", notes, false, consent_call("write", {"s.py", "x"}),
         "The script wants to change the vault: vault.write(“s.py”)"},
        {"agent, bad path", notes, false, consent_call("write", {"../a.md", "x"}),
         "The script wants to change the vault: vault.write()"},
        {"agent, no path", none, false, consent_call("daily", json::array()),
         "The script wants to change the vault: vault.daily()"},
        {"agent, moves allowed", moves, false, consent_call("move", {"a.md", "b"}), ""},
        {"agent, move", notes, true, consent_call("move", {"a.md", "b"}), "The script wants to move “a.md”."},
        {"agent merges", moves, false, consent_call("merge", {"a.md", "b.md"}),
         "The script wants to merge “a.md” into another note."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh run, since the kinds and the earlier yes are kept in it and would
        // leak into the next case.
        run::Run r(Path("s.py"));
        r.set_kinds(c.kinds);
        if (c.allowed) r.set_allowed();
        const auto got = api::asks(r, c.call, other);
        EXPECT_EQ(got ? got->text : "", c.want);
    }
    // From here the texts are German. The whole Consent is compared once, so the kind is checked
    // along with the text, which the loop above does not do.
    ostrel_core::i18n::set_lang(1);
    run::Run r(Path("s.py"));
    EXPECT_EQ(api::asks(r, consent_call("trash", {"a.md"}), other),
              (api::Consent{run::Ask::Delete, "Das Skript will „a.md“ in den Papierkorb verschieben."}));
    // Giving the same run an empty list of kinds turns it from a user's run into an agent's, which
    // selects the general wording that spells out the call.
    r.set_kinds(std::vector<run::Ask>{});
    EXPECT_EQ(api::asks(r, consent_call("create_folder", {"x"}), other)->text,
              "Das Skript will den Tresor ändern: vault.create_folder(“x”)");
    // The language is shared by the whole process, and other tests compare English texts.
    ostrel_core::i18n::set_lang(0);
}

TEST(ScriptConsent, QuestionsAndTheirErrors) {
    struct Case {
        run::Call call;
        std::string want;
    };
    // Flattens the three outcomes into one string so that a table can hold them. No value means
    // the call is neither ask nor pick and must be served elsewhere.
    auto show = [](const std::optional<std::variant<run::Question, api::Error>>& q) -> std::string {
        if (!q) return "not mine";
        if (auto* e = std::get_if<api::Error>(&*q)) return e->kind + ": " + e->message;
        const auto& qq = std::get<run::Question>(*q);
        std::string s = "[" + qq.prompt + "]";
        for (const auto& o : qq.options) s += " <" + o + ">";
        return s + " default [" + qq.default_ + "]";
    };
    // The prompt is trimmed, but the default and the options are kept as given: " x " keeps its
    // blanks, and b, a, b keeps its order and its duplicate. None as default equals leaving it
    // out. The order of checks shows in pick: with 3 alone the missing options are reported first,
    // and with 3 and an empty list the options are still reported before the bad prompt.
    const Case cases[] = {
        {consent_call("read", {"a.md"}), "not mine"},
        {consent_call("ask", {"  Name? \n"}), "[Name?] default []"},
        {consent_call("ask", {"Name?"}, {{"default", " x "}}), "[Name?] default [ x ]"},
        {consent_call("ask", {"Name?", nullptr}), "[Name?] default []"},
        {consent_call("ask", json::array()), "TypeError: ask() missing required argument 'prompt'"},
        {consent_call("ask", {nullptr}), "TypeError: ask(): 'prompt' must be a str"},
        {consent_call("ask", {"p", 3}), "TypeError: ask(): 'default' must be a str"},
        {consent_call("ask", {"p"}, {{"prompt", "q"}}),
         "TypeError: ask() got multiple values for argument 'prompt'"},
        {consent_call("pick", {" Which ", {"b", "a", "b"}}), "[Which] <b> <a> <b> default []"},
        {consent_call("pick", {3}), "TypeError: pick() missing required argument 'options'"},
        {consent_call("pick", {3, json::array()}),
         "TypeError: pick(): 'options' must be a list of at least one str"},
        {consent_call("pick", {"p", {"a", 1}}),
         "TypeError: pick(): 'options' must be a list of at least one str"},
        {consent_call("pick", {"p", "ab"}),
         "TypeError: pick(): 'options' must be a list of at least one str"},
        {consent_call("pick", {nullptr, {"a"}}), "TypeError: pick(): 'prompt' must be a str"},
        {consent_call("pick", {"p", {"a"}, 1}), "TypeError: pick() takes 2 arguments but 3 were given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json(c.call.args).dump());
        EXPECT_EQ(show(api::question(c.call)), c.want);
    }
}

}  // namespace
