// The messages typed for the agent that an ending the user could not be asked about (a hang-up, a
// terminating signal) took away unsent: kept in the vault's sessions folder, which is the owner's alone,
// for the next start on that vault to put back into the message prompt. One JSON array of the texts, oldest
// first; it is read once and removed once its texts are back where the user types.
#pragma once

#include <string>
#include <vector>

#include "ostrel_agent/store/store.hpp"

namespace ostrel_agent::store {

// The file of the vault's unsent messages; none when the data folder is unknown. Its name has no ".json",
// so the session list never takes it for a session.
std::optional<Path> unsent_file(const Store& store, const Path& vault);

// Adds the texts after those the file holds already (another program's, or this one's not yet taken back),
// under the folder's lock; the file and the folder are made private. Nothing to add touches nothing.
[[nodiscard]] Status keep_unsent(const Store& store, const Path& vault,
                                 const std::vector<std::string>& texts);

// The texts kept for the vault, oldest first; empty when there are none. A file that is no list of texts
// gives its whole text as one, so that nothing typed is lost to damage; one that cannot be read as text
// gives the error, and stays.
[[nodiscard]] Result<std::vector<std::string>> read_unsent(const Store& store, const Path& vault);

// Removes the file once its texts are back in the prompt; a file already gone is a success.
[[nodiscard]] Status drop_unsent(const Store& store, const Path& vault);

}  // namespace ostrel_agent::store
