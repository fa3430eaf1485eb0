// Drawing one editor into a screen area: the text (soft-wrapped or scrolled sideways) with its
// selection, search match, highlights and cursor cell, an optional line-number gutter and the status
// line. Drawing keeps the viewport on the cursor and records what it showed in the state's view.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "termkit/buffer.hpp"
#include "tevrol/state/highlight.hpp"
#include "tevrol/view/theme.hpp"

namespace tevrol::state {
class EditorState;
}

namespace tevrol::view {

class EditorView {
  public:
    // A view of the state with the default theme; the state is changed by drawing (its view record).
    explicit EditorView(state::EditorState& s) : theme_(EditorTheme::default_theme()), state_(s) {}

    EditorView& theme(EditorTheme t) {
        theme_ = std::move(t);
        return *this;
    }
    // The highlights of rows [first, end), asked for once the viewport is placed, so that only the rows
    // drawn are styled; without one the state's highlights are drawn.
    using Highlighter = std::function<std::vector<state::Highlight>(std::size_t first, std::size_t end)>;
    EditorView& highlighter(Highlighter h) {
        highlighter_ = std::move(h);
        return *this;
    }
    void render(termkit::Rect area, termkit::Buffer& buf);

  private:
    EditorTheme theme_;
    Highlighter highlighter_;
    state::EditorState& state_;
};

}  // namespace tevrol::view
