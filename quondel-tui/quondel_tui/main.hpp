// The process entry of quondel-tui: prepares the libraries, hands the arguments to the shell's entry under
// the program's fixed name and gives back its exit status.
#pragma once

namespace quondel_tui {

// The arguments as the process got them (`argv[0]` is passed over); gives the exit status 0, 1 or 2.
int main(int argc, char** argv);

}  // namespace quondel_tui
