#include "ostrel_agent/ask/asked.hpp"

#include <pthread.h>

#include <system_error>

namespace ostrel_agent::ask {

void start(std::function<void()> body, const Spawn& spawn) {
    auto named = [body = std::move(body)] {
        pthread_setname_np(pthread_self(), "ostrel-ag-ask");
        body();
    };
    try {
        std::thread thread = spawn ? spawn(std::move(named)) : std::thread(std::move(named));
        thread.detach();
    } catch (const std::system_error&) {
        // The body went with the thread that did not start: its channel reads as closed.
    }
}

}  // namespace ostrel_agent::ask
