// Fuzz entry point for the runner's output as the app reads it (`WorkerLines`): any bytes, cut into reads
// at any place, give the same items as when they are read at once, each within its bounds, without a
// crash. The first three bytes choose the bounds: the longest line that may be a message, what is kept of
// one that is none, and the room left for printed text; the rest is the output.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_script/proto/worker_lines.hpp"

namespace worker_lines_fuzz {

using ostrel_script::proto::WorkerLines;
using Kind = WorkerLines::Item::Kind;

struct Bounds {
    std::size_t longest;
    std::size_t kept;
    std::size_t room;
};

// The items, each as its kind, whether it was cut and its text, read in reads that end at `cuts` (and at
// the end); as the app reads: every item taken after each read, the last line once the output ended.
std::vector<std::string> items(std::string_view bytes, const std::vector<std::size_t>& cuts,
                               const Bounds& b) {
    WorkerLines lines(b.longest, b.kept);
    std::vector<std::string> out;
    const auto take = [&](std::optional<WorkerLines::Item> item) {
        if (!item) return false;
        const std::size_t most = item->kind == Kind::Overflow ? b.room + 4 : item->cut ? b.kept : b.longest;
        if (item->text.size() > most || (item->kind == Kind::Overlong && !item->text.empty()))
            __builtin_trap();
        out.push_back(std::to_string(static_cast<int>(item->kind)) + (item->cut ? "c" : "w") + item->text);
        return true;
    };
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        lines.add(bytes.substr(from, cut - from));
        from = cut;
        while (take(lines.next(b.room))) {
        }
    }
    lines.add(bytes.substr(from));
    while (take(lines.next(b.room))) {
    }
    take(lines.rest(b.room));
    return out;
}

}  // namespace worker_lines_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace worker_lines_fuzz;
    if (size < 3) return 0;
    Bounds b{};
    b.longest = 1 + data[0] % 64;
    b.kept = 1 + data[1] % b.longest;
    b.room = data[2] % 48;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::vector<std::string> whole = items(bytes, {}, b);
    // Cut at every place, and at all places at once; a long input at every place of its start only, so that
    // a run stays quick.
    std::vector<std::size_t> every;
    for (std::size_t at = 1; at < bytes.size(); ++at) every.push_back(at);
    if (items(bytes, every, b) != whole) __builtin_trap();
    for (std::size_t at = 1; at < bytes.size() && at <= 512; ++at) {
        if (items(bytes, {at}, b) != whole) __builtin_trap();
    }
    return 0;
}
