#include "support/package.hpp"

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace support {
namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "test package: %s failed\n", what);
        std::abort();
    }
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Raw deflate of `data`, ending with a full flush so that copies of it can follow one another.
std::vector<std::uint8_t> deflate_chunk(const std::string& data, int flush) {
    z_stream z{};
    check(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflateInit2");
    std::vector<std::uint8_t> out(data.size() + 1024);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    check(deflate(&z, flush) != Z_STREAM_ERROR, "deflate");
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::vector<std::uint8_t> make_zip(const std::vector<Part>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(src != nullptr, "zip_source_buffer_create");
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    check(za != nullptr, "zip_open_from_source");
    for (const Part& p : parts) {
        zip_source_t* s = zip_source_buffer(za, p.data.data(), p.data.size(), 0);
        check(s != nullptr, "zip_source_buffer");
        const zip_int64_t i = zip_file_add(za, p.name.c_str(), s, ZIP_FL_ENC_RAW);
        check(i >= 0, "zip_file_add");
        const auto index = static_cast<zip_uint64_t>(i);
        check(zip_set_file_compression(za, index, p.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0,
              "zip_set_file_compression");
        if (p.encrypted) {
            check(zip_file_set_encryption(za, index, ZIP_EM_AES_256, "secret") == 0,
                  "zip_file_set_encryption");
        }
    }
    check(zip_close(za) == 0, "zip_close");
    check(zip_source_open(src) == 0, "zip_source_open");
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    check(zip_source_read(src, out.data(), out.size()) == size, "zip_source_read");
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

bool can_encrypt() {
    return zip_encryption_method_supported(ZIP_EM_AES_256, 1) == 1;
}

std::vector<std::uint8_t> make_archive(const std::vector<Part>& stored, const std::vector<Stream>& streams) {
    struct Entry {
        std::string name;
        std::uint32_t method, crc, csize, usize, offset;
    };
    std::vector<Entry> entries;
    std::vector<std::uint8_t> out;
    const auto local = [&](const std::string& name, std::uint32_t method, std::uint32_t crc,
                           const std::vector<std::uint8_t>& data, std::uint32_t usize) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        for (std::uint32_t v : {20u, 0u, method, 0u, 0x21u}) put16(out, v);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(data.size()));
        put32(out, usize);
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
        return offset;
    };
    for (const Part& p : stored) {
        const std::vector<std::uint8_t> data(p.data.begin(), p.data.end());
        const auto crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        const auto size = static_cast<std::uint32_t>(data.size());
        entries.push_back({p.name, 0, crc, size, size, local(p.name, 0, crc, data, size)});
    }
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const std::string block(kChunk, 'a');
    const auto chunk = deflate_chunk(block, Z_FULL_FLUSH);
    const auto tail = deflate_chunk("", Z_FINISH);
    const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), kChunk);
    for (const Stream& s : streams) {
        check(s.inflated % kChunk == 0 && s.inflated / kChunk > 0 && !s.names.empty(), "stream size");
        uLong crc = 0;
        std::vector<std::uint8_t> data;
        for (std::uint64_t k = 0; k < s.inflated / kChunk; ++k) {
            data.insert(data.end(), chunk.begin(), chunk.end());
            crc = k == 0 ? block_crc : crc32_combine(crc, block_crc, kChunk);
        }
        data.insert(data.end(), tail.begin(), tail.end());
        const auto c = static_cast<std::uint32_t>(crc);
        const auto csize = static_cast<std::uint32_t>(data.size());
        // Every name of the stream starts at its one local header.
        const auto offset = local(s.names.front(), 8, c, data, s.stated);
        for (const std::string& name : s.names) entries.push_back({name, 8, c, csize, s.stated, offset});
    }
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    for (const Entry& e : entries) {
        put32(out, 0x02014b50);
        for (std::uint32_t v : {20u, 20u, 0u, e.method, 0u, 0x21u}) put16(out, v);
        put32(out, e.crc);
        put32(out, e.csize);
        put32(out, e.usize);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        for (std::uint32_t v : {0u, 0u, 0u, 0u}) put16(out, v);
        put32(out, 0);  // external attributes
        put32(out, e.offset);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    const auto cd_size = static_cast<std::uint32_t>(out.size()) - cd_offset;
    put32(out, 0x06054b50);
    for (std::uint32_t v : {0u, 0u}) put16(out, v);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, cd_size);
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

}  // namespace support
