// Fuzz entry point: setting or removing any property of a note (the first entry of a key held twice)
// either refuses or gives a text whose other properties read back unchanged, each from exactly its old
// lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/edit_check.hpp"
#include "ostrel_core/props/edit.hpp"
#include "ostrel_core/props/read.hpp"

using namespace ostrel_core::props;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto lines = split_lines(text);
    auto reading = entries(lines);
    std::vector<std::string> keys;
    if (reading) {
        for (const Entry& e : reading->entries) keys.push_back(e.prop.key);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // An edit of a key held twice changes its first entry, met already.
        const auto before = keys.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::find(keys.begin(), before, keys[i]) != before) continue;
        const Prop changed{keys[i], Scalar{"changed value", false}};
        if (auto set = edit(text, keys[i], [&](const Val*) { return Decision::set(changed.val); })) {
            if (!ostrel_test::check_edit(text, *set, i, &changed)) std::abort();
        }
        if (auto removed = edit(text, keys[i], [](const Val*) { return Decision::remove(); })) {
            if (!ostrel_test::check_edit(text, *removed, i, nullptr)) std::abort();
        }
    }
    if (auto added = edit(text, "added key", [](const Val*) {
            return Decision::set(List{{{"x", false}}});
        })) {
        auto parsed = parse(*added);
        if (!parsed || parsed->props.empty() ||
            parsed->props.back() != Prop{"added key", List{{{"x", false}}}}) {
            std::abort();
        }
    }
    return 0;
}
