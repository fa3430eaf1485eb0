#include "ostrel_content/pack/zip.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "ostrel_content/loaded_library.hpp"

namespace ostrel_content::pack {
namespace {

// libzip is opened when the first archive is read, not linked: it brings libcrypto, libbz2 and zlib,
// which would otherwise be loaded and relocated at every start of the program, whether or not it ever
// reads a document. The file name is the library's soname, found when building.
constexpr const char* kZipLibrary = QUONDEL_LIBZIP_SONAME;

// The library's functions the archive reader calls, typed as its header declares them.
struct ZipCalls {
    decltype(&zip_error_init) error_init;
    decltype(&zip_error_fini) error_fini;
    decltype(&zip_source_buffer_create) source_buffer_create;
    decltype(&zip_source_free) source_free;
    decltype(&zip_open_from_source) open_from_source;
    decltype(&zip_discard) discard;
    decltype(&zip_get_num_entries) get_num_entries;
    decltype(&zip_get_name) get_name;
    decltype(&zip_stat_init) stat_init;
    decltype(&zip_stat_index) stat_index;
    decltype(&zip_fopen_index) fopen_index;
    decltype(&zip_fread) fread;
    decltype(&zip_fclose) fclose;
};

std::optional<ZipCalls> load_zip_calls() {
    auto library = LoadedLibrary::open(kZipLibrary);
    if (!library) return std::nullopt;
    ZipCalls calls{};
    const bool all = library->bind(calls.error_init, "zip_error_init") &&
                     library->bind(calls.error_fini, "zip_error_fini") &&
                     library->bind(calls.source_buffer_create, "zip_source_buffer_create") &&
                     library->bind(calls.source_free, "zip_source_free") &&
                     library->bind(calls.open_from_source, "zip_open_from_source") &&
                     library->bind(calls.discard, "zip_discard") &&
                     library->bind(calls.get_num_entries, "zip_get_num_entries") &&
                     library->bind(calls.get_name, "zip_get_name") &&
                     library->bind(calls.stat_init, "zip_stat_init") &&
                     library->bind(calls.stat_index, "zip_stat_index") &&
                     library->bind(calls.fopen_index, "zip_fopen_index") &&
                     library->bind(calls.fread, "zip_fread") && library->bind(calls.fclose, "zip_fclose");
    if (!all) return std::nullopt;
    return calls;
}

// The functions, loaded once by whichever thread reads the first archive; none when libzip cannot be
// loaded, and then no archive opens.
const std::optional<ZipCalls>& zip_calls() {
    static const std::optional<ZipCalls> calls = load_zip_calls();
    return calls;
}

// The loaded functions, for an archive that is open (so they were there to open it).
const ZipCalls& zip_lib() {
    return *zip_calls();
}

constexpr std::size_t kMaxReserve = std::size_t{1} << 20;
constexpr std::size_t kFirstChunk = 4096;

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_lib().fclose(f); }
};

template <typename Buf>
Zip::Read read_entry(zip_t* archive, std::uint64_t index, std::size_t max, Buf& out) {
    out.clear();
    zip_stat_t st;
    zip_lib().stat_init(&st);
    std::uint64_t stated = 0;
    if (zip_lib().stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) stated = st.size;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_lib().fopen_index(archive, index, 0));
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
        const zip_int64_t n = zip_lib().fread(file.get(), out.data() + len, out.size() - len);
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
        if (file_) zip_lib().fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

Entry::~Entry() {
    if (file_) zip_lib().fclose(file_);
}

std::optional<std::size_t> Entry::read(char* into, std::size_t max) {
    const zip_int64_t n = zip_lib().fread(file_, into, max);
    if (n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

Zip::Zip(zip_t* archive) : archive_(archive) {}

Zip::Zip(Zip&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), names_(std::move(other.names_)) {}

Zip& Zip::operator=(Zip&& other) noexcept {
    if (this != &other) {
        if (archive_) zip_lib().discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
        names_ = std::move(other.names_);
    }
    return *this;
}

Zip::~Zip() {
    // Read-only: discard, never close, so nothing is ever written back.
    if (archive_) zip_lib().discard(archive_);
}

std::optional<Zip> Zip::open(std::span<const std::uint8_t> bytes) {
    if (!zip_calls()) return std::nullopt;
    zip_error_t error;
    zip_lib().error_init(&error);
    zip_source_t* src = zip_lib().source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_lib().error_fini(&error);
    if (!src) return std::nullopt;
    zip_lib().error_init(&error);
    zip_t* archive = zip_lib().open_from_source(src, ZIP_RDONLY, &error);
    zip_lib().error_fini(&error);
    if (!archive) {
        zip_lib().source_free(src);
        return std::nullopt;
    }
    Zip z(archive);
    const zip_int64_t count = zip_lib().get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_lib().get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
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
    zip_file_t* file = zip_lib().fopen_index(archive_, index, 0);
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
