/*
 * Ties the store to the settings folders of the system; load stays empty, so that load_store falls
 * back to Store::load.
 */
#include "ostrel_core/app/store.hpp"

namespace ostrel_core::app {

StoreSource system_source() {
    StoreSource source;
    source.adopt_old_name = [] {
        std::optional<paths::Path> now = settings::data_dir();
        std::optional<paths::Path> old = settings::old_data_dir();
        if (now && old) settings::adopt_old_name(*old, *now);
    };
    source.folder = [] { return settings::data_dir(); };
    return source;
}

}  // namespace ostrel_core::app
