// Fuzz entry point for the records of stage folders, which may arrive with a synced vault: any bytes as an
// owner or merge record must decode to nothing or to names that stay inside the stage's folder and vault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/stage/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel_core;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // Every field taken moves the input on.
    std::string_view rest = input;
    for (std::size_t before = rest.size(); stage::take_field(rest); before = rest.size()) {
        if (rest.size() >= before) __builtin_trap();
    }

    // Try the record against the folder name its own name field would give, so the deeper checks run.
    std::string_view fields = input;
    std::string name;
    for (std::string_view header :
         {stage::kOwnerHeader, stage::kOwnerHeaderV3, stage::kOwnerHeaderV2, stage::kOwnerHeaderV1}) {
        if (fields.starts_with(header)) {
            fields.remove_prefix(header.size());
            (void)stage::take_field(fields);
            if (auto n = stage::take_field(fields)) name = std::string(*n);
        }
    }
    for (std::uint64_t number : {0u, 1u}) {
        auto target = stage::stage_record_target(input, stage::folder_name(name, number), number);
        if (!target || !target->name) continue;
        const std::string& got = *target->name;
        if (got.empty() || got == "." || got == ".." || got.find('/') != std::string::npos ||
            got.find('\0') != std::string::npos) {
            __builtin_trap();
        }
    }

    if (auto merge = stage::decode_merge_record(input, "dst.md")) {
        for (const std::string* p : {&merge->source, &merge->target, &merge->trash}) {
            if (!paths::inside(paths::Path(*p))) __builtin_trap();
        }
    }
    return 0;
}
