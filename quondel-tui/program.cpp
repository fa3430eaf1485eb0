#include "ostrel_core/sys/large_pages.hpp"
#include "quondel_tui/main.hpp"

int main(int argc, char** argv) {
    // Before anything is set up: the restart replaces the process.
    ostrel_core::sys::restart_with_large_pages(argv);
    return quondel_tui::main(argc, argv);
}
