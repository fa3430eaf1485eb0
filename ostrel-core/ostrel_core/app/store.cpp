#include "ostrel_core/app/store.hpp"

namespace ostrel_core::app {

StoreSource defaults_source() {
    StoreSource source;
    source.open = [] { return std::make_unique<DefaultsStore>(); };
    return source;
}

}  // namespace ostrel_core::app
