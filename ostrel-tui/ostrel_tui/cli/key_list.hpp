// The key list that `--keys` prints, as Markdown.
#pragma once

#include <string>

namespace ostrel_tui::cli {

// The whole key table, one Markdown table per context, exactly as `--keys` prints it.
std::string key_list();

}  // namespace ostrel_tui::cli
