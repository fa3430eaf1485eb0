#include "quondel_tui/main.hpp"

int main(int argc, char** argv) {
    return quondel_tui::main(argc, argv);
}
