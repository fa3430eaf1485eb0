// Every box the program puts up, one row each: what its answers drop or send. A box is
// anything that comes up over what the user was doing and wants a key of its own: an overlay (the key
// help, a picker, a prompt, a question), the quit question, the changed-on-disk question, and the questions
// a script's run or the agent puts on their page. The router (input/router.cpp) reads the row of the box on
// top and two facts the box records when it is drawn: when (on the keys' clock, `App::key_now`) and whether
// it came by itself or the user's key of that very moment asked for it.
//
// A new box is a row here; the typing stress test drives every row (its switch has no default).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/clock/instant.hpp"
#include "ostrel_tui/pick/act.hpp"

namespace ostrel_tui::app {

class App;

enum class Box : std::uint8_t {
    Quit,           // the quit question: what could not be saved is lost
    ChangedOnDisk,  // a note changed on disk while it has an edit here: reload or overwrite
    KeyHelp,        // the keys' help
    Picker,         // a picker: the palette, the quick switcher, the move and merge pickers, settings
    Prompt,         // a prompt of the user's: a name, a rename, a message for the agent
    GitProblem,     // a git failure's notice: start a chat with the agent about it
    Conflicts,      // the conflicts a merge stopped at: a chat with the agent, or abort the merge
    AbortMerge,     // whether to abort the merge under way
    Delete,         // move a file to the trash
    RemoveProp,     // remove a property of a note
    Restore,        // put a snapshot in place of a file
    PlainHttp,      // let the agent's key go unencrypted to a base URL
    Told,           // a text to be read whole
    CommitMessage,  // the commit's message
    GitName,        // the name a commit asks for
    GitEmail,       // the e-mail a commit asks for, after the name
    Remote,         // the remote's address
    SignIn,         // the user name of a sign-in
    SignInSecret,   // the password of a sign-in
    ScriptConsent,  // a script's run asks to change the vault
    ScriptAsk,      // a script's run asks a question (`ask`, `pick`); also the picker or line answering it
    AgentAsks,      // the agent asks to make a change, or its own Python run asks a question; also the
                    // picker or line answering it
};

// What its answers do beyond closing it: nothing, drop something (text, a merge), or send or allow
// something (to the agent, a remote, a script's run).
enum class Answers : std::uint8_t { Nothing, Drop, Send };

struct BoxRow {
    Box box;
    std::string_view name;
    Answers answers;
    // What the answer that drops or sends does, as the user would say it.
    std::string_view what;
};

// The table, one row per box, in the order of `Box`.
std::span<const BoxRow> box_rows();
const BoxRow& row_of(Box box);

// The box on top, as the keys meet it: its row, when it was first drawn (none before it was), and
// whether it came by itself.
struct Up {
    Box box;
    std::optional<ostrel_core::clock::Instant> drawn;
    bool by_itself = false;
};

// The box the keys meet now: the quit question, else the changed-on-disk question, else the overlay,
// else a question on the page in front; none when nothing is up.
std::optional<Up> box_up(const App& app);

// A box a run or the agent puts on the page in front (`ScriptConsent`, `ScriptAsk`, `AgentAsks`), with
// what tells one question from the next.
struct PageBox {
    Box box;
    std::string mark;
    friend bool operator==(const PageBox&, const PageBox&) = default;
};
std::optional<PageBox> page_box(const App& app);

// After a frame: what it showed on top, so that its time of first showing is known (`Up::drawn`). A box
// covered by another (the quit question, the changed-on-disk question, an overlay over a page's question)
// is drawn anew once it is uncovered.
void boxes_drawn(App& app, bool overlay_shown);

// Every act beside a box's answers that stops, repeats, closes, removes, forgets or sends something, one
// row each, with what it acts on. The router (input/router.cpp, `deed_held`) lets one act only on a key
// typed for what the user could see: never twice from one run of keys; a picker's row or a secret's Done
// only from a run begun once its picker or prompt was drawn (and half a second after, when it came by
// itself); and, where a question of the page stands over the run or turn it acts on, only on its key typed
// alone once that question was on screen a moment.
//
// A new act is a row here; the typing stress test drives every row (its switch has no default).
enum class Deed : std::uint8_t {
    Stop,       // stop the script's run shown, or the agent's turn
    RunAgain,   // run the script shown again, ending the run it has; ask the agent again
    CloseLive,  // close the page of a run that lives, or the agent's page while it works
    Remove,     // a picker's row that deletes or removes: an agent's session, a vault of the list
    Forget,     // a picker's row that forgets: a git sign-in, a vault's sign-in, what the agent may always do
    SendSecret,  // the Done of a secret's prompt: a password or token for a remote, the agent's API key
};

// What the act acts on: the run or turn of the page in front, the item a picker's row names, or the text
// typed into the prompt in front.
enum class On : std::uint8_t { Page, Row, Field };

struct DeedRow {
    Deed deed;
    On on;
    // What was done, as the message line says it when a key typed on at once would do it again.
    std::string_view done;
};

// The list, one row per act, in the order of `Deed`.
std::span<const DeedRow> deed_rows();
const DeedRow& row_of(Deed deed);
// The row of the list that the act is, where it stands now (the page in front, the run it has, the prompt
// in front); none for an act that drops, sends, forgets or removes nothing. A picker's Enter is the row it
// takes, which the router reads from the picker.
std::optional<Deed> deed_of(const App& app, const pick::Act& act);

}  // namespace ostrel_tui::app
