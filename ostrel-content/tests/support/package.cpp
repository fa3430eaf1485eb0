/*
 * Builds ZIP bytes in memory by two routes. One hands the parts to libzip and reads the finished
 * archive back from a memory source. The other writes the local headers and the directory by hand,
 * so an entry can state a size its data does not have and several entries can share one header. On
 * either route a failed check aborts the process, so a test never gets half an archive.
 */
#include "support/package.hpp"

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "support/zip_writer.hpp"

namespace support {
namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "test package: %s failed\n", what);
        std::abort();
    }
}

}  // namespace

std::vector<std::uint8_t> make_zip(const std::vector<Part>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(src != nullptr, "zip_source_buffer_create");
    // zip_close drops the archive's reference to the source. This extra one keeps the buffer alive
    // for reading back, and the zip_source_free below releases it.
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    check(za != nullptr, "zip_open_from_source");
    for (const Part& p : parts) {
        // libzip does not copy these bytes and reads them only in zip_close, so the parts must
        // stay unchanged until then. The final 0 leaves their ownership with the caller.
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
    // Compression, encryption and writing happen here, so src holds no finished archive before
    // this call.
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
    using fuzz_support::deflated;
    std::vector<fuzz_support::ZipName> entries;
    std::vector<std::uint8_t> out;
    for (const Part& p : stored) {
        const std::vector<std::uint8_t> data(p.data.begin(), p.data.end());
        const auto crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        const auto size = static_cast<std::uint32_t>(data.size());
        entries.push_back(
            {p.name, 0, crc, size, size, fuzz_support::put_local(out, p.name, 0, crc, data, size)});
    }
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const std::string block(kChunk, 'a');
    // A full flush ends on a byte boundary and resets the history, so copies of this chunk can be
    // joined into one valid stream. The empty finished tail then closes it.
    const auto chunk = deflated(block, Z_FULL_FLUSH);
    const auto tail = deflated("", Z_FINISH);
    const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), kChunk);
    for (const Stream& s : streams) {
        // Rejects 0 and sizes such as 1.5 MiB, which whole chunks cannot make, and an empty name
        // list, since names.front() is used below.
        check(s.inflated % kChunk == 0 && s.inflated / kChunk > 0 && !s.names.empty(), "stream size");
        uLong crc = 0;
        std::vector<std::uint8_t> data;
        for (std::uint64_t k = 0; k < s.inflated / kChunk; ++k) {
            data.insert(data.end(), chunk.begin(), chunk.end());
            // Gets the CRC of the whole data without running over it: for 3 MiB, block_crc is
            // taken once and then combined twice.
            crc = k == 0 ? block_crc : crc32_combine(crc, block_crc, kChunk);
        }
        data.insert(data.end(), tail.begin(), tail.end());
        const auto c = static_cast<std::uint32_t>(crc);
        const auto csize = static_cast<std::uint32_t>(data.size());
        // Every name of the stream starts at its one local header.
        const auto offset = fuzz_support::put_local(out, s.names.front(), 8, c, data, s.stated);
        for (const std::string& name : s.names) entries.push_back({name, 8, c, csize, s.stated, offset});
    }
    fuzz_support::put_directory(out, entries);
    return out;
}

}  // namespace support
