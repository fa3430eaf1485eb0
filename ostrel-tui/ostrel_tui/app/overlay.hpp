// What covers the main pane: the key help, a picker, a prompt or a question, as far as the shell's own
// steps need to tell them apart (which question is up, which prompt asks).
#pragma once

#include <cstdint>
#include <string>

namespace ostrel_tui::app {

// The questions the shell puts up and takes down by itself.
enum class Question : std::uint8_t {
    Problem,     // a problem the git service reported (title, text)
    Conflicts,   // the conflicts a merge stopped at
    AbortMerge,  // whether to abort the merge under way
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
};

}  // namespace ostrel_tui::app
