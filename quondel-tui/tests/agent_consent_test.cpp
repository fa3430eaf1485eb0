// The agent's consent where its host and the script host meet, as the shell installs them: whatever the
// kinds allowed and whatever the user answers, a change the agent was not allowed to make leaves the vault as
// it was while it is asked, and a change it was allowed (or that the user approved) is exactly the planned
// one, written through the script host's writer, which refuses a file that changed after the plan. The
// agent's own Python code runs in the script host too, in the fake runner and in the real one, and a question
// of that code reaches the program's chat page marked as the code's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/tools/source.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "ostrel_script/host/scripts.hpp"
#include "support/fake_docs.hpp"
#include "support/fake_git_host.hpp"
#include "support/model_chat.hpp"
#include "support/temp_folder.hpp"

namespace consent_test {

using namespace ostrel_agent;
using ostrel_core::agent::Change;
using ostrel_core::paths::Path;
using Tree = std::map<std::string, std::string>;
using Result = std::optional<std::expected<std::string, std::string>>;

// A vault in a temporary folder with the core, the script host and the agent wired together, and
// no screen. A test registers a call with `called`, drives the agent directly or through `until`,
// and reads what came of it from `result`, `tree` and `agent.session`. Each case builds its own,
// so no allowance or file carries over to the next.
struct Hosts {
    ostrel_test::TempFolder top;
    ostrel_test::FakeDocs docs;
    ostrel_core::app::Core core;
    ostrel_test::HostLog log;
    Agent agent;
    ostrel_core::effects::Effects out;
    // Initialised from `top`, so it must stay declared after it.
    std::filesystem::path root = top.root() / "vault";

    // The files are written before the vault opens, so both are there when the first plan is made.
    // The runner is the fake one unless a test names another; its pointer is kept by the lambda
    // below and must outlive this object, as a string literal does.
    explicit Hosts(const char* runner = QUONDEL_FAKE_RUNNER) {
        std::filesystem::create_directories(root);
        put("a.md", "# A\n");
        put("s.py", "print(1)\n");
        const Path folder(root.string());
        auto [ok, effects] = core.vault.open_in(
            folder, *ostrel_core::paths::canonical(folder), [] {}, docs);
        EXPECT_TRUE(ok);
        // The script host has to be installed before its runner can be replaced: `scripts_mut` is
        // dereferenced without a check.
        ostrel_script::install(core);
        ostrel_script::scripts_mut(core)->runner = [runner] { return std::optional(Path(runner)); };
        agent.allowed.follow(folder);
    }
    ~Hosts() {
        // Takes back what the Always cases set with `set_always`, going through each kind from 0
        // to `kChanges` - 1, so no test has to remember which kind it allowed.
        for (std::size_t i = 0; i < ostrel_core::agent::kChanges; ++i)
            (void)agent.allowed.set_always(static_cast<Change>(i), false);
    }
    // Binary, so that the "\r\n" and "\n" of a test's text reach the disk unchanged. The stream is
    // a temporary and closes at the end of the statement, so the file is complete on return. The
    // core is not told of the change.
    void put(const std::string& rel, const std::string& text) const {
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    // Every file of the vault's folder with its bytes.
    Tree tree() const {
        Tree files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[std::filesystem::relative(entry.path(), root).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    // Puts an unanswered tool call at the end of the session, where the model's own call would
    // stand. It must come before the agent is driven, since `result` reads the answer from this
    // item.
    void called(std::string name) {
        agent.session.items.push_back(Item{ToolUse{std::move(name), llm::Json::object(), std::nullopt}});
    }
    // Looks from the newest item back to the last tool call, passing over other items added after
    // it. The outer optional says whether the call was answered at all, the inner expected whether
    // it went well: nullopt means still waiting, or no call.
    Result result() const {
        for (auto it = agent.session.items.rbegin(); it != agent.session.items.rend(); ++it)
            if (const auto* use = std::get_if<ToolUse>(&*it)) return use->result;
        return std::nullopt;
    }
    // Ticks the core and looks at the agent's waiting call, as the app's loop does, until `done` holds.
    template <class F>
    bool until(F done) {
        // The limit turns a call that never ends into a failed ASSERT instead of a hanging test.
        // `done` is checked before the first tick, so a condition that holds already costs no
        // tick.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // The tick comes first, so the agent looks at the state it has just left. The tick's
            // effects are dropped: `out` holds only those of the calls a test makes itself.
            ostrel_core::effects::Effects got = core.tick(std::chrono::steady_clock::now(), docs);
            agent.watch(core);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

const Result kRefused = std::expected<std::string, std::string>(std::unexpected(std::string(REFUSED)));

// Runs every tool through the kinds allowed, the levels of the answer and a file changed after the
// plan. With nothing allowed an edit takes 4 levels times 2, and one level times 2 for each of the
// other two allowances: 12 runs. The Python run has no changed file, so 4 + 1 + 1 = 6. Three edits
// and one run make 42.
TEST(AgentConsent, AChangeIsAskedWithTheVaultUntouchedOrMadeExactlyAsPlanned) {
    struct Tool {
        const char* name;
        Change kind;
        nlohmann::json args;  // an edit's; none for the run
        const char* file;     // the file the change makes or changes
        const char* planned;  // its text afterwards
    };
    // A row without "old" makes a new file. The run's arguments are a JSON null, not an object,
    // and `is_object()` tells the two ways through the loop apart by that.
    const Tool tools[] = {
        {"edit a note", Change::Edit, {{"path", "a.md"}, {"old", "# A"}, {"new", "# B"}}, "a.md", "# B\n"},
        {"edit a script",
         Change::EditScript,
         {{"path", "s.py"}, {"old", "1"}, {"new", "2"}},
         "s.py",
         "print(2)\n"},
        {"make a note", Change::Edit, {{"path", "n.md"}, {"new", "new\n"}}, "n.md", "new\n"},
        {"run python", Change::PythonNotes, nullptr, "b.md", "made"},
    };
    enum class Allowed { None, Session, Always };
    for (const Tool& tool : tools) {
        for (const Allowed allowed : {Allowed::None, Allowed::Session, Allowed::Always}) {
            // Level 0 refuses; 1, 2 and 3 each let this one change through.
            for (std::uint8_t level = 0; level <= 3; ++level) {
                for (const bool meanwhile : {false, true}) {
                    // Only an edit has a plan made beforehand that a change on disk can overtake.
                    if (meanwhile && !tool.args.is_object()) continue;
                    SCOPED_TRACE(std::string(tool.name) + " allowed " + std::to_string(int(allowed)) +
                                 " level " + std::to_string(level) + (meanwhile ? " changed meanwhile" : ""));
                    Hosts h;
                    if (allowed == Allowed::Session) h.agent.allowed.session = {tool.kind};
                    if (allowed == Allowed::Always) {
                        ASSERT_TRUE(h.agent.allowed.set_always(tool.kind, true));
                    }
                    const bool unasked = allowed != Allowed::None;
                    h.called(tool.name);
                    Tree before = h.tree();
                    if (tool.args.is_object()) {
                        auto plan = tools::plan_edit(h.core.vault, h.docs, tool.args);
                        ASSERT_TRUE(plan) << plan.error();
                        if (meanwhile) {
                            // The plan is already made, so it no longer fits the disk: an existing
                            // file gets other text, and the file to be made (n.md) is suddenly
                            // there. `before` takes the same text, because from here on that is
                            // what must survive.
                            const std::string changed = before.contains(tool.file) ? "# Z\n" : "there\n";
                            h.put(tool.file, changed);
                            before[tool.file] = changed;
                        }
                        h.agent.apply(h.core, *plan, h.agent.allowed_now(h.core, tool.kind), h.docs, h.out);
                    } else {
                        // The classifier names the change the code makes.
                        auto [sender, receiver] = http::channel<Classified>();
                        // Sent before the call is set to wait, so the single `watch` below finds
                        // the classification ready and needs no tick.
                        sender.send(std::vector<Change>{Change::PythonNotes});
                        h.agent.pending = Pending{pending::Classifying{
                            "call write [\"b.md\", \"made\"]\ndone\n", std::move(receiver), {}}};
                        h.agent.watch(h.core);
                    }
                    // Checked without waiting: `apply` or `watch` has either raised the question
                    // or gone ahead by the time it returns.
                    EXPECT_EQ(h.agent.session.asking.has_value(), !unasked);
                    if (h.agent.session.asking) {
                        EXPECT_EQ(h.tree(), before);
                        h.agent.decide(h.core, level, h.docs, h.out);
                    }
                    // The code runs in a runner of its own and needs ticks to finish, so the
                    // answer is waited for.
                    ASSERT_TRUE(h.until([&] { return h.result().has_value(); }));
                    // Built from the tree before with one file replaced, so the comparison also
                    // catches a change to any other file.
                    Tree planned = before;
                    planned[tool.file] = tool.planned;
                    // The refusal is tested first because it wins over a changed file: the answer
                    // is then REFUSED either way. In the next branch the change was allowed but
                    // the writer refuses. For "edit a note" at level 2 with a.md changed to "#
                    // Z\n", the question is asked, the answer allows it, the result is an error
                    // and a.md stays "# Z\n".
                    if (!unasked && level == 0) {
                        EXPECT_EQ(h.result(), kRefused);
                        EXPECT_EQ(h.tree(), before);
                    } else if (meanwhile) {
                        // The star unwraps the optional; what is tested is whether the expected
                        // holds a text or an error.
                        EXPECT_FALSE(*h.result());
                        EXPECT_EQ(h.tree(), before);
                    } else {
                        EXPECT_TRUE(*h.result()) << h.result()->error();
                        EXPECT_EQ(h.tree(), planned);
                    }
                    EXPECT_FALSE(h.agent.pending);
                }
                if (allowed != Allowed::None) break;  // no question: the level does not matter
            }
        }
    }
}

TEST(AgentConsent, ACodesChangeTheClassifierMissedIsAskedAtTheCall) {
    Hosts h;
    h.called("run_python");
    auto [sender, receiver] = http::channel<Classified>();
    { auto gone = std::move(sender); }  // the classification failed: no kinds
    h.agent.pending =
        Pending{pending::Classifying{"call write [\"b.md\", \"made\"]\ndone\n", std::move(receiver), {}}};
    h.agent.watch(h.core);
    // With no kinds to ask about beforehand the code is started, and the question comes only when
    // it calls write. That takes ticks, unlike the question before a run, which is there right
    // after `watch`.
    ASSERT_TRUE(h.until([&] { return h.agent.session.asking.has_value(); }));
    EXPECT_EQ(h.agent.session.asking->kinds, std::vector<Change>{Change::PythonNotes});
    EXPECT_FALSE(h.tree().contains("b.md"));
    h.agent.decide(h.core, 0, h.docs, h.out);
    // The file is looked for only after the run has ended, when the code can no longer write it.
    ASSERT_TRUE(h.until([&] { return h.result().has_value(); }));
    EXPECT_FALSE(h.tree().contains("b.md"));
    EXPECT_FALSE(h.tree().contains(".agent"));
}

// Calls `write` directly, past the permission question, to test the snapshot alone. Only a
// snapshot that is wanted and cannot be kept stops the edit; with snapshots turned off it goes
// ahead without one.
TEST(AgentConsent, AConflictedFileIsNotEditedWithoutASnapshot) {
    struct Case {
        const char* name;
        bool snapshots, blocked;
        bool written;
    };
    const Case cases[] = {
        {"kept", true, false, true},
        {"snapshots off", false, false, true},
        {"not kept", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hosts h;
        h.core.vault.config.snapshots = c.snapshots;
        if (c.blocked) {
            // A file where the vault's recovery folder would be: no snapshot can be kept.
            const auto kept = ostrel_core::vaults::kept_of(h.core.vault.key());
            ASSERT_TRUE(kept);
            // A file stream makes no folders, so the parent must exist; whatever stands at the
            // path itself is removed, since a file cannot be opened over a folder.
            std::filesystem::create_directories(std::filesystem::path(kept->bytes()).parent_path());
            std::filesystem::remove_all(kept->bytes());
            std::ofstream(kept->bytes()) << "in the way";
        }
        h.called("edit");
        auto plan =
            tools::plan_edit(h.core.vault, h.docs, {{"path", "a.md"}, {"old", "# A"}, {"new", "# B"}});
        ASSERT_TRUE(plan);
        h.agent.write(h.core, *plan, true, h.docs, h.out);
        EXPECT_EQ(h.tree()["a.md"], c.written ? "# B\n" : "# A\n");
        ASSERT_TRUE(h.result());
        EXPECT_EQ(h.result()->has_value(), c.written);
        if (!c.written) {
            EXPECT_TRUE(h.result()->error().starts_with("“a.md” was not edited")) << h.result()->error();
            // The failure is also reported among the effects, as a `Failed` that carries no path.
            EXPECT_TRUE(std::ranges::any_of(h.out, [](const auto& e) {
                const auto* f = e.template as<ostrel_core::effects::Failed>();
                return f && !f->path;
            }));
        }
        // The file put in the way is taken out again, so it does not block the recovery folder
        // afterwards.
        if (c.blocked) std::filesystem::remove(ostrel_core::vaults::kept_of(h.core.vault.key())->bytes());
    }
}

// With a git host set, `apply` first asks whether the file is in conflict and only then writes or
// asks the user. The test hands git's answer over by hand, so each answer can be checked without
// ticking.
TEST(AgentConsent, GitsAnswerDecidesHowAnEditGoesOn) {
    using ostrel_core::git::ReadAnswer;
    struct Case {
        const char* name;
        ReadAnswer answer;
        bool allowed;
        const char* outcome;  // "written", "asked", "unsure", "yours"
    };
    // An empty answer leaves the decision to the allowance. "conflict" lets an allowed edit
    // through, "yours" stops it even though it is allowed, and a failed git turns an allowed edit
    // into a question.
    const Case cases[] = {
        {"no conflict, allowed", {ReadAnswer::Answer, ""}, true, "written"},
        {"no conflict, not allowed", {ReadAnswer::Answer, ""}, false, "asked"},
        {"the agent's conflict", {ReadAnswer::Answer, "conflict"}, true, "written"},
        {"the user's conflict", {ReadAnswer::Answer, "yours"}, true, "yours"},
        {"git failed", {ReadAnswer::Failure, "no answer"}, true, "unsure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hosts h;
        auto git = std::make_unique<ostrel_test::FakeGitHost>("git", h.log);
        git->scripts.push_back(
            {ostrel_core::git::Query{ostrel_core::git::Query::InConflict{"a.md"}}, c.answer, 0});
        h.core.git = std::move(git);
        h.called("edit");
        auto plan =
            tools::plan_edit(h.core.vault, h.docs, {{"path", "a.md"}, {"old", "# A"}, {"new", "# B"}});
        ASSERT_TRUE(plan);
        h.agent.apply(h.core, *plan, c.allowed, h.docs, h.out);
        // Even an allowed edit waits here, neither written nor asked about, until git has
        // answered.
        ASSERT_TRUE(h.agent.pending && h.agent.pending->is<pending::EditChecking>());
        EXPECT_FALSE(h.agent.session.asking);
        // The waiting call is moved out and `pending` emptied before `checked` takes it over, so
        // the call has one owner and the agent is not left with a moved-from one.
        pending::EditChecking call = std::move(*h.agent.pending->get<pending::EditChecking>());
        h.agent.pending.reset();
        h.agent.checked(h.core, std::move(call), h.core.git_take_read(100), h.docs, h.out);
        const std::string outcome = c.outcome;
        EXPECT_EQ(h.tree()["a.md"], outcome == "written" ? "# B\n" : "# A\n");
        if (outcome == "asked" || outcome == "unsure") {
            ASSERT_TRUE(h.agent.session.asking);
            // `top` is 3 when git found no conflict and 1 when it could not tell. The answer of 3
            // given below to the unsure question lies above its top, and the edit is still made.
            EXPECT_EQ(h.agent.session.asking->top, outcome == "asked" ? 3 : 1);
        }
        if (outcome == "unsure") {
            EXPECT_NE(h.agent.session.asking->text.find("no answer"), std::string::npos);
            h.agent.decide(h.core, 3, h.docs, h.out);
            EXPECT_EQ(h.tree()["a.md"], "# B\n");
        }
        if (outcome == "yours") {
            EXPECT_EQ(h.result(), Result(std::unexpected(tools::yours(Path("a.md")))));
        }
    }
}

// The model gives its texts with "\n" while the files hold "\r\n". In c.md "one\ntwo" has to match
// "one\r\ntwo", and the replacement is written as "one\r\nand two". The c.csv case starts and ends
// inside a line: "1\ny" becomes "1\nw", which gives "x,1\r\nw,2\r\n" and leaves the third line
// alone.
TEST(AgentConsent, AnEditKeepsTheFilesLineEnds) {
    struct Case {
        const char* file;
        std::string before;
        const char* old;
        const char* by;
        std::string after;
    };
    const Case cases[] = {
        {"c.md", "# C\r\n\r\none\r\ntwo\r\n", "one\ntwo", "one\nand two", "# C\r\n\r\none\r\nand two\r\n"},
        {"c.py", "a = 1\r\nb = 2\r\n", "b = 2\n", "b = 3\nc = 4\n", "a = 1\r\nb = 3\r\nc = 4\r\n"},
        {"c.csv", "x,1\r\ny,2\r\nz,3\r\n", "1\ny", "1\nw", "x,1\r\nw,2\r\nz,3\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Hosts h;
        h.put(c.file, c.before);
        // The file was written after the vault opened, so the core has to look at the folder again
        // before an edit of it can be planned.
        const ostrel_core::effects::Effects read = h.core.rescan(h.docs);
        Tree planned = h.tree();
        planned[c.file] = c.after;
        h.called("edit");
        auto plan = tools::plan_edit(h.core.vault, h.docs, {{"path", c.file}, {"old", c.old}, {"new", c.by}});
        ASSERT_TRUE(plan) << plan.error();
        h.agent.apply(h.core, *plan, true, h.docs, h.out);
        ASSERT_TRUE(h.result());
        EXPECT_TRUE(*h.result()) << h.result()->error();
        EXPECT_EQ(h.tree(), planned);
    }
}

#ifdef QUONDEL_SCRIPT_RUNNER
// Goes through one run in its order: the write is asked about, allowed and made, then the code
// asks its own question, and its printed answer becomes the call's result.
TEST(AgentConsent, TheRealRunnerRunsTheAgentsCodeThroughTheHost) {
    Hosts h(QUONDEL_SCRIPT_RUNNER);
    h.called("run_python");
    // Started directly with no kinds allowed and no classification, so the write must raise the
    // question itself.
    h.agent.start("import vault\nvault.write('b.md', 'made')\nprint(vault.ask('Name?', default='Ann'))\n", {},
                  h.core);
    // Any of the three ends the wait: a run that fails at once, as it does where no sandbox can be
    // made, is then seen directly and not after the full time limit.
    ASSERT_TRUE(h.until([&] { return h.agent.session.asking || h.agent.session.question || h.result(); }));
    if (h.result() && !*h.result() &&
        h.result()->error().find("no sandbox could be made") != std::string::npos)
        GTEST_SKIP() << "no sandbox on this system";
    ASSERT_TRUE(h.agent.session.asking) << (h.result() ? h.result()->error() : "");
    EXPECT_EQ(h.agent.session.asking->kinds, std::vector<Change>{Change::PythonNotes});
    EXPECT_FALSE(h.tree().contains("b.md"));
    h.agent.decide(h.core, 1, h.docs, h.out);
    ASSERT_TRUE(h.until([&] { return h.agent.session.question.has_value(); }));
    EXPECT_TRUE(h.agent.session.question->from_code);
    EXPECT_EQ(h.agent.session.question->prompt, "Name?");
    EXPECT_EQ(h.agent.session.question->default_text, "Ann");
    // The code calls `ask` only after its write has returned, so the file is already there while
    // the question stands.
    EXPECT_EQ(h.tree()["b.md"], "made");
    // An answer other than the default, so the result shows that the answer reached the code; the
    // "\n" in the result below comes from Python's print.
    h.agent.answer(h.core, "Bea", h.docs, h.out);
    ASSERT_TRUE(h.until([&] { return h.result().has_value(); }));
    EXPECT_EQ(h.result(), Result(std::string("Bea\n")));
    EXPECT_EQ(ostrel_script::run_of(h.core, Path(".agent/python-1.py")), nullptr);
    EXPECT_FALSE(h.tree().contains(".agent"));
}
#endif

// The row of the screen that shows `text`, and the column where it starts; none when no row does.
std::optional<std::pair<std::uint16_t, std::uint16_t>> shown_at(const e2e::Screen& screen,
                                                                std::string_view text) {
    for (std::uint16_t y = 0; y < screen.rows(); ++y) {
        const std::string row = screen.row(y);
        const std::size_t at = row.find(text);
        if (at == std::string::npos) continue;
        // `find` counts bytes, the screen counts columns. Bytes of the form 10xxxxxx continue a
        // UTF-8 character and are left out: in "│ The" the text starts at byte 4, because "│"
        // takes three bytes, but at column 2. This holds as long as each character before the text
        // fills one cell.
        const auto x = std::ranges::count_if(row.substr(0, at), [](char b) { return (b & 0xC0) != 0x80; });
        // Row first, then column, whereas `cell` takes the column first.
        return std::pair{y, static_cast<std::uint16_t>(x)};
    }
    return std::nullopt;
}

// The text of a row from column `x` on, blanks at both ends cut.
std::string from_column(const e2e::Screen& screen, std::uint16_t y, std::uint16_t x) {
    // Read cell by cell, so `x` is a column and not a byte. A row that is blank from there on
    // gives an empty string, which the search for the question's line relies on.
    std::string text;
    for (; x < screen.cols(); ++x) text += screen.cell(x, y).text;
    return std::string(ostrel_core::text::trim(text));
}

// End to end: the program asks the model, the model has the agent run Python whose `vault.ask` the chat
// page shows as the code's own question, set apart from the agent's, and the answer prompt holds its default.
TEST(AgentConsent, TheCodesQuestionShowsMarkedWithItsDefaultInThePrompt) {
    using model_chat::json;
    e2e::TempVault v("consent-ask", "garden");
    v.write("alpha.md", "# Alpha\n");
    // `ask` is the argument of `write`, so the note cannot change before the question is answered;
    // its final text "Ann" is the default sent back.
    const char* code = "import vault\nvault.write('alpha.md', vault.ask('Name?', default='Ann'))\n";
    // The replies follow the conversation: the call to run the code, the verdict on which changes
    // the code makes, and the closing words once the call has its result.
    model_chat::ModelServer server(v.dir, json::array({model_chat::call_reply("run_python", {{"code", code}}),
                                                       model_chat::text_reply(R"({"changes": ["notes"]})"),
                                                       model_chat::text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    model_chat::set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(120, 40));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(model_chat::ask(*app, "Alpha", "Run Python that will:"));
    // A skip inside a helper returns only from that helper and is no fatal failure, so the test
    // has to leave by itself.
    if (::testing::Test::IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(model_chat::answer(*app, "Allow"));
    const std::string_view mark = "The agent's Python code asks:";
    ASSERT_TRUE(app->wait_text(mark)) << app->screen().text() << app->err_text();
    // The mark stands in italics, and the code's question comes right after it.
    const auto at = shown_at(app->screen(), mark);
    ASSERT_TRUE(at);
    EXPECT_TRUE(app->screen().cell(at->second, at->first).italic) << app->screen().text();
    // Starts below the mark and passes over blank rows. Reading from the mark's own column keeps
    // out whatever stands to the left of it on the same rows.
    std::uint16_t next = at->first + 1;
    while (next < app->screen().rows() && from_column(app->screen(), next, at->second).empty()) ++next;
    ASSERT_LT(next, app->screen().rows());
    EXPECT_EQ(from_column(app->screen(), next, at->second), "Name?") << app->screen().text();
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n");
    e2e::keep_still(*app);  // the question came by itself: y once it was on screen a moment
    app->type("y");
    ASSERT_TRUE(app->wait_text("Answer the agent")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("› Ann")) << app->screen().text();
    // Done sends the answer: an Enter typed alone, once the line was on screen a moment.
    ASSERT_TRUE(e2e::answer(*app, "\r", [&] { return !app->screen().shows("Answer the agent"); }))
        << app->screen().text();
    // The closing words show that the run is over and its result went back to the model; only then
    // must the mark be gone from the page.
    ASSERT_TRUE(app->wait_text("Done.")) << app->screen().text() << app->err_text();
    EXPECT_FALSE(app->screen().shows(mark)) << app->screen().text();
    EXPECT_TRUE(v.file_becomes("alpha.md", "Ann")) << v.read("alpha.md");
    e2e::quit_cleanly(*app);
}

}  // namespace consent_test
