#include "ostrel_content/pack/zip.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace ostrel_content::pack {
namespace {

constexpr std::size_t kMaxReserve = std::size_t{1} << 20;
constexpr std::size_t kFirstChunk = 4096;

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

template <typename Buf>
Zip::Read read_entry(zip_t* archive, std::uint64_t index, std::size_t max, Buf& out) {
    out.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    std::uint64_t stated = 0;
    if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) stated = st.size;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) return Zip::Read::Failed;
    const std::size_t limit = max + 1;
    // Room for the whole part as stated plus the byte that shows its end, never more than the cap allows.
    const auto stated_room = static_cast<std::size_t>(std::min<std::uint64_t>(stated, max) + 1);
    out.reserve(std::min({stated_room, max, kMaxReserve}));
    // The stated size is trusted for growing only once data has arrived: an honest large part is read with
    // one reallocation, a lying one still costs no more than the cap.
    std::size_t len = 0;
    for (;;) {
        if (len == out.size()) {
            const std::size_t grow =
                len == 0 ? std::max(out.capacity(), kFirstChunk) : std::max(len * 2, stated_room);
            const std::size_t want = std::min(limit, grow);
            if (want == len) break;
            out.resize(want);
        }
        const zip_int64_t n = zip_fread(file.get(), out.data() + len, out.size() - len);
        if (n < 0) return Zip::Read::Failed;
        if (n == 0) break;
        len += static_cast<std::size_t>(n);
    }
    out.resize(len);
    if (len > max) return Zip::Read::OverCap;
    return Zip::Read::Done;
}

}  // namespace

Entry::Entry(Entry&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

Entry& Entry::operator=(Entry&& other) noexcept {
    if (this != &other) {
        if (file_) zip_fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

Entry::~Entry() {
    if (file_) zip_fclose(file_);
}

std::optional<std::size_t> Entry::read(char* into, std::size_t max) {
    const zip_int64_t n = zip_fread(file_, into, max);
    if (n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

Zip::Zip(zip_t* archive) : archive_(archive) {}

Zip::Zip(Zip&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), names_(std::move(other.names_)) {}

Zip& Zip::operator=(Zip&& other) noexcept {
    if (this != &other) {
        if (archive_) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
        names_ = std::move(other.names_);
    }
    return *this;
}

Zip::~Zip() {
    // Read-only: discard, never close, so nothing is ever written back.
    if (archive_) zip_discard(archive_);
}

std::optional<Zip> Zip::open(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!src) return std::nullopt;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(src);
        return std::nullopt;
    }
    Zip z(archive);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name) z.names_.emplace(name, static_cast<std::uint64_t>(i));
    }
    return z;
}

std::optional<std::uint64_t> Zip::find(std::string_view name) const {
    const auto it = names_.find(name);
    if (it == names_.end()) return std::nullopt;
    return it->second;
}

std::optional<Entry> Zip::open_entry(std::uint64_t index) const {
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) return std::nullopt;
    return Entry(file);
}

Zip::Read Zip::read(std::uint64_t index, std::size_t max, std::string& out) const {
    return read_entry(archive_, index, max, out);
}

Zip::Read Zip::read(std::uint64_t index, std::size_t max, std::vector<std::uint8_t>& out) const {
    return read_entry(archive_, index, max, out);
}

}  // namespace ostrel_content::pack
