// Faults a test build arms from the environment, so that end-to-end tests can watch the program meet them.
// QUONDEL_FAULTS holds names separated by commas, acted on in order once the vault is open:
//   edit    an unsaved edit of the note a.md (its text becomes "edited\n"), as if typed just now;
//           edit=<path> the same for the note at that vault-relative path
//   writes  every file creation, write and rename fails from then on (no edit can be saved or copied)
//   readonly  nothing inside the vault folder can be created, written or renamed from then on (as on a
//           read-only folder); the program's home stays writable; readonly=<folder> the same for that
//           folder of the vault alone
//   sessions  nothing in the agent's sessions folder can be created, written or renamed from then on (as on
//           a full disk), so what was said to the agent cannot be kept; the rest is written as usual
//   slowcheckout  each file a git check-out writes or removes takes half a second more (as with many files
//           or a slow disk), so that a file it writes anew is missing long enough for the watcher to see
//   swapfolder=<folder>  another program swaps that folder of the vault the moment the program's first
//           save of a note in it is in place: the folder moves aside to "<folder>old", a new real
//           folder takes its name, and the saved note's name in it holds another program's text
//   emptyfolder=<folder>  the same, but the new folder is empty: nothing is at the saved note's name
//   keyclock  the clock keys and boxes are timed on stands still; each F35 the test types (CSI 57398 u)
//           moves it on by a second
//   term    SIGTERM arrives before the loop runs (the program waits for it to act)
//   abort, segv, throw   the program ends that way, with the terminal taken
#pragma once

namespace quondel_tui {

// Arms the faults named in QUONDEL_FAULTS (nothing when it is unset).
void arm_faults();

}  // namespace quondel_tui
