// The vault the user opens (from a picker, a prompt or a vault just made), kept as this program's own
// change to the last vault.
#pragma once

namespace ostrel_core::app {

class Core;

// Makes the next write of the settings keep the open vault as the last one, also where the settings named
// it when this program last read or wrote them: a last vault another program wrote meanwhile does not win
// over the vault the user opened since. The base of the settings' merge names no last vault.
void chose_vault(Core& core);

}  // namespace ostrel_core::app
