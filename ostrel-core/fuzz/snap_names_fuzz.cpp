// Fuzz entry point for the names of the recovery area and the line diff: any bytes as a note path must
// give a folder name that reads back to exactly that path; any bytes as a folder name must read back only
// to a path that encodes to it; and the diff of the two halves of the input must rebuild both halves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_core/snapshots/diff.hpp"
#include "ostrel_core/snapshots/names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel_core::snapshots;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string name = snap_name(bytes);
    if (snap_rel(name) != std::string(bytes)) __builtin_trap();
    if (auto back = snap_rel(bytes); back && snap_name(*back) != bytes) __builtin_trap();
    FolderName key = short_key(name);
    if (key.shortened != (name.size() > 255) || key.name.size() > 255) __builtin_trap();
    if (!key.shortened && key.name != name) __builtin_trap();

    std::string_view a = bytes.substr(0, size / 2), b = bytes.substr(size / 2);
    std::string rebuilt_a, rebuilt_b;
    std::size_t lines_a = 0, lines_b = 0;
    for (const auto& [kind, line] : line_diff(a, b)) {
        if (kind != Diff::Added) {
            if (lines_a++ > 0) rebuilt_a += '\n';
            rebuilt_a.append(line);
        }
        if (kind != Diff::Removed) {
            if (lines_b++ > 0) rebuilt_b += '\n';
            rebuilt_b.append(line);
        }
    }
    if (rebuilt_a != a || rebuilt_b != b) __builtin_trap();
    return 0;
}
