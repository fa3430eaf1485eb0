// The input of the package fuzz entries: split at NUL bytes into parts, stored under the given names in a
// ZIP made in memory (parts past the names are dropped, missing ones are left out).
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace fuzz_support {

// The parts stored under the names, in order, in a ZIP made in memory; parts past the names are dropped.
inline std::vector<std::uint8_t> zip_of(std::span<const std::string_view> parts,
                                        std::span<const char* const> names) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!src) std::abort();
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, nullptr);
    if (!za) std::abort();
    for (std::size_t i = 0; i < parts.size() && i < names.size(); ++i) {
        zip_source_t* s = zip_source_buffer(za, parts[i].data(), parts[i].size(), 0);
        const zip_int64_t index = zip_file_add(za, names[i], s, 0);
        if (index < 0) std::abort();
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) std::abort();
    std::vector<std::uint8_t> out;
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        out.resize(static_cast<std::size_t>(zip_source_tell(src)));
        zip_source_seek(src, 0, SEEK_SET);
        if (zip_source_read(src, out.data(), out.size()) != static_cast<zip_int64_t>(out.size()))
            std::abort();
        zip_source_close(src);
    }
    zip_source_free(src);
    return out;
}

inline std::vector<std::uint8_t> zip_parts(std::string_view input, std::span<const char* const> names) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t nul = input.find('\0', start);
        parts.push_back(
            input.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    return zip_of(parts, names);
}

}  // namespace fuzz_support
