// Fuzz entry point for session files: nothing crashes on deep, broken or hostile JSON; a file that loads is
// written back into a text that loads into the same session and is written again byte for byte; its head,
// read through the list's buffered reader, agrees with it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostrel_agent/store/saved.hpp"

namespace session_fuzz {

// The head of the bytes, read from a file in memory.
std::optional<ostrel_agent::store::Head> head_of(std::string_view text) {
    int fd = ::memfd_create("session", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        std::abort();
    }
    auto head = ostrel_agent::store::read_head(fd);
    ::close(fd);
    return head;
}

}  // namespace session_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrel_agent::store;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto head = session_fuzz::head_of(text);
    auto saved = read_saved(text);
    if (!saved) return 0;
    if (!head || head->title != saved->title || head->updated != saved->updated ||
        head->stamp() != saved->stamp()) {
        std::abort();
    }
    const std::string once = to_json(*saved);
    auto again = read_saved(once);
    if (!again || !(*again == *saved) || to_json(*again) != once) std::abort();
    return 0;
}
