// Carrying out what the user allowed, in a child that dies right before any change of the disk (the vault's
// files and the session's alike): the session then kept says, in its items and in the history the model
// gets, what was done, what was not and what may have been made, and never leaves a change that reached the
// vault unmentioned. An edit is written whole; a Python run makes two changes, asking for each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/die_at_change.hpp"
#include "support/fake_docs.hpp"
#include "support/host_doubles.hpp"
#include "support/temp_folder.hpp"

namespace carry_out_crash_test {

using namespace ostrel_agent;
using ostrel_core::agent::Change;
using ostrel_core::paths::Path;
using ostrel_core::script::RunView;
using ostrel_test::KillRun;
using ostrel_test::KillWalk;
using Json = llm::Json;

constexpr std::string_view kIndex = "# Index\n";
constexpr std::string_view kEdited = "# Index K3\n";
constexpr std::string_view kCode = "vault.write('Index.md', ...)";
const std::vector<std::string> kRunChanges = {"# Index\nk4: set\n", "# Index\nk4: set\nk5: set\n"};

// A script host whose edits and whose run's changes reach the disk through the file layer, so that the
// child dies at each of their steps as well: an edit is written whole; each change the run is allowed
// writes the next text of `kRunChanges`.
class DiskScripts final : public ostrel_test::ScriptHostDouble {
  public:
    DiskScripts(ostrel_test::HostLog& log, Path vault) : ScriptHostDouble(log), vault_(std::move(vault)) {}

    ostrel_core::errors::Status write_file(ostrel_core::app::Core&, const Path& path, std::string text,
                                           std::optional<std::string_view>, ostrel_core::vault::write::Docs&,
                                           ostrel_core::effects::Effects&) override {
        return ostrel_core::fs::write_replacing(vault_ / path, text);
    }
    void decide(ostrel_core::app::Core&, const Path& path, std::uint8_t choice,
                ostrel_core::vault::write::Docs&, ostrel_core::effects::Effects&) override {
        if (choice > 0 && made < kRunChanges.size())
            (void)ostrel_core::fs::write_replacing(vault_ / Path("Index.md"), kRunChanges[made++]);
        views[path] = RunView{};
    }
    std::size_t made = 0;

  private:
    Path vault_;
};

struct CarryOutCrash : ::testing::Test {
    ostrel_test::TempFolder top;
    ostrel_test::FakeDocs docs;
    ostrel_core::app::Core core;
    ostrel_test::HostLog log;
    DiskScripts* scripts = nullptr;
    Agent agent;
    Path vault;
    store::Saved first;  // the session's file before the call: the user's message only

    void SetUp() override { ostrel_core::fs::set_durable(false); }
    void TearDown() override { ostrel_core::fs::set_durable(true); }

    // A vault whose Index.md holds `kIndex`, and a session whose file holds only the user's message, as the
    // pump kept it when the turn began; the model's call `name` waits for the user.
    void asked(const std::string& text, const std::string& name, const Json& args) {
        vault = Path(top.root().string() + "/vault");
        std::filesystem::create_directories(vault.bytes());
        ostrel_test::put_file(vault / Path("Index.md"), kIndex);
        auto [ok, effects] = core.vault.open_in(
            vault, *ostrel_core::paths::canonical(vault), [] {}, docs);
        ASSERT_TRUE(ok);
        core.vault.watch.reset();  // no watcher thread of this process while it forks
        auto host = std::make_unique<DiskScripts>(log, vault);
        scripts = host.get();
        core.scripts = std::move(host);
        agent.sessions_store = store::Store(Path(top.root().string() + "/data"), 7);
        agent.allowed.follow(vault);

        agent.session.id = "k";
        agent.session.title = text;
        agent.session.folder = vault;
        agent.session.items = {Item{item::User{text}}};
        agent.session.history = {llm::Message::user_text(text)};
        agent.session.marks = {Mark{0, 0}};
        agent.dirty = true;
        ASSERT_TRUE(agent.persist());
        first = *agent.sessions_store.load(vault, "k");

        const llm::ToolCall call{"c1", name, args, std::nullopt};
        agent.session.items.push_back(Item{ToolUse{name, args, std::nullopt}});
        agent.session.open =
            OpenRound{llm::Message::assistant("", "", {call}, std::nullopt, std::nullopt), {call}, {}};
    }

    std::string index_text() const {
        return ostrel_test::file_bytes(vault / Path("Index.md")).value_or("<none>");
    }
};

// What the kept session says of the call, in the chat and to the model: "none" when it does not mention
// it, else its answer as "ok: …" or "error: …"; "broken" when the file does not load or the two differ.
std::string told(const store::Store& store, const Path& vault) {
    const std::optional<store::Saved> saved = store.load(vault, "k");
    if (!saved) return "broken";
    std::string in_items = "none";
    for (const Item& entry : saved->items) {
        const auto* use = std::get_if<ToolUse>(&entry);
        if (use == nullptr) continue;
        if (!use->result) return "broken";
        in_items = *use->result ? "ok: " + **use->result : "error: " + use->result->error();
    }
    std::string in_history = "none";
    for (const Json& m : Json::parse(llm::write_history(saved->history))) {
        if (m["role"] != "user") continue;
        for (const Json& part : m["content"]) {
            if (part["type"] != "toolresult") continue;
            in_history = (part.value("is_error", false) ? "error: " : "ok: ") +
                         part["content"][0]["text"].get<std::string>();
        }
    }
    return in_items == in_history ? in_items : "broken";
}

const std::string kMayBe = "error: " + std::string(kMayBeDone);

// Runs `carry` under the kill-point matrix: at every point, what the session says fits what the vault holds.
// `done` is what it says once all went through; `outcomes` the texts Index.md may be left with, the
// original first.
template <class Carry>
void matrix(CarryOutCrash& t, const std::vector<std::string>& outcomes, const std::string& done,
            Carry carry) {
    KillRun ran;
    for (KillWalk walk; !walk.done(); walk.next(ran)) {
        const std::uint64_t k = walk.k();
        ASSERT_LT(k, 300u) << "carrying out never ends";
        SCOPED_TRACE("dies before change " + std::to_string(k));
        // The vault and the session's file as they were before the call, for every child alike.
        ostrel_test::put_file(t.vault / Path("Index.md"), kIndex);
        ASSERT_TRUE(t.agent.sessions_store.remove(t.vault, "k"));
        store::Saved first = t.first;
        const auto stamp = t.agent.sessions_store.save(t.vault, first, std::nullopt);
        ASSERT_TRUE(stamp && *stamp);
        t.agent.session.stamp = **stamp;
        const auto ended = ostrel_test::ran_to_end(k, ostrel_core::fs::real_calls(), [&] { carry(); });
        ASSERT_TRUE(ended.has_value()) << "the child did not exit";
        ran = *ended;
        const std::string on_disk = t.index_text();
        ASSERT_NE(std::ranges::find(outcomes, on_disk), outcomes.end()) << on_disk;
        const std::string said = told(t.agent.sessions_store, t.vault);
        if (ran.ended) {
            EXPECT_EQ(on_disk, outcomes.back());
            EXPECT_EQ(said, done);
        } else if (on_disk != outcomes.front()) {
            // The vault changed: the session says it was done, or that it may have been.
            EXPECT_TRUE(said == done || said == kMayBe) << said;
        } else {
            EXPECT_TRUE(said == "none" || said == kMayBe || said == done) << said;
        }
    }
}

TEST_F(CarryOutCrash, AnAllowedEditIsNeverLeftUnmentioned) {
    asked("K3 two edits", "edit", {{"path", "Index.md"}, {"old", "# Index"}, {"new", "# Index K3"}});
    tools::Edit edit;
    edit.path = Path("Index.md");
    edit.text = std::string(kEdited);
    edit.old = "# Index";
    edit.new_text = "# Index K3";
    edit.before = std::string(kIndex);
    edit.count = 1;
    const std::string done = "ok: " + edit.done();
    matrix(*this, {std::string(kIndex), std::string(kEdited)}, done, [&] {
        agent.session.asking = asking_of({Change::Edit}, edit.what(), edit.change(), 3);
        agent.pending = Pending{pending::EditAsked{edit}};
        ostrel_core::effects::Effects out;
        agent.decide(core, 1, docs, out);
        (void)agent.persist();  // the pump's keeping step after the answer
    });
}

TEST_F(CarryOutCrash, EachChangeOfAPythonRunIsNeverLeftUnmentioned) {
    asked("K4 python", "run_python", {{"code", std::string(kCode)}});
    const Path run(".agent/python-1.py");
    const std::string done = "ok: changed twice\n";
    matrix(*this, {std::string(kIndex), kRunChanges[0], kRunChanges[1]}, done, [&] {
        agent.session.asking =
            asking_of({Change::PythonNotes}, "Run Python that will: change notes", std::string(kCode), 3);
        agent.pending = Pending{pending::PythonAsked{std::string(kCode), {}}};
        ostrel_core::effects::Effects out;
        agent.decide(core, 1, docs, out);  // the run starts with nothing allowed without asking
        for (std::size_t change = 0; change < kRunChanges.size(); ++change) {
            RunView consent;
            consent.is = RunView::Is::Consent;
            consent.consent = "The code wants to change “Index.md”.";
            consent.kind = ostrel_core::script::Ask::Notes;
            scripts->views[run] = consent;
            agent.watch(core);                 // the run's question is put
            agent.decide(core, 1, docs, out);  // and allowed: the host makes the change
        }
        RunView finished;
        finished.is = RunView::Is::Finished;
        finished.output = "changed twice\n";
        scripts->views[run] = finished;
        agent.watch(core);
        (void)agent.persist();
    });
}

}  // namespace carry_out_crash_test
