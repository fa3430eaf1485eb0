// The vim layer's actions (motions, operators, text objects, visual mode and scrolling) do nothing
// until that layer is built on these records.
#include "tevrol/actions/payloads.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions {

void vim::motion::Move::execute(EditorState&) {}
void vim::operators::Operate::execute(EditorState&) {}
void vim::operators::ToggleCaseChars::execute(EditorState&) {}
void vim::operators::Join::execute(EditorState&) {}
void vim::operators::Replace::execute(EditorState&) {}
void vim::operators::Put::execute(EditorState&) {}
void vim::visual::OperateSelection::execute(EditorState&) {}
void vim::visual::SelectObject::execute(EditorState&) {}
void vim::visual::SwapEnds::execute(EditorState&) {}
void vim::visual::VisualSwitch::execute(EditorState&) {}
void vim::visual::Reselect::execute(EditorState&) {}
void vim::screen::ScrollView::execute(EditorState&) {}

}  // namespace tevrol::actions
