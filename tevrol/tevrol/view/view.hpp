// Drawing one editor into a screen area: the text (soft-wrapped or scrolled sideways) with its
// selection, search match, highlights and cursor cell, an optional line-number gutter and the status
// line. Drawing keeps the viewport on the cursor and records what it showed in the state's view.
#pragma once

#include "termkit/buffer.hpp"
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
    void render(termkit::Rect area, termkit::Buffer& buf);

  private:
    EditorTheme theme_;
    state::EditorState& state_;
};

}  // namespace tevrol::view
