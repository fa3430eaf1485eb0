#include "quondel_script/main.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The interpreter is never finalised, so its memory is still held at exit; and the leak check cannot run
// inside the sandbox (it starts a tracer, which the filter refuses).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

int main() {
    return quondel_script::main();
}
