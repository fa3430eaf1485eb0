// Withdrawal folders left behind: a move on a file system that cannot rename exclusively links the file to
// its new name and withdraws the old one into a folder ".qd-<pid>-<n>.out" beside it (as "retired") before
// removing it. A process that died in between leaves that folder. It is cleared when it holds no content of
// its own, and kept when it holds the only copy of a text.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::fs {

// The process id in a withdrawal folder's name ".qd-<pid>-<n>.out"; none for any other name.
std::optional<pid_t> withdrawal_owner(std::string_view name);

// Removes the withdrawal folder at `folder` when it is a folder (not a link) that holds nothing, or only a
// regular file "retired" that has another name as well (the moved file), so that removing it loses no
// content. A folder of a process still running is left alone (its move may be under way), and so is
// anything else. True when the folder is gone.
bool clear_withdrawal(const paths::Path& folder);

}  // namespace ostrel_core::fs
