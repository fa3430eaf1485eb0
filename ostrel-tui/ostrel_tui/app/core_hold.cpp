/*
 * Creates and destroys the heap-held core here, where its type is complete.
 */
#include "ostrel_tui/app/core_hold.hpp"

#include <utility>

#include "ostrel_core/app/core.hpp"

namespace ostrel_tui::app {

// `owned_` must stay declared before `core`, which binds to its object.
CoreHold::CoreHold(ostrel_core::app::Core core_in)
    : owned_(std::make_unique<ostrel_core::app::Core>(std::move(core_in))), core(*owned_) {}

CoreHold::~CoreHold() = default;

}  // namespace ostrel_tui::app
