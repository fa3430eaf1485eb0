// The runner program: the start line, the sandbox, the interpreter, the script, the done line.
#pragma once

namespace quondel_script {

// The whole program; returns its exit code: 0 after `done` (also when the script or the sandbox failed),
// 1 when no valid `start` line came.
int main();

}  // namespace quondel_script
