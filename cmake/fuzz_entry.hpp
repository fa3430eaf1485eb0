// The fuzz entry points of one program, by name: a package's fuzz program (quondel_fuzz_all in
// cmake/Quondel.cmake) holds every entry point of the package, each renamed from LLVMFuzzerTestOneInput.
#pragma once

#include <cstddef>
#include <cstdint>

struct QuondelFuzzEntry {
    const char* name;  // nullptr ends the table
    int (*run)(const std::uint8_t* data, std::size_t size);
};

// Made for each program from its entry points' names.
extern const QuondelFuzzEntry quondel_fuzz_entries[];
