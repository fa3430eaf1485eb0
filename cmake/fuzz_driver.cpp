// Runs one of a program's fuzz entry points over the files named on the command line, for builds without
// libFuzzer: `<program> <entry point> <file>...`.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_entry.hpp"

int main(int argc, char** argv) {
    const QuondelFuzzEntry* entry = quondel_fuzz_entries;
    while (entry->name && (argc < 2 || std::strcmp(entry->name, argv[1]) != 0)) ++entry;
    if (!entry->name) {
        std::fprintf(stderr, "usage: %s <entry point> <file>...\nentry points:", argv[0]);
        for (const QuondelFuzzEntry* e = quondel_fuzz_entries; e->name; ++e)
            std::fprintf(stderr, " %s", e->name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        entry->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    return 0;
}
