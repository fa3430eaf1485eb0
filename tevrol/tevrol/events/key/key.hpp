// The key handler of an editor: turns keys into actions through the binding table, with vim counts,
// multi-key sequences and keys that wait for a character (f, t, r).
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "tevrol/actions/action.hpp"
#include "tevrol/events/key/input.hpp"
#include "tevrol/state/mode.hpp"

namespace tevrol::state {
class EditorState;
}

namespace tevrol::events::key {

// The key of a binding: a mode and a key sequence.
struct KeyEventRegister {
    state::EditorMode mode = state::EditorMode::Normal;
    std::vector<KeyInput> keys;
    friend bool operator==(const KeyEventRegister&, const KeyEventRegister&) = default;
};

struct KeyEventRegisterHash {
    std::size_t operator()(const KeyEventRegister& r) const;
};

using Bindings = std::unordered_map<KeyEventRegister, actions::Action, KeyEventRegisterHash>;

// The vim binding table: the base list, then the generated bindings, which replace base bindings with
// the same mode and keys.
Bindings vim_keybindings();

class KeyEventHandler {
  public:
    explicit KeyEventHandler(Bindings b) : bindings(std::move(b)) {}

    // Handles one key.
    void on_event(KeyInput key, state::EditorState& state);
    // Back to idle: no pending keys, nothing waiting, no counts.
    void reset();
    // Appends the key to `pending` and looks the sequence up.
    std::optional<actions::Action> get(const KeyInput& key, state::EditorMode mode);
    // Whether some binding of the mode begins with `pending` followed by this key.
    bool continues(const KeyInput& key, state::EditorMode mode) const;

    // The count typed before a command, and the one typed after the first key of a sequence (d 3 w).
    std::optional<std::size_t> count;
    std::optional<std::size_t> op_count;
    // A bound action whose character slot waits for the next key.
    std::optional<actions::Action> waiting;
    std::vector<KeyInput> pending;
    Bindings bindings;

  private:
    void apply_counts(actions::Action& action);
};

}  // namespace tevrol::events::key
