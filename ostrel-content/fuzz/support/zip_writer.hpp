// ZIP archives written by hand for hostile packages: entries whose data is given already deflated (copies of
// one deflated piece following one another), sizes stated as the caller likes, several names at one entry.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_support {

inline void zip_check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "zip writer: %s failed\n", what);
        std::abort();
    }
}

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Raw deflate of `data`, ending with `flush`: after a full flush, copies of the result can follow one
// another in one stream, so a long repeated text is deflated once.
inline std::vector<std::uint8_t> deflated(const std::string& data, int flush) {
    z_stream z{};
    zip_check(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflateInit2");
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    zip_check(deflate(&z, flush) != Z_STREAM_ERROR, "deflate");
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// One name of the central directory: method 0 (stored) or 8 (deflated), the data's checksum, its stored
// and stated sizes, and where its local header starts.
struct ZipName {
    std::string name;
    std::uint32_t method, crc, csize, usize, offset;
};

// Writes a local header and the data; gives the header's offset.
inline std::uint32_t put_local(std::vector<std::uint8_t>& out, const std::string& name, std::uint32_t method,
                               std::uint32_t crc, const std::vector<std::uint8_t>& data,
                               std::uint32_t usize) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    for (const std::uint32_t v : {20u, 0u, method, 0u, 0x21u}) put16(out, v);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, usize);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    return offset;
}

// Writes the central directory of the names and the archive's end record.
inline void put_directory(std::vector<std::uint8_t>& out, const std::vector<ZipName>& names) {
    const auto at = static_cast<std::uint32_t>(out.size());
    for (const ZipName& e : names) {
        put32(out, 0x02014b50);
        for (const std::uint32_t v : {20u, 20u, 0u, e.method, 0u, 0x21u}) put16(out, v);
        put32(out, e.crc);
        put32(out, e.csize);
        put32(out, e.usize);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        for (const std::uint32_t v : {0u, 0u, 0u, 0u}) put16(out, v);
        put32(out, 0);  // external attributes
        put32(out, e.offset);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    const auto size = static_cast<std::uint32_t>(out.size()) - at;
    put32(out, 0x06054b50);
    for (const std::uint32_t v : {0u, 0u}) put16(out, v);
    put16(out, static_cast<std::uint32_t>(names.size()));
    put16(out, static_cast<std::uint32_t>(names.size()));
    put32(out, size);
    put32(out, at);
    put16(out, 0);
}

}  // namespace fuzz_support
