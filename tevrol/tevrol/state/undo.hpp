// Whole-text snapshots for undo and redo.
#pragma once

#include <cstddef>
#include <deque>

#include "tevrol/lines.hpp"

namespace tevrol::state::undo {

struct UndoState {
    Lines lines;
    Position cursor;
};

// Snapshots, oldest first; never more than `limit`.
struct Stack {
    std::deque<UndoState> states;
    std::size_t limit = 100;

    void push(UndoState s) {
        states.push_back(std::move(s));
        if (states.size() > limit) states.pop_front();
    }
    bool empty() const { return states.empty(); }
    std::size_t size() const { return states.size(); }
};

}  // namespace tevrol::state::undo
