// The agent panel's actions against a fake agent: what the message prompt sends or carries out, the
// endpoint's fields, the keys' and settings rows' actions, the pickers that ask the agent, and the question
// before the API key goes unencrypted.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/picking/agent.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "ostrel_tui/questions/question.hpp"
#include "support/app_setup.hpp"
#include "support/fake_agent.hpp"

namespace agent_panel_test {

namespace A = ostrel_core::agent;
namespace pick = ostrel_tui::pick;
namespace picking = ostrel_tui::picking;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::FakeAgent;
using pick::Act;
using pick::AgentAct;
using pick::AskKind;
using pick::PickKind;
using Calls = std::vector<std::string>;

// An App on a vault with the fake agent in the core's slot, set up with an endpoint.
class AgentPanel : public ::testing::Test {
  protected:
    // The vault is opened before the agent is placed, and the endpoint is filled in before any
    // action runs, so the tests start from the same base URL, model and context of 9000.
    void SetUp() override {
        setup.start({"a.md"});
        auto fake = std::make_unique<FakeAgent>();
        // The raw pointer is taken while the unique_ptr still owns the fake; after the move below,
        // `fake` is empty and the core owns the object.
        agent = fake.get();
        // These values are written out again in kSaved and in the expected save lines below, so a
        // change here has to be made there too.
        agent->shown.endpoint = {A::Endpoint::Kind::OpenAi, "https://api.example/v1", "small", 9000,
                                 A::Endpoint::Effort::Default};
        app().core.agent = std::move(fake);
    }
    App& app() { return setup.app(); }
    // Hands an action straight to agent_act, without going through a key or a picker row. What
    // `number` means depends on the action: the field to edit, the kind of change to take back, or
    // a model's context size. `text` and `more` carry names, such as a provider and its model for
    // Import.
    void act(AgentAct what, std::uint64_t number = 0, std::string text = {}, std::string more = {}) {
        Act a = Act::of_agent(what);
        a.number = number;
        a.text = std::move(text);
        a.more = std::move(more);
        picking::agent_act(app(), a);
    }
    // Sends one key press per byte, so it fits ASCII text only: a character of several UTF-8 bytes
    // would arrive as several wrong ones. The cast through unsigned char keeps a byte above 127
    // from turning into a negative value first.
    void type(std::string_view text) {
        for (const char c : text) {
            ostrel_tui::input::on_key(
                app(), termkit::KeyEvent{termkit::KeyCode::Char, static_cast<unsigned char>(c), 0,
                                         termkit::Modifiers{0}, termkit::KeyKind::Press});
        }
    }
    // For keys that carry no character, such as Enter, Esc and Backspace; the code point stays 0.
    void key(termkit::KeyCode code) {
        ostrel_tui::input::on_key(
            app(), termkit::KeyEvent{code, 0, 0, termkit::Modifiers{0}, termkit::KeyKind::Press});
    }
    // Gives nullptr both without an overlay and with an overlay that holds something else. The
    // pointer leads into the overlay itself, so it must not be kept across a key or action that
    // may replace or close it; the tests call this again each time.
    const pick::Prompt* prompt() {
        return app().overlay ? app().overlay->prompt ? &*app().overlay->prompt : nullptr : nullptr;
    }
    // The same as prompt(), with the same short life of the pointer, for an overlay that holds a
    // picker.
    const pick::Picker* picker() {
        return app().overlay ? app().overlay->picker ? &*app().overlay->picker : nullptr : nullptr;
    }
    // The label of the open picker's selected row; empty without one.
    std::string selected() {
        // The rows are built anew from the app's present state, so the label is what the selection
        // points at now. A selection past the last row gives an empty label instead of reading out
        // of range.
        const pick::Picker* p = picker();
        if (p == nullptr) return {};
        const std::vector<pick::Item> rows = picking::items(app(), *p);
        return p->sel < rows.size() ? rows[p->sel].label : std::string();
    }
    // An empty result can mean no message or a message with no text; the tests use it as "nothing
    // was said".
    std::string message() { return app().msg ? app().msg->text : std::string(); }

    AppSetup setup;
    // Not owned: the core's agent slot holds the fake, and this pointer is good as long as the
    // slot is not filled again.
    FakeAgent* agent = nullptr;
};

// The beginning of the line the fake records when the endpoint from SetUp is saved. It stops at
// the context, so that a test can add its own value and the key's part, for example "9000
// key=sk-new".
constexpr const char* kSaved = "save base=https://api.example/v1 model=small kind=0 effort=0 context=";

// What a slash command means is scripted in the fake, so this checks what the panel does with the
// meaning: carry it out, say a reply, or send a skill's text. Text that is no command is sent with
// the blanks around it removed, and blanks alone are refused.
TEST_F(AgentPanel, TheMessagePromptSendsTextAndCarriesOutCommands) {
    struct Case {
        const char* typed;
        Calls calls;
        // Messages sent are recorded apart from the other calls. Comparing both lists shows that a
        // command was not sent as a message as well, and that a message caused no other call.
        std::vector<std::string> sent;
        std::optional<std::string> refused;
    } const cases[] = {
        {" \t ", {}, {}, "Type a message."},
        {"  what links here?  ", {}, {"what links here?"}, std::nullopt},
        {"/model big",
         {"set_model big", "say This session asks the model “big” from now on."},
         {},
         std::nullopt},
        {"/model", {"say This session asks the model “small”."}, {}, std::nullopt},
        {"/new", {"new_session"}, {}, std::nullopt},
        {"/retry", {"retry"}, {}, std::nullopt},
        {"/compact", {"compact"}, {}, std::nullopt},
        {"/nope", {"say There is no command “/nope”."}, {}, std::nullopt},
        {"/tidy", {}, {"Tidy the note up."}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        agent->calls.clear();
        agent->sent.clear();
        // Each entry is the whole typed text with its meaning: "/model big" names a model and
        // switches to it, while "/model" with an empty argument asks which one is in use.
        agent->commands = {{"/model big", {A::Slash::Is::Model, "big"}},
                           {"/model", {A::Slash::Is::Model, ""}},
                           {"/new", {A::Slash::Is::New, ""}},
                           {"/retry", {A::Slash::Is::Retry, ""}},
                           {"/compact", {A::Slash::Is::Compact, ""}},
                           {"/nope", {A::Slash::Is::Reply, "There is no command “/nope”."}},
                           {"/tidy", {A::Slash::Is::Send, "Tidy the note up."}}};
        // The "/model" case comes after "/model big" and expects “small”, the endpoint's model; a
        // model left chosen for the session would be named instead.
        agent->shown.chosen_model.reset();
        agent->shown.busy = false;  // the retry before began a turn
        act(AgentAct::Write);
        ASSERT_NE(prompt(), nullptr);
        EXPECT_EQ(prompt()->ask.kind, AskKind::AgentMessage);
        type(c.typed);
        key(termkit::KeyCode::Enter);
        EXPECT_EQ(agent->calls, c.calls);
        EXPECT_EQ(agent->sent, c.sent);
        if (c.refused) {
            // Refused in place: the prompt stays with what was typed and says why.
            ASSERT_NE(prompt(), nullptr);
            EXPECT_EQ(prompt()->notice, c.refused);
            EXPECT_EQ(prompt()->field.text, c.typed);
            // A refused prompt is still open, so it is dropped here to let the next case start
            // with an empty field.
            app().overlay.reset();
        } else {
            EXPECT_FALSE(app().overlay.has_value());
        }
    }
}

// The prompt opens all the same, so that what is typed next goes into it and not to the tab as its keys;
// the prompt and the message line say why the message cannot go now.
TEST_F(AgentPanel, WritingWhileTheAgentCannotTakeAMessageShowsWhy) {
    // The second notice has two lines. A prompt's notice and the message line are one line each,
    // so the line break is expected to become a space.
    const std::pair<const char*, const char*> cases[] = {
        {"The agent is not set up: give it an endpoint in the settings.",
         "The agent is not set up: give it an endpoint in the settings."},
        {"The agent is not available: its endpoint does not answer.\nConnection refused",
         "The agent is not available: its endpoint does not answer. Connection refused"},
    };
    for (const auto& [notice, line] : cases) {
        SCOPED_TRACE(line);
        // The prompt of the case before is still open, as nothing closed it; clearing it makes
        // sure the one examined below was opened by this Write.
        app().overlay.reset();
        agent->shown.notice = notice;
        act(AgentAct::Write);
        ASSERT_TRUE(app().overlay && app().overlay->prompt);
        EXPECT_EQ(app().overlay->prompt->ask.kind, pick::AskKind::AgentMessage);
        EXPECT_EQ(app().overlay->prompt->notice, std::optional<std::string>(line));
        EXPECT_EQ(message(), line);
    }
}

// A message typed while the agent cannot take one is never thrown away: Done leaves it in the prompt, which
// says why and that it stays; nothing reaches the agent. The same for a skill's text and for /retry.
TEST_F(AgentPanel, AMessageTheAgentCannotTakeNowStaysInThePrompt) {
    const std::pair<const char*, const char*> notices[] = {
        {"The agent is not set up: give it an endpoint in the settings.",
         "The agent is not set up: give it an endpoint in the settings."},
        {"The agent is not available: its endpoint does not answer.\nConnection reset",
         "The agent is not available: its endpoint does not answer. Connection reset"},
    };
    // With these two entries the three typed texts take three different ways: a plain message, a
    // skill's text to send and a command to carry out. None of them may get past the notice.
    agent->commands = {{"/retry", {A::Slash::Is::Retry, ""}}, {"/tidy", {A::Slash::Is::Send, "Tidy up."}}};
    for (const auto& [notice, line] : notices) {
        for (const char* typed : {"what links here?", "/tidy", "/retry"}) {
            SCOPED_TRACE(std::string(line) + " / " + typed);
            app().overlay.reset();
            agent->calls.clear();
            agent->sent.clear();
            agent->shown.notice = notice;
            act(AgentAct::Write);
            ASSERT_NE(prompt(), nullptr);
            type(typed);
            key(termkit::KeyCode::Enter);
            ASSERT_NE(prompt(), nullptr);
            // The field keeps what was typed, so "/tidy" stays "/tidy" and is not replaced by
            // "Tidy up.", the text it stands for.
            EXPECT_EQ(prompt()->field.text, typed);
            EXPECT_EQ(
                prompt()->notice,
                std::string(line) + " The message stays here: press Enter again once the agent can take it.");
            EXPECT_TRUE(agent->sent.empty());
            EXPECT_TRUE(agent->calls.empty());
        }
    }
    // Once the agent can take it, Enter sends what stayed.
    agent->shown.notice.reset();
    // The last round of the loops typed "/retry" and its prompt is still open. Nothing is typed
    // again here, so the one "retry" call can come only from the text that stayed.
    key(termkit::KeyCode::Enter);
    EXPECT_FALSE(app().overlay.has_value());
    EXPECT_EQ(agent->calls, Calls{"retry"});
}

// The four cases follow the order of the checks. A notice or a running turn stops the action
// before the agent is called, so `calls` is empty; otherwise the agent is asked, and it may still
// answer that there is nothing to repeat.
TEST_F(AgentPanel, AskingAgainSaysWhyWhenTheAgentCannot) {
    struct Case {
        const char* what;
        std::optional<std::string> notice;
        bool busy;
        // What the fake answers to a retry: whether a turn began. It has no effect in the first
        // two cases, which do not get as far as the call.
        bool starts;
        Calls calls;
        std::string message;
    } const cases[] = {
        {"the endpoint does not answer",
         "The agent is not available: its endpoint does not answer.\nConnection refused",
         false,
         true,
         {},
         "The agent is not available: its endpoint does not answer. Connection refused"},
        {"a turn runs",
         std::nullopt,
         true,
         true,
         {},
         "The agent is still at work: stop it first to ask again."},
        {"nothing to ask again",
         std::nullopt,
         false,
         false,
         {"retry"},
         "There is no answer to ask again for."},
        {"asked again", std::nullopt, false, true, {"retry"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent->calls.clear();
        // The last case expects no message at all, so the one from the case before has to be gone.
        app().msg.reset();
        agent->shown.notice = c.notice;
        agent->shown.busy = c.busy;
        agent->retry_starts = c.starts;
        act(AgentAct::Retry);
        EXPECT_EQ(agent->calls, c.calls);
        EXPECT_EQ(message(), c.message);
    }
}

// The highest size taken is 4294967295, which is 2^32 - 1; one more is refused. Blanks around the
// number and a single leading plus are accepted, and an empty field is saved as "-", meaning no
// size is set.
TEST_F(AgentPanel, ContextSizesAreNumbersAboveZeroWithin32Bits) {
    struct Case {
        const char* typed;
        std::optional<std::string> saved;  // the context saved; none: refused
    } const cases[] = {
        {"+5", "5"},
        {" 42 ", "42"},
        {"4294967295", "4294967295"},
        {"", "-"},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"12a", std::nullopt},
        {"4294967296", std::nullopt},
        {"+", std::nullopt},
        {"++5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        agent->calls.clear();
        // A case that succeeds changes the fake's endpoint, for example to 5 after "+5", so the
        // size is put back for the prefilled text checked below.
        agent->shown.endpoint.context_size = 9000;
        // Field numbers as used in these tests: 0 is the base URL, 1 the API key, 2 the model and
        // 3 the context size.
        act(AgentAct::Field, 3);
        ASSERT_NE(prompt(), nullptr);
        EXPECT_EQ(prompt()->field.text, "9000");
        key(termkit::KeyCode::Backspace);  // the prefilled text is fresh: one key clears it
        type(c.typed);
        key(termkit::KeyCode::Enter);
        if (c.saved) {
            // For "+5" the whole line ends in "context=5 key unchanged": the number is saved as
            // parsed, not as typed, and editing one field leaves the key alone. Afterwards the
            // settings are open again on the row that was edited.
            EXPECT_EQ(agent->calls, Calls{std::string(kSaved) + *c.saved + " key unchanged"});
            EXPECT_EQ(selected(), "Agent: Context size");
        } else {
            EXPECT_TRUE(agent->calls.empty());
            ASSERT_NE(prompt(), nullptr);
            EXPECT_EQ(prompt()->notice, "Type a number of tokens, or nothing.");
        }
        // Either the settings or the refused prompt is open at this point; both have to go before
        // the next case opens its field.
        app().overlay.reset();
    }
}

// Each case edits one field and expects the others in the save line to be unchanged. The key's
// prompt opens empty although the other fields show their present value, so a stored key cannot be
// read from it.
TEST_F(AgentPanel, FieldPromptsAndTheKeyThatIsNeverShown) {
    struct Case {
        std::uint8_t field;
        const char* shown;  // the prompt's text when it opens
        const char* typed;
        Calls calls;
        const char* row;  // the settings row selected afterwards
    } const cases[] = {
        {0,
         "https://api.example/v1",
         "http://127.0.0.1:8080/v1",
         {"save base=http://127.0.0.1:8080/v1 model=small kind=0 effort=0 context=9000 key unchanged"},
         "Agent: Base URL"},
        {2,
         "small",
         "big",
         {"save base=https://api.example/v1 model=big kind=0 effort=0 context=9000 key unchanged"},
         "Agent: Model"},
        {1, "", "sk-new", {std::string(kSaved) + "9000 key=sk-new"}, "Agent: API key"},
        // Enter on the empty key prompt leaves the key as it is: nothing is saved.
        {1, "", "", {}, "Agent: API key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        agent->calls.clear();
        // The first two cases save a new base URL and a new model. Without putting them back, the
        // prefilled text and the save lines of later cases would not match.
        agent->shown.endpoint.base_url = "https://api.example/v1";
        agent->shown.endpoint.model = "small";
        act(AgentAct::Field, c.field);
        ASSERT_NE(prompt(), nullptr);
        // The key's Done gives it only from keys typed once its prompt was on screen.
        setup.box_seen();
        EXPECT_EQ(prompt()->field.text, c.shown);
        EXPECT_EQ(prompt()->secret(), c.field == 1);
        // The first key clears the prefilled text, so this is pressed only where there is some;
        // otherwise the typed text alone makes up the field.
        if (*c.shown != '\0') key(termkit::KeyCode::Backspace);
        type(c.typed);
        key(termkit::KeyCode::Enter);
        EXPECT_EQ(agent->calls, c.calls);
        EXPECT_EQ(selected(), c.row);
        app().overlay.reset();
    }
}

// Each press saves the endpoint with the next level. From effort 0 the five presses give 1, 2, 3,
// 4 and 0, so calls[3] holds the highest level and calls[4] shows the step back to the start.
TEST_F(AgentPanel, EffortGoesRoundItsFiveLevelsAndKindBetweenTwo) {
    for (int i = 1; i <= 5; ++i) act(AgentAct::Effort);
    EXPECT_EQ(agent->shown.endpoint.effort, A::Endpoint::Effort::Default);
    ASSERT_EQ(agent->calls.size(), 5u);
    EXPECT_NE(agent->calls[3].find("effort=4"), std::string::npos);
    EXPECT_NE(agent->calls[4].find("effort=0"), std::string::npos);
    act(AgentAct::Kind);
    EXPECT_EQ(agent->shown.endpoint.kind, A::Endpoint::Kind::Anthropic);
    act(AgentAct::Kind);
    EXPECT_EQ(agent->shown.endpoint.kind, A::Endpoint::Kind::OpenAi);
}

// Goes through the Enter key on a settings row instead of act(), so it also covers the way from
// the row to its action, and that the settings come back on the same row.
TEST_F(AgentPanel, SettingsRowsReachTheAgentAndComeBack) {
    ostrel_tui::app::open_picker(app(), PickKind::Settings);
    // The row is found by its label, so the test does not depend on how many settings stand above
    // it.
    app().overlay->picker->sel = picking::settings_on(app(), "Agent: Reasoning effort").sel;
    key(termkit::KeyCode::Enter);
    EXPECT_EQ(agent->shown.endpoint.effort, A::Endpoint::Effort::Low);
    EXPECT_EQ(selected(), "Agent: Reasoning effort");
    // The selection is set on the picker that is open now; the action before may have put a new
    // one in the place of the first.
    app().overlay->picker->sel = picking::settings_on(app(), "Agent: Test connection").sel;
    key(termkit::KeyCode::Enter);
    // Only the last call is compared, because the effort change above has already recorded a save.
    EXPECT_EQ(agent->calls.back(), "test");
    EXPECT_EQ(selected(), "Agent: Test connection");
}

// The fake answers the save with AskPlainHttp, which makes the panel ask. Yes adds a second call
// that allows this one address; No adds none, so the save stays the only call.
TEST_F(AgentPanel, AKeyGoingUnencryptedIsAskedAbout) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        agent->calls.clear();
        agent->saving = A::Saved::AskPlainHttp;
        act(AgentAct::Field, 0);
        key(termkit::KeyCode::Backspace);
        type("http://192.0.2.1/v1");
        key(termkit::KeyCode::Enter);
        // The endpoint is saved either way; the question stands in front of the settings.
        ASSERT_EQ(agent->calls.size(), 1u);
        ASSERT_TRUE(app().overlay.has_value());
        EXPECT_EQ(app().overlay->question, ostrel_tui::app::Question::PlainHttp);
        // The overlay keeps the address the question is about, and a Yes passes the same address
        // on to allow_plain_http.
        EXPECT_EQ(app().overlay->text, "http://192.0.2.1/v1");
        ostrel_tui::questions::answer(app(),
                                      Act::of(Act::Kind::Reply, yes ? pick::Answer::Yes : pick::Answer::No));
        EXPECT_FALSE(app().overlay.has_value());
        EXPECT_EQ(agent->calls.size(), yes ? 2u : 1u);
        // With No there is one call in the list, so its last and first entry are the same: the
        // save and nothing after it.
        EXPECT_EQ(agent->calls.back(), yes ? "allow_plain_http http://192.0.2.1/v1" : agent->calls.front());
    }
    // The contrast: when the save answers Done, no question comes and the settings open at once.
    // Enter is pressed on the prefilled address as it stands.
    agent->calls.clear();
    agent->saving = A::Saved::Done;
    act(AgentAct::Field, 0);
    key(termkit::KeyCode::Enter);
    EXPECT_EQ(selected(), "Agent: Base URL");
}

// The state is built up step by step and not cleared in between, which also shows which question
// comes first. With no question there is a message; a question without options opens a prompt, one
// with options a picker, and a permission to give opens the picker for that.
TEST_F(AgentPanel, AnswerOpensWhatTheAgentAsks) {
    act(AgentAct::Answer);
    EXPECT_FALSE(app().overlay.has_value());
    EXPECT_EQ(message(), "The agent asks for nothing here.");

    agent->shown.question = A::ScriptQuestion{"Overwrite \x1b[2Jit?", {}, true, "yes"};
    act(AgentAct::Answer);
    ASSERT_NE(prompt(), nullptr);
    EXPECT_EQ(prompt()->ask.kind, AskKind::AgentReply);
    EXPECT_EQ(prompt()->field.text, "yes");
    // Fresh means that the first key typed replaces the suggested "yes"; Enter alone would accept
    // it.
    EXPECT_TRUE(prompt()->field.fresh);
    // The question comes from the model's script: shown, but no escape of it reaches the terminal.
    EXPECT_EQ(prompt()->hint(app().core).find('\x1b'), std::string::npos);
    EXPECT_NE(prompt()->hint(app().core).find("Overwrite"), std::string::npos);

    // The same question with options to choose from now opens a picker in place of the prompt that
    // is still open.
    agent->shown.question->options = {"red", "green"};
    act(AgentAct::Answer);
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->kind.kind, PickKind::AgentPick);

    // The script's question is still set here, so getting AgentAllow shows that a permission
    // question goes before it.
    agent->shown.asking = A::Asking{"Edit a.md", "diff", {A::Change::Edit}, 3};
    act(AgentAct::Answer);
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->kind.kind, PickKind::AgentAllow);
}

// The action's number is the value of the kind of change. Taking back 7 removes Git from the list
// and leaves Edit.
TEST_F(AgentPanel, TakingBackWhatIsAlwaysAllowed) {
    agent->shown.always = {A::Change::Edit, A::Change::Git};
    act(AgentAct::Revoke, 7);
    EXPECT_EQ(agent->calls, Calls{"set_always 7 off"});
    EXPECT_EQ(agent->shown.always, std::vector<A::Change>{A::Change::Edit});
    act(AgentAct::Revoke, 99);  // no such kind
    // The count is still 1 from the call above: a number that stands for no kind is dropped before
    // it reaches the agent.
    EXPECT_EQ(agent->calls.size(), 1u);
    // From here the fake refuses the change with this text, and the panel has to pass it on word
    // for word as its message.
    agent->always_refused = "agent-allowed.json could not be written (disk full)";
    act(AgentAct::Revoke, 0);
    EXPECT_EQ(message(), "agent-allowed.json could not be written (disk full)");
}

// The list is asked for once when the picker opens, and a tick while it is open must not ask
// again. After Esc two ticks are run, to show that letting go happens once and is not repeated.
TEST_F(AgentPanel, TheModelsPickerAsksWhenItOpensAndLetsGoWhenItCloses) {
    ostrel_tui::app::open_picker(app(), PickKind::AgentModels);
    EXPECT_EQ(agent->calls, Calls{"list_models"});
    app().tick(ostrel_core::clock::source().instant());
    EXPECT_EQ(agent->calls, Calls{"list_models"});
    key(termkit::KeyCode::Esc);
    app().tick(ostrel_core::clock::source().instant());
    app().tick(ostrel_core::clock::source().instant());
    EXPECT_EQ(agent->calls, (Calls{"list_models", "close_models"}));
}

// A model that comes with a context size replaces the endpoint's, as with 128000. A size of 0
// keeps the 9000 already there and does not save a 0.
TEST_F(AgentPanel, TakingAModelSavesItWithItsContext) {
    struct Case {
        std::uint64_t context;
        const char* saved;
    } const cases[] = {
        {128000, "save base=https://api.example/v1 model=big kind=0 effort=0 context=128000 key unchanged"},
        {0, "save base=https://api.example/v1 model=big kind=0 effort=0 context=9000 key unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        agent->calls.clear();
        // The first case saves 128000 into the fake's endpoint; the second one expects to find
        // 9000.
        agent->shown.endpoint.context_size = 9000;
        act(AgentAct::Model, c.context, "big");
        // The order counts: the endpoint is saved first, then the list of models is let go, even
        // though no picker was open here.
        EXPECT_EQ(agent->calls, (Calls{c.saved, "close_models"}));
        EXPECT_EQ(selected(), "Agent: Model");
    }
}

TEST_F(AgentPanel, ImportingTakesTheEndpointFoundOnly) {
    // One endpoint to find, made up of the provider, the model, the label shown and the base URL.
    // Import looks it up by provider and model.
    agent->found = std::vector<A::Imported>{{"lab", "big", "lab · big", "http://lab.test:8080/v1"}};
    act(AgentAct::Import, 0, "lab", "gone");  // no longer in opencode's settings: nothing at all
    EXPECT_EQ(agent->calls, Calls{"take_import lab gone"});
    EXPECT_FALSE(app().overlay.has_value());
    EXPECT_EQ(message(), "");

    agent->calls.clear();
    act(AgentAct::Import, 0, "lab", "big");
    // The imported endpoint brings no context size, so the line has "context=-" and the 9000 of
    // the old endpoint is not carried over.
    EXPECT_EQ(agent->calls,
              (Calls{"take_import lab big",
                     "save base=http://lab.test:8080/v1 model=big kind=0 effort=0 context=- key unchanged"}));
    EXPECT_EQ(message(), "Taken from opencode: the model “big” of its provider “lab”.");
    EXPECT_EQ(selected(), "Agent: Import from opencode");

    // Without a key: why, and what to do, is a notice of its own, read whole however long it is (the message
    // line cuts it at the screen's width).
    app().overlay.reset();
    agent->import_no_key =
        "Its API key was not taken: opencode names it by the environment variable “LAB_SECRET_NAME”, and a "
        "key is taken only from one whose name ends in _KEY or _TOKEN. Type the key in the settings (Agent: "
        "API key).";
    act(AgentAct::Import, 0, "lab", "big");
    // The notice is a pair: the same success text as above comes first, and the agent's reason
    // about the key second.
    ASSERT_TRUE(app().git_told);
    EXPECT_EQ(app().git_told->first, "Taken from opencode: the model “big” of its provider “lab”.");
    EXPECT_EQ(app().git_told->second, agent->import_no_key);
    EXPECT_FALSE(app().overlay.has_value());  // the notice opens at once, not behind the settings
    // Cleared together with the overlay so that the failing import below starts with nothing open
    // or waiting.
    app().git_told.reset();

    app().overlay.reset();
    // When the lookup itself fails, the error's text is shown as the message and the settings are
    // not opened, unlike the silent result for an endpoint that is gone.
    agent->found = std::unexpected(ostrel_core::errors::Error::own(
        ostrel_core::errors::ErrorKind::InvalidData, "opencode's settings could not be read."));
    act(AgentAct::Import, 0, "lab", "big");
    EXPECT_EQ(message(), "opencode's settings could not be read.");
    EXPECT_FALSE(app().overlay.has_value());
}

// The core's agent slot is left empty here. The actions listed have to return without opening
// anything or leaving a message, since there is no agent to read a state from.
TEST(AgentPanelWithoutAnAgent, NothingHappens) {
    AppSetup s;
    s.start({"a.md"});
    for (const AgentAct what :
         {AgentAct::Write, AgentAct::Answer, AgentAct::Kind, AgentAct::Effort, AgentAct::Test,
          AgentAct::Revoke, AgentAct::Field, AgentAct::Model, AgentAct::Import, AgentAct::Retry}) {
        picking::agent_act(s.app(), Act::of_agent(what));
        EXPECT_FALSE(s.app().overlay.has_value());
        EXPECT_FALSE(s.app().msg.has_value());
    }
    // A message goes to the empty slot as it stands: no command is read, nothing is added.
    const auto sent = picking::agent_submit(s.app(), "/model x");
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(sent->empty());
}

}  // namespace agent_panel_test
