// The notes a test types in, end to end: a note opened through the quick switcher, and its editor opened
// at the end of its first line.
#pragma once

#include <string>

#include "e2e/pty_app.hpp"

namespace typed_notes {

// The note named `name` shown in the current tab through the quick switcher (a fatal failure when its
// path line does not come).
void open(e2e::PtyApp& app, const std::string& name);

// The same, then its editor open in insert mode at the end of its first line.
void edit(e2e::PtyApp& app, const std::string& name);

}  // namespace typed_notes
