// What the script runner and the agent rely on of the scripting host, named one by one as it stands, so
// that a change of any of them shows here first.
#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <type_traits>
#include <variant>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/script/host.hpp"
#include "ostrel_core/script/script.hpp"
#include "ostrel_script/host/scripts.hpp"
#include "ostrel_script/proto/proto.hpp"
#include "ostrel_script/run/run.hpp"
#include "ostrel_script/vault_module.hpp"

namespace host_interfaces_test {

namespace proto = ostrel_script::proto;
using ostrel_core::paths::Path;

// Each path is judged by its ending alone: no file is made on disk, so the check must work on the
// text of the name.
TEST(HostInterfaces, ScriptsAreFilesEndingInPyInAnyCase) {
    struct Case {
        const char* path;
        bool script;
    };
    // "x.pyc" holds ".py" but goes on after it, and "py" has the letters without the dot: neither
    // counts. "A.PY" and "x.Py" show that either letter may be upper case.
    const Case cases[] = {{"tools/fix.py", true}, {"A.PY", true},  {"x.Py", true},
                          {"x.pyc", false},       {"x.md", false}, {"py", false}};
    for (const Case& c : cases) {
        // All cases share one expectation line, so the trace is what names the failing path.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ostrel_core::script::is_script(Path(c.path)), c.script);
    }
}

// Everything here is settled while compiling: a changed signature stops the build of this test
// instead of failing when it runs.
TEST(HostInterfaces, TheCoresScriptSlotHasItsSevenOperations) {
    using Host = ostrel_core::script::Host;
    // The virtual destructor lets an implementation be deleted through a pointer to Host; without
    // it that delete would be undefined.
    static_assert(std::is_abstract_v<Host> && std::has_virtual_destructor_v<Host>);
    // Taking the address works only while the name is one accessible function without overloads,
    // and a static function would give a plain pointer and fail. For pump, clear and moved only
    // this much is held; the other four have their full signatures compared below.
    static_assert(std::is_member_function_pointer_v<decltype(&Host::pump)>);
    static_assert(std::is_member_function_pointer_v<decltype(&Host::clear)>);
    static_assert(std::is_member_function_pointer_v<decltype(&Host::moved)>);
    static_assert(std::is_member_function_pointer_v<decltype(&Host::start)>);
    static_assert(std::is_member_function_pointer_v<decltype(&Host::stop)>);
    static_assert(std::is_member_function_pointer_v<decltype(&Host::allow)>);
    static_assert(std::is_member_function_pointer_v<decltype(&Host::answer)>);
    // Serving a held call writes, moves and reports: allow and answer take the command's documents and
    // effects; stop takes no path for every run.
    using ostrel_core::app::Core;
    using ostrel_core::effects::Effects;
    using ostrel_core::vault::write::Docs;
    // The comparison is exact: a different return type, an added const or noexcept, or a reference
    // turned into a value all fail it.
    static_assert(
        std::is_same_v<decltype(&Host::allow), void (Host::*)(Core&, const Path&, bool, Docs&, Effects&)>);
    static_assert(std::is_same_v<decltype(&Host::answer),
                                 void (Host::*)(Core&, const Path&, std::string, Docs&, Effects&)>);
    static_assert(std::is_same_v<decltype(&Host::stop), void (Host::*)(Core&, const std::optional<Path>&)>);
    static_assert(
        std::is_same_v<decltype(&Host::start), void (Host::*)(Core&, const Path&, std::string,
                                                              std::optional<Path>, Docs&, Effects&)>);
}

TEST(HostInterfaces, TheShellAndTheAgentReachTheHostAndItsRuns) {
    using ostrel_core::app::Core;
    using ostrel_script::Scripts;
    namespace run = ostrel_script::run;
    static_assert(std::is_base_of_v<ostrel_core::script::Host, Scripts>);
    static_assert(std::is_same_v<decltype(&ostrel_script::install), void (*)(Core&)>);
    // Constness carries through: a const Core gives only a const Scripts, and a Scripts that can
    // be changed takes a Core that can be changed.
    static_assert(std::is_same_v<decltype(&ostrel_script::scripts), const Scripts* (*)(const Core&)>);
    static_assert(std::is_same_v<decltype(&ostrel_script::scripts_mut), Scripts* (*)(Core&)>);
    static_assert(
        std::is_same_v<decltype(&ostrel_script::run_of), const run::Run* (*)(const Core&, const Path&)>);
    // Each pair holds a path and a bool, the same two types in the same order as running_text
    // takes.
    static_assert(std::is_same_v<decltype(&ostrel_script::running),
                                 std::vector<std::pair<Path, bool>> (*)(const Core&)>);
    static_assert(std::is_same_v<decltype(&ostrel_script::running_text), std::string (*)(const Path&, bool)>);
    // The run comes back by value, so the caller owns it, and the optional leaves room for a path
    // that has no run.
    static_assert(
        std::is_same_v<decltype(&run::Runs::take), std::optional<run::Run> (run::Runs::*)(const Path&)>);
    // The views read a run's state, what it asked, its status and shown text, and its revision.
    static_assert(std::is_same_v<decltype(std::declval<const run::Run&>().rev()), std::uint64_t>);
    // Called through a const Run, so a view that may not change the run can still ask this.
    static_assert(std::is_same_v<decltype(std::declval<const run::Run&>().asked()), std::optional<run::Ask>>);
    run::Run r(Path("a.py"));
    // Read before the question is put, as the check below needs the earlier number.
    const std::uint64_t before = r.rev();
    r.ask({"Name?", {}, "n"});
    // Only growth is required, not a step of one: a reader that remembers the last revision can
    // tell that something changed.
    EXPECT_GT(r.rev(), before);
    EXPECT_EQ(r.status(), "Name?");
    // A path without a file name names nothing.
    EXPECT_EQ(ostrel_script::running_text(Path(""), false), "Script running: ");
}

TEST(HostInterfaces, WireMessagesAreTaggedInTheirOrder) {
    // A variant's type includes the order of its alternatives, so swapping two of them fails here
    // just as adding or dropping one does.
    static_assert(std::is_same_v<
                  decltype(proto::FromWorker::msg),
                  std::variant<proto::FromWorker::Out, proto::FromWorker::Call, proto::FromWorker::Done>>);
    static_assert(std::is_same_v<
                  decltype(proto::ToWorker::msg),
                  std::variant<proto::ToWorker::Start, proto::ToWorker::Return, proto::ToWorker::Raise>>);
    static_assert(std::is_same_v<decltype(proto::Limits::memory), std::uint64_t> &&
                  std::is_same_v<decltype(proto::Limits::seconds), std::uint64_t>);
    // An absent error is written out as null, not left off, and the message ends in a newline.
    EXPECT_EQ(proto::line_of(proto::FromWorker{proto::FromWorker::Done{std::nullopt}}),
              "{\"done\":{\"error\":null}}\n");
    // Both limits are required.
    EXPECT_FALSE(
        proto::read_to_worker(R"({"start":{"path":"a.py","source":"","vault":"/v","limits":{"memory":1}}})"));
    // The start message is also read as an array, its fields taken by place: path, source, vault,
    // limits. The limits keep their names inside it, so memory 1 and seconds 2 become Limits{1,
    // 2}.
    const auto start = proto::read_to_worker(R"({"start":["a.py","pass","/v",{"memory":1,"seconds":2}]})");
    // Stops the test here if nothing was read, since the next line dereferences the result.
    ASSERT_TRUE(start);
    EXPECT_EQ(std::get<proto::ToWorker::Start>(start->msg).limits, (proto::Limits{1, 2}));
}

TEST(HostInterfaces, RunsAskQuestionsAndKeepTheirText) {
    using ostrel_script::run::Ask;
    // The chain fixes the order from Notes, the lowest, to Delete, the highest; the numbers behind
    // them may change as long as the order holds.
    static_assert(Ask::Notes < Ask::Files && Ask::Files < Ask::Scripts && Ask::Scripts < Ask::Move &&
                  Ask::Move < Ask::Delete);
    using ostrel_script::run::Question;
    static_assert(std::copyable<Question> && std::equality_comparable<Question>);
    // The two differ only in their last field, so equality has to take that field in.
    EXPECT_NE((Question{"Name?", {}, "a"}), (Question{"Name?", {}, "b"}));
    const ostrel_script::run::Run run(Path("tools/fix.py"));
    EXPECT_EQ(run.text(), "");
}

// Place matters as well as name: two functions exchanged fail at both of their indexes, though the
// count still fits.
TEST(HostInterfaces, TheVaultModuleHasItsFiftyTwoFunctionsInOrder) {
    // The array's size comes from the list itself, so a new function needs its name added here at
    // its place in rows().
    const char* const names[] = {"notes",         "files",         "glob",         "read",
                                 "search",        "resolve",       "link",         "backlinks",
                                 "links",         "tags",          "properties",   "active",
                                 "ask",           "pick",          "folders",      "exists",
                                 "info",          "headings",      "templates",    "bookmarks",
                                 "base",          "query",         "base_csv",     "base_markdown",
                                 "base_views",    "canvas",        "create",       "write",
                                 "append",        "insert",        "set_property", "open",
                                 "create_folder", "daily",         "unique_note",  "insert_template",
                                 "toggle_task",   "bookmark",      "export_pdf",   "create_base",
                                 "add_view",      "set_view",      "remove_view",  "set_base_filter",
                                 "set_formula",   "create_canvas", "canvas_add",   "canvas_connect",
                                 "rename",        "move",          "trash",        "merge"};
    const auto rows = ostrel_script::vault_module::rows();
    // Must stop the test on a mismatch: with more rows than names, the loop would read past the
    // end of the array.
    ASSERT_EQ(rows.size(), std::size(names));
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, names[i]) << i;
}

}  // namespace host_interfaces_test
