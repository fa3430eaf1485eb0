// The key list that `--keys` prints, as Markdown.
#pragma once

#include <string>

namespace ostrel_tui::cli {

// The keys the shell acts on, one table per context.
std::string key_list();

}  // namespace ostrel_tui::cli
