/*
 * Puts pasted text into the clip and then applies it as the mode demands; Search mode goes no
 * further. The clip is filled first, since Insert mode moves the string away.
 */
#include "tevrol/actions/payloads.hpp"
#include "tevrol/events/events.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::events::paste {

void PasteEventHandler::on_event(std::string text, state::EditorState& state) {
    state.clip->set_text(text);
    switch (state.mode) {
        case state::EditorMode::Normal:
            state.execute_recorded(actions::Put{std::nullopt, false});
            break;
        case state::EditorMode::Insert:
            state.execute_recorded(actions::InsertText{std::move(text)});
            break;
        case state::EditorMode::Visual:
            actions::PasteOverSelection{}.execute(state);
            break;
        case state::EditorMode::Search:
            break;
    }
}

}  // namespace tevrol::events::paste
