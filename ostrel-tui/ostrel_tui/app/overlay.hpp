// What covers the main pane: the key help, a picker, a prompt or a question, as far as the shell's own
// steps need to tell them apart (which question is up, which prompt asks).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/pick/picker_state.hpp"
#include "ostrel_tui/pick/prompt.hpp"

namespace ostrel_tui::app {

// The questions the shell puts up and takes down by itself.
enum class Question : std::uint8_t {
    Problem,     // a problem the git service reported (title, text): start a chat with the agent about it
    Conflicts,   // the conflicts a merge stopped at (text: what the core says of them)
    AbortMerge,  // whether to abort the merge under way
    Delete,      // move a file to the vault's trash (path)
    RemoveProp,  // remove a property of a note (path, name)
    Restore,     // put a snapshot in place of a file (path, time, snap)
    PlainHttp,   // let the agent's API key go unencrypted to a base URL (text)
    Told,        // a text to be read whole (title, text): any answer closes it
    Other,
};

// The prompts that belong to the git panel of one vault, and the rest.
enum class Ask : std::uint8_t { CommitMessage, Name, Email, Remote, SignIn, SignInSecret, Other };

struct Overlay {
    enum class Kind : std::uint8_t { Help, Picker, Prompt, Question };
    Kind kind = Kind::Help;
    Question question = Question::Other;
    Ask ask = Ask::Other;
    // A question's title and text (already passed through `visible` where they come from outside).
    std::string title;
    std::string text;
    // The open picker (Kind::Picker) or prompt (Kind::Prompt).
    std::optional<pick::Picker> picker{};
    std::optional<pick::Prompt> prompt{};
    // What a question names: the file, the property, the snapshot's time (Unix seconds).
    std::optional<ostrel_core::paths::Path> path{};
    std::string name{};
    std::int64_t time{};
    // A restore question's snapshot: its file and its own copy of the text that was shown.
    struct SnapHeld {
        ostrel_core::paths::Path file;
        std::shared_ptr<const std::string> text;
    };
    std::optional<SnapHeld> snap{};
    // An abort question's standing of the repository: the abort is refused when it moved on meanwhile.
    std::optional<ostrel_core::git::Standing> standing{};
    // Set when the program opened it without a key of the user's (a git run's sign-in, identity or problem):
    // the stamp under which it is known as shown (`App::open_unasked`).
    std::optional<std::uint64_t> unasked{};
    // Given by the first frame that shows it (`boxes_drawn`): it tells this overlay from the one before.
    std::uint64_t serial = 0;
    // Set on a prompt that came in place of another, when its Done was given (the password after the user
    // name, the e-mail address after the name, a property's value after its name): what was typed while it
    // waits was typed for the prompt before it, which is gone, so it is dropped (`App::open_next`).
    bool follows = false;
    // Set on the user's own picker opened (`:`, Ctrl-o) in front of the changed-on-disk question: Esc closes
    // it, as it would with nothing behind it, where it turns to a question that came up over it.
    bool in_front = false;

    static Overlay asking(Question q) {
        Overlay o;
        o.kind = Kind::Question;
        o.question = q;
        return o;
    }

    static Overlay of(pick::Picker p) {
        Overlay o;
        o.kind = Kind::Picker;
        o.picker = std::move(p);
        return o;
    }
    // A prompt; the git panel's prompts are marked as such, so that they close when another vault opens.
    static Overlay of(pick::Prompt p) {
        Overlay o;
        o.kind = Kind::Prompt;
        o.ask = git_ask(p.ask.kind);
        o.prompt = std::move(p);
        return o;
    }
    static Ask git_ask(pick::AskKind k) {
        switch (k) {
            case pick::AskKind::CommitMessage:
                return Ask::CommitMessage;
            case pick::AskKind::GitName:
                return Ask::Name;
            case pick::AskKind::GitEmail:
                return Ask::Email;
            case pick::AskKind::Remote:
                return Ask::Remote;
            case pick::AskKind::SignInUser:
                return Ask::SignIn;
            case pick::AskKind::SignInSecret:
                return Ask::SignInSecret;
            default:
                return Ask::Other;
        }
    }
};

}  // namespace ostrel_tui::app
