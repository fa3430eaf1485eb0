/*
 * Builds a push's pack by copying entries from the local packs where it can. `take_over` reads the
 * remote's advertisement and calls `plan_sending`, which loads the packs, lists the objects to
 * send, and chooses for each whether its entry is copied, copied as a delta on its base's id, or
 * compressed anew. `write_pack` later carries that plan out through `Writer`, which hashes and
 * buffers everything on its way out. Planning checks the CRC-32 of each entry to be copied before
 * a byte is written, and copying checks it again. A pointer kept per thread tells which push sends
 * its own pack.
 */
#include "ostrel_git/net/sent_pack.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::net {

namespace sent_pack_cpp {

// The raw length of an SHA-1. Ids have it, and so do the checksums that close a pack and its
// index.
constexpr std::size_t kIdLen = 20;
// The size of the read buffers and of the blocks `Writer` hands on. Only the last block differs:
// it is whatever is left plus the checksum, so it may be shorter, or up to 19 bytes longer.
constexpr std::size_t kChunk = 1 << 20;
// The types of a pack's entries.
constexpr unsigned kOfsDelta = 6;
constexpr unsigned kRefDelta = 7;

// An id is itself a hash, so its first bytes are spread well enough to serve as the table's key.
// `memcpy` avoids reading a `size_t` from an address that may not be aligned for it.
struct IdHash {
    std::size_t operator()(const git_oid& id) const {
        std::size_t h = 0;
        std::memcpy(&h, id.id, sizeof h);
        return h;
    }
};
struct IdEq {
    bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b) != 0; }
};
using IdSet = std::unordered_set<git_oid, IdHash, IdEq>;

// Reads a big-endian number. Each byte is widened before its shift, because a byte of 0x80 or more
// shifted by 24 as a plain `int` would reach the sign bit.
std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A local pack and its index (version 2: the only one that keeps each entry's CRC-32).
struct Pack {
    // The pack's file name without its directory, used in error texts.
    std::string name;
    int fd = -1;
    std::uint64_t size = 0;
    // The whole index file in memory: 8 bytes of header, 256 counts of 4 bytes, then for all
    // objects the ids, the CRCs and the 4-byte offsets, then the 8-byte offsets, then two
    // checksums. The accessors below compute their positions from this layout and `count`, and
    // check no bounds themselves.
    std::vector<unsigned char> idx;
    std::uint32_t count = 0;
    // Every entry's offset, sorted: an entry ends where the next begins.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_offset;
    Pack() = default;
    Pack(const Pack&) = delete;
    Pack& operator=(const Pack&) = delete;
    // The descriptor is taken out of `o`, which keeps -1, so that its destructor does not close
    // the file the new pack reads. Copies are deleted for the same reason: one descriptor has one
    // owner.
    Pack(Pack&& o) noexcept
        : name(std::move(o.name)),
          fd(std::exchange(o.fd, -1)),
          size(o.size),
          idx(std::move(o.idx)),
          count(o.count),
          by_offset(std::move(o.by_offset)) {}
    ~Pack() {
        if (fd >= 0) ::close(fd);
    }

    const unsigned char* id_at(std::uint32_t i) const { return idx.data() + 8 + 256 * 4 + i * kIdLen; }
    std::uint32_t crc_at(std::uint32_t i) const {
        return be32(idx.data() + 8 + 256 * 4 + static_cast<std::size_t>(count) * kIdLen + i * 4);
    }
    // An offset with its top bit clear is the value itself. With the bit set, the other 31 bits
    // are a position in the table of 8-byte offsets: 0x80000002 means the third one, 16 bytes past
    // the end of the 4-byte table.
    std::uint64_t offset_at(std::uint32_t i) const {
        const unsigned char* small =
            idx.data() + 8 + 256 * 4 + static_cast<std::size_t>(count) * (kIdLen + 4);
        const std::uint32_t v = be32(small + i * 4);
        if ((v & 0x80000000U) == 0) return v;
        const unsigned char* large = small + static_cast<std::size_t>(count) * 4 + (v & 0x7fffffffU) * 8;
        return static_cast<std::uint64_t>(be32(large)) << 32 | be32(large + 4);
    }
    // The position of `id` in the index.
    std::optional<std::uint32_t> find(const git_oid& id) const {
        // Count b of this table tells how many ids have a first byte of at most b. Ids starting
        // with b therefore lie from count b-1 up to count b, and the search halves only that
        // range. For a first byte of 0 there is no count before it, so the range starts at 0.
        const unsigned char* fan = idx.data() + 8;
        const std::uint32_t lo = id.id[0] == 0 ? 0 : be32(fan + (id.id[0] - 1) * 4);
        std::uint32_t l = lo, h = be32(fan + id.id[0] * 4);
        while (l < h) {
            const std::uint32_t m = l + (h - l) / 2;
            const int c = std::memcmp(id_at(m), id.id, kIdLen);
            if (c == 0) return m;
            if (c < 0)
                l = m + 1;
            else
                h = m;
        }
        return std::nullopt;
    }
    // Where the entry at `offset` ends.
    std::uint64_t end_of(std::uint64_t offset) const {
        // UINT32_MAX as the second member puts the key after any pair with this same offset, so
        // the result is the next entry's start. The last entry has none after it and ends where
        // the pack's closing checksum begins.
        auto it = std::upper_bound(by_offset.begin(), by_offset.end(),
                                   std::pair<std::uint64_t, std::uint32_t>{offset, UINT32_MAX});
        return it == by_offset.end() ? size - kIdLen : it->first;
    }
    // The index position of the entry that starts exactly at `offset`, or none when the offset
    // falls inside an entry. It turns an offset delta's base into an id.
    std::optional<std::uint32_t> at_offset(std::uint64_t offset) const {
        auto it = std::lower_bound(by_offset.begin(), by_offset.end(),
                                   std::pair<std::uint64_t, std::uint32_t>{offset, 0});
        if (it == by_offset.end() || it->first != offset) return std::nullopt;
        return it->second;
    }
};

// Reads exactly `n` bytes or fails. `pread` may return fewer than asked, so the loop goes on from
// where it stopped; reaching the end of the file first counts as failure. The descriptor's own
// position is neither used nor moved.
bool read_at(int fd, std::uint64_t at, unsigned char* into, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        at += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The pack beside the index at `idx_path`, when both are whole and belong together; none for an index
// of another version (its objects are packed anew).
std::expected<std::optional<Pack>, std::string> load(const std::filesystem::path& idx_path) {
    // Three outcomes leave here: a pack, none for an index to pass over, and a text for one that
    // is damaged. `p` owns the descriptor once it is open, so every early return closes it.
    Pack p;
    p.name = idx_path.stem().string() + ".pack";
    {
        std::ifstream in(idx_path, std::ios::binary);
        p.idx.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t n = p.idx.size();
    // An index file that cannot be opened gives an empty vector and is passed over here too. The
    // length is tested first, since the reads after it rely on the header and the 256 counts being
    // there.
    if (n < 8 + 256 * 4 + 2 * kIdLen || std::memcmp(p.idx.data(), "\377tOc", 4) != 0 ||
        be32(p.idx.data() + 4) != 2)
        return std::nullopt;
    // The last of the 256 counts covers every first byte, so it is the number of objects.
    p.count = be32(p.idx.data() + 8 + 255 * 4);
    // Each object needs at least 28 bytes: 20 of id, 4 of CRC and 4 of offset. The 8-byte offsets
    // are extra, so the file may be longer than this but not shorter.
    const std::size_t least = 8 + 256 * 4 + static_cast<std::size_t>(p.count) * (kIdLen + 8) + 2 * kIdLen;
    if (n < least) return std::unexpected(p.name + ", its index is cut short");
    const std::filesystem::path pack_path = std::filesystem::path(idx_path).replace_extension(".pack");
    p.fd = ::open(pack_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (p.fd < 0) return std::nullopt;  // an index left behind by a removed pack
    struct stat st {};
    if (::fstat(p.fd, &st) < 0) return std::unexpected(p.name + ": " + std::strerror(errno));
    p.size = static_cast<std::uint64_t>(st.st_size);
    unsigned char head[12];
    unsigned char sum[kIdLen];
    // The index keeps the pack's checksum just before its own, 40 bytes from its end. Comparing it
    // with the pack's last 20 bytes ties the two files together without hashing the pack; the
    // entries themselves are checked later by CRC, and only those to be copied.
    if (p.size < 12 + kIdLen || !read_at(p.fd, 0, head, 12) || !read_at(p.fd, p.size - kIdLen, sum, kIdLen) ||
        std::memcmp(head, "PACK", 4) != 0 || be32(head + 8) != p.count ||
        std::memcmp(sum, p.idx.data() + n - 2 * kIdLen, kIdLen) != 0)
        return std::unexpected(p.name + ", which does not match its index");
    p.by_offset.reserve(p.count);
    for (std::uint32_t i = 0; i < p.count; ++i) {
        const std::uint64_t at = p.offset_at(i);
        // An entry lies after the 12-byte header and before the closing checksum. `end_of` counts
        // on this, as it takes the checksum's start for the last entry's end.
        if (at < 12 || at >= p.size - kIdLen) return std::unexpected(p.name + ", its index is damaged");
        p.by_offset.emplace_back(at, i);
    }
    std::sort(p.by_offset.begin(), p.by_offset.end());
    return std::optional<Pack>(std::move(p));
}

// `Whole` reads the object through libgit2 and compresses it anew, `Copy` sends the pack's entry
// byte for byte, and `CopyDelta` writes a new header naming the base by id and copies only the
// compressed delta.
enum class How : std::uint8_t { Whole, Copy, CopyDelta };

struct Object {
    git_oid id{};
    How how = How::Whole;
    // A position in `Sending::packs`, or -1 when no usable local pack holds the object; its `how`
    // then stays `Whole`.
    int pack = -1;
    std::uint64_t begin = 0;  // the entry in its pack
    std::uint64_t data = 0;   // its compressed data
    std::uint64_t end = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // the size its header gives
    // Filled in for entries that are deltas, and followed only while `how` is `CopyDelta`.
    git_oid base{};          // a delta's base
};

// An entry's header: its type, size and where what follows it begins.
struct Head {
    unsigned type = 0;
    std::uint64_t size = 0;
    std::size_t len = 0;
};

// Reads an entry's header: the first byte holds the type in bits 4 to 6 and the size's low 4 bits,
// and each further byte adds 7 higher bits while the top bit is set. Bytes 9C 12 give type 1 and
// size 12 + (18 << 4) = 300. None is returned when the bytes run out or the size would need more
// than 60 bits, so a header takes at most 9 bytes.
std::optional<Head> head_of(const unsigned char* b, std::size_t n) {
    if (n == 0) return std::nullopt;
    Head h;
    h.type = (b[0] >> 4) & 7;
    h.size = b[0] & 15;
    unsigned shift = 4;
    std::size_t i = 0;
    while (b[i] & 0x80) {
        if (++i >= n || shift > 57) return std::nullopt;
        h.size |= static_cast<std::uint64_t>(b[i] & 0x7f) << shift;
        shift += 7;
    }
    h.len = i + 1;
    return h;
}

// The reverse of `head_of`: type 1 and size 300 give 9C 12. A 64-bit size needs at most 10 bytes,
// which the 16 bytes the callers set aside for it cover. A byte is written only once it is known
// whether another follows, since that decides its top bit.
std::size_t put_head(unsigned char* out, unsigned type, std::uint64_t size) {
    std::size_t n = 0;
    unsigned char c = static_cast<unsigned char>(type << 4 | (size & 15));
    size >>= 4;
    while (size != 0) {
        out[n++] = c | 0x80;
        c = size & 0x7f;
        size >>= 7;
    }
    out[n++] = c;
    return n;
}

// The CRC-32 of a pack's bytes [begin, end).
std::optional<std::uint32_t> crc_of(int fd, std::uint64_t begin, std::uint64_t end,
                                    std::vector<unsigned char>& buf) {
    // `buf` must not be empty, or the loop would never advance. Its size also bounds each read, so
    // an entry of any length is summed in constant memory.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (std::uint64_t at = begin; at < end;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end - at));
        if (!read_at(fd, at, buf.data(), n)) return std::nullopt;
        crc = ::crc32(crc, buf.data(), static_cast<uInt>(n));
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string short_id(const git_oid& id) {
    return lib::hex(id).substr(0, 12);
}

// The objects to send: commits first, then their trees and blobs, none the remote holds.
std::expected<std::vector<git_oid>, std::string> objects_to_send(git_repository* repo, const git_oid& tip,
                                                                 const std::vector<git_oid>& have) {
    // What the remote is known to hold: the trees and blobs under the commits in `have`. Trees of
    // older commits are not walked, so an object found only there counts as new and is listed.
    IdSet held;
    git_revwalk* raw = nullptr;
    if (const int rc = git_revwalk_new(&raw, repo); rc < 0) return std::unexpected(lib::last(rc).message);
    const std::unique_ptr<git_revwalk, decltype(&git_revwalk_free)> walk(raw, &git_revwalk_free);
    std::vector<git_oid> held_trees;
    for (const git_oid& h : have) {
        git_object* obj = nullptr;
        // The remote may have branches this repository never fetched. Their ids cannot be looked
        // up, so they are skipped and libgit2's error is cleared, lest it be taken for a failure
        // of the push.
        if (git_object_lookup(&obj, repo, &h, GIT_OBJECT_ANY) < 0) {
            git_error_clear();
            continue;
        }
        const lib::Object owner(obj);
        git_object* peeled = nullptr;
        // An id may name a tag; peeling leads to its commit. What leads to no commit is passed
        // over in the same way.
        if (git_object_peel(&peeled, obj, GIT_OBJECT_COMMIT) < 0) {
            git_error_clear();
            continue;
        }
        const lib::Object peeled_owner(peeled);
        // Hiding a commit keeps it and all its ancestors out of the walk that starts from `tip`
        // below.
        if (git_revwalk_hide(walk.get(), git_object_id(peeled)) < 0) git_error_clear();
        held_trees.push_back(*git_commit_tree_id(reinterpret_cast<git_commit*>(peeled)));
    }
    std::vector<git_oid> out;
    IdSet taken;
    // Every object under `tree` into `into` (the remote's) or, new, into the list.
    std::function<int(const git_oid&, bool)> walk_tree = [&](const git_oid& id, bool remotes) -> int {
        // A tree seen before is not entered again, because the same id means the same content all
        // the way down. This keeps the walk near the size of what changed: an unchanged directory
        // costs one lookup in the set.
        if (held.contains(id) || (!remotes && taken.contains(id))) return 0;
        git_tree* t = nullptr;
        if (const int rc = git_tree_lookup(&t, repo, &id); rc < 0) return rc;
        const lib::Tree tree(t);
        if (remotes)
            held.insert(id);
        else {
            taken.insert(id);
            out.push_back(id);
        }
        for (std::size_t i = 0, n = git_tree_entrycount(t); i < n; ++i) {
            const git_tree_entry* e = git_tree_entry_byindex(t, i);
            const git_oid& eid = *git_tree_entry_id(e);
            const git_object_t type = git_tree_entry_type(e);
            // Blobs are listed from the tree alone, without being read. An entry that is neither
            // tree nor blob, such as a submodule's commit, is left out, as it belongs to another
            // repository.
            if (type == GIT_OBJECT_TREE) {
                if (const int rc = walk_tree(eid, remotes); rc < 0) return rc;
            } else if (type == GIT_OBJECT_BLOB && !held.contains(eid)) {
                if (remotes)
                    held.insert(eid);
                else if (taken.insert(eid).second)
                    out.push_back(eid);
            }
        }
        return 0;
    };
    // The remote's trees must be walked before any new one, since `held` is what stops the second
    // walk at unchanged trees and blobs.
    for (const git_oid& t : held_trees) {
        if (walk_tree(t, true) < 0) git_error_clear();  // a shallow or partial copy: those objects stay
    }
    if (const int rc = git_revwalk_push(walk.get(), &tip); rc < 0)
        return std::unexpected(lib::last(rc).message);
    std::vector<git_oid> commits;
    git_oid c;
    int rc = 0;
    while ((rc = git_revwalk_next(&c, walk.get())) == 0) commits.push_back(c);
    if (rc != GIT_ITEROVER) return std::unexpected(lib::last(rc).message);
    for (const git_oid& id : commits) {
        taken.insert(id);
        out.push_back(id);
    }
    for (const git_oid& id : commits) {
        git_commit* cm = nullptr;
        if (const int got = git_commit_lookup(&cm, repo, &id); got < 0)
            return std::unexpected(lib::last(got).message);
        const lib::Commit commit(cm);
        if (const int walked = walk_tree(*git_commit_tree_id(cm), false); walked < 0)
            return std::unexpected(lib::last(walked).message);
    }
    return out;
}

// An SHA-1 over everything written, and a buffer in front of the way out.
class Writer {
  public:
    // Keeps a reference to `out`, which must outlive the writer. A constructor cannot return an
    // error, so a failed digest setup is remembered and told by the first `put`.
    Writer(const PackOut& out) : out_(out), ctx_(EVP_MD_CTX_new()) {
        buf_.reserve(kChunk);
        if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_, EVP_sha1(), nullptr) != 1) failed_ = true;
    }
    ~Writer() { EVP_MD_CTX_free(ctx_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    int put(const unsigned char* p, std::size_t n) {
        if (failed_) return fail("the pack's checksum could not be made");
        if (EVP_DigestUpdate(ctx_, p, n) != 1) return fail("the pack's checksum could not be made");
        written_ += n;
        // The buffer is handed on as soon as it is full, so there is room for at least one byte at
        // each turn and the loop always advances.
        while (n > 0) {
            const std::size_t take = std::min(n, kChunk - buf_.size());
            buf_.insert(buf_.end(), p, p + take);
            p += take;
            n -= take;
            if (buf_.size() == kChunk) {
                if (const int rc = flush(); rc < 0) return rc;
            }
        }
        return 0;
    }
    int flush() {
        if (buf_.empty()) return 0;
        const int rc = out_(reinterpret_cast<const char*>(buf_.data()), buf_.size());
        buf_.clear();
        return rc;
    }
    // The checksum, not part of what it sums.
    int finish() {
        unsigned char sum[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(ctx_, sum, &len) != 1 || len != kIdLen)
            return fail("the pack's checksum could not be made");
        // Put into the buffer directly, since the digest is closed by now and `put` would try to
        // update it. `written` therefore leaves these 20 bytes out.
        buf_.insert(buf_.end(), sum, sum + len);
        return flush();
    }
    std::size_t written() const { return written_; }

    // Sets libgit2's error and returns -1, so that callers can treat these failures like those of
    // libgit2's own calls.
    static int fail(const std::string& text) {
        git_error_set_str(GIT_ERROR_NET, text.c_str());
        return -1;
    }

  private:
    const PackOut& out_;
    EVP_MD_CTX* ctx_;
    std::vector<unsigned char> buf_;
    std::size_t written_ = 0;
    bool failed_ = false;
};

// A pack's bytes [begin, end) into the pack sent, checked again against `crc` over [crc_from, end).
int copy(Writer& w, const Pack& p, std::uint64_t crc_from, std::uint64_t begin, std::uint64_t end,
         std::uint32_t crc, std::vector<unsigned char>& buf, const git_oid& id) {
    // The CRC in the index covers the whole entry, header included, so the sum starts at
    // `crc_from` even when sending starts later, at `begin`. For an entry at 100 whose compressed
    // data starts at 123, the first 23 bytes are summed but not sent.
    uLong sum = ::crc32(0L, Z_NULL, 0);
    for (std::uint64_t at = crc_from; at < end;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end - at));
        if (!read_at(p.fd, at, buf.data(), n))
            return Writer::fail("the pack " + p.name + " could not be read");
        sum = ::crc32(sum, buf.data(), static_cast<uInt>(n));
        if (at + n > begin) {
            const std::size_t skip = at >= begin ? 0 : static_cast<std::size_t>(begin - at);
            if (const int rc = w.put(buf.data() + skip, n - skip); rc < 0) return rc;
        }
        at += n;
    }
    // By now the bytes have gone to the writer. The error stops `write_pack` before `finish`, so
    // the pack never gets its closing checksum.
    if (static_cast<std::uint32_t>(sum) != crc)
        return Writer::fail("the pack " + p.name + " changed while it was sent (object " + short_id(id) +
                            ")");
    return 0;
}

// An object read whole and compressed anew.
int whole(Writer& w, git_odb* odb, const git_oid& id) {
    git_odb_object* raw = nullptr;
    if (const int rc = git_odb_read(&raw, odb, &id); rc < 0) return rc;
    const std::unique_ptr<git_odb_object, decltype(&git_odb_object_free)> obj(raw, &git_odb_object_free);
    unsigned char head[16];
    const std::size_t hn =
        put_head(head, static_cast<unsigned>(git_odb_object_type(raw)), git_odb_object_size(raw));
    if (const int rc = w.put(head, hn); rc < 0) return rc;
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return Writer::fail("zlib could not be started");
    const std::unique_ptr<z_stream, decltype(&deflateEnd)> ender(&z, &deflateEnd);
    std::vector<unsigned char> out(kChunk / 4);
    const auto* data = static_cast<const unsigned char*>(git_odb_object_data(raw));
    std::size_t left = git_odb_object_size(raw);
    int zrc = Z_OK;
    do {
        // zlib counts its input in a `uInt`, so an object is fed in pieces of at most 1 GiB. Only
        // the last piece asks for the stream's end; an empty object goes through once with no
        // input and still gives a valid stream.
        const std::size_t take = std::min<std::size_t>(left, 1U << 30);
        z.next_in = const_cast<unsigned char*>(data);
        z.avail_in = static_cast<uInt>(take);
        data += take;
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            zrc = deflate(&z, flush);
            if (zrc == Z_STREAM_ERROR) return Writer::fail("zlib failed");
            if (const int rc = w.put(out.data(), out.size() - z.avail_out); rc < 0) return rc;
        } while (z.avail_out == 0);
    } while (left > 0);
    return zrc == Z_STREAM_END ? 0 : Writer::fail("zlib failed");
}

// receive-pack's pkt-lines in `bytes` from `at`: each line's payload, until a flush or the end.
bool next_line(std::string_view bytes, std::size_t& at, std::string_view& line, bool& flush) {
    if (bytes.size() - at < 4) return false;
    unsigned len = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = bytes[at + i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        len = len * 16 + static_cast<unsigned>(d);
    }
    flush = len == 0;
    if (flush) {
        at += 4;
        line = {};
        return true;
    }
    if (len < 4 || bytes.size() - at < len) return false;
    line = bytes.substr(at + 4, len - 4);
    at += len;
    return true;
}

// Set and reset by `SendingOwn`. It points to an `OwnSend` that belongs to someone else.
thread_local OwnSend* own = nullptr;

}  // namespace sent_pack_cpp

struct Sending {
    // Not owned: the repository must stay open until the plan has been written.
    git_repository* repo = nullptr;
    // Objects refer to these by position, so the order must not change once the plan is made.
    std::vector<sent_pack_cpp::Pack> packs;
    std::vector<sent_pack_cpp::Object> objects;
};

std::expected<std::shared_ptr<Sending>, std::string> plan_sending(git_repository* repo, const git_oid& tip,
                                                                  const std::vector<git_oid>& have) {
    using namespace sent_pack_cpp;
    auto plan = std::make_shared<Sending>();
    plan->repo = repo;
    const std::filesystem::path dir =
        std::filesystem::path(git_repository_commondir(repo)) / "objects" / "pack";
    std::error_code ec;
    std::vector<std::filesystem::path> indexes;
    // With `ec` given, a missing pack directory yields an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".idx") indexes.push_back(e.path());
    // Directory order is arbitrary. Sorting makes the choice repeatable when several packs hold
    // the same object, as the first one wins.
    std::sort(indexes.begin(), indexes.end());
    // A pack that cannot be used is told only when an object to send is in it.
    std::vector<std::pair<std::vector<unsigned char>, std::string>> unusable;
    for (const auto& path : indexes) {
        auto loaded = load(path);
        if (!loaded) {
            std::ifstream in(path, std::ios::binary);
            std::vector<unsigned char> idx((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
            unusable.emplace_back(std::move(idx), loaded.error());
        } else if (*loaded) {
            plan->packs.push_back(std::move(**loaded));
        }
    }
    // Without any pack there is nothing to copy, so the costly listing of objects is skipped.
    if (plan->packs.empty() && unusable.empty()) return nullptr;
    // What cannot be listed here is left to libgit2, which tells its failure.
    auto ids = objects_to_send(repo, tip, have);
    if (!ids) {
        git_error_clear();
        return nullptr;
    }
    // Maps each id to its position in `plan->objects`. It answers whether a delta's base is sent
    // too, and lets the search for rings below follow bases.
    std::unordered_map<git_oid, std::size_t, IdHash, IdEq> index_of;
    plan->objects.reserve(ids->size());
    bool any = false;
    for (const git_oid& id : *ids) {
        Object o;
        o.id = id;
        for (std::size_t p = 0; p < plan->packs.size() && o.pack < 0; ++p) {
            if (const auto at = plan->packs[p].find(id)) {
                o.pack = static_cast<int>(p);
                o.begin = plan->packs[p].offset_at(*at);
                o.end = plan->packs[p].end_of(o.begin);
                o.crc = plan->packs[p].crc_at(*at);
            }
        }
        if (o.pack < 0) {
            for (const auto& [idx, why] : unusable) {
                // The damaged index is searched by hand: its table of ids may still be readable.
                if (idx.size() < 8 + 256 * 4) continue;
                const std::uint32_t n = be32(idx.data() + 8 + 255 * 4);
                if (idx.size() < 8 + 256 * 4 + static_cast<std::size_t>(n) * kIdLen) continue;
                for (std::uint32_t i = 0; i < n; ++i)
                    if (std::memcmp(idx.data() + 8 + 256 * 4 + i * kIdLen, id.id, kIdLen) == 0)
                        return std::unexpected(why + ", object " + short_id(id));
            }
        }
        any = any || o.pack >= 0;
        index_of.emplace(id, plan->objects.size());
        plan->objects.push_back(o);
    }
    if (!any) return nullptr;
    std::vector<unsigned char> buf(kChunk);
    for (Object& o : plan->objects) {
        if (o.pack < 0) continue;
        const Pack& p = plan->packs[static_cast<std::size_t>(o.pack)];
        // Room for the start of any entry: a header of at most 9 bytes, then a base's id of 20 or
        // a distance. A shorter entry is read only to its end.
        unsigned char head[32 + kIdLen];
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, o.end - o.begin));
        const auto damaged = [&] { return p.name + ", object " + short_id(o.id); };
        if (!read_at(p.fd, o.begin, head, n)) return std::unexpected(damaged());
        const std::optional<Head> h = head_of(head, n);
        // Types 0 and 5 stand for no object in the pack format. Types 1 to 4 are whole objects,
        // and 6 and 7 are deltas.
        if (!h || h->type == 0 || h->type == 5) return std::unexpected(damaged());
        o.size = h->size;
        o.data = o.begin + h->len;
        if (h->type < kOfsDelta) {
            o.how = How::Copy;
        } else if (h->type == kRefDelta) {
            if (h->len + kIdLen > n) return std::unexpected(damaged());
            git_oid_fromraw(&o.base, head + h->len);
            o.data += kIdLen;
            // A delta is copied only if its base is in this same pack, so the receiver can resolve
            // every delta from the pack alone. Otherwise the object is sent whole.
            o.how = index_of.contains(o.base) ? How::CopyDelta : How::Whole;
        } else {
            // The base's distance back, as the pack format writes it.
            std::size_t i = h->len;
            if (i >= n) return std::unexpected(damaged());
            std::uint64_t back = head[i] & 0x7f;
            while (head[i] & 0x80) {
                if (++i >= n || back > (UINT64_MAX >> 8)) return std::unexpected(damaged());
                // Each further byte adds 1 before the shift, so that no distance has two
                // spellings: 80 00 is ((0 + 1) << 7) | 0 = 128, and 81 00 is 256. The test above
                // stops before the shift could overflow.
                back = ((back + 1) << 7) | (head[i] & 0x7f);
            }
            o.data = o.begin + i + 1;
            // A base lies earlier in the same pack. A distance of 0 would make the entry its own
            // base, and one larger than `o.begin` would point before the file's start.
            if (back == 0 || back > o.begin) return std::unexpected(damaged());
            const auto base_at = p.at_offset(o.begin - back);
            if (!base_at) return std::unexpected(damaged());
            git_oid_fromraw(&o.base, p.id_at(*base_at));
            o.how = index_of.contains(o.base) ? How::CopyDelta : How::Whole;
        }
        if (o.how == How::Whole) continue;
        // All entries to copy are read once here, before anything is sent, so that damage ends the
        // push with a text instead of a pack broken off halfway.
        const std::optional<std::uint32_t> crc = crc_of(p.fd, o.begin, o.end, buf);
        if (!crc || *crc != o.crc) return std::unexpected(damaged());
    }
    // A delta copied on a base that is itself copied as a delta on it (two packs holding the two the other
    // way round) would leave neither resolvable: the first of such a ring is sent whole.
    for (Object& o : plan->objects) {
        if (o.how != How::CopyDelta) continue;
        const Object* at = &o;
        // Take A on B and B on A. From A the steps reach B, then A again, so A becomes whole; from
        // B the walk then stops at A and B stays a delta. An object whose chain leads into a ring
        // it is not part of never meets itself, so the count of steps ends that walk and it goes
        // whole as well.
        for (std::size_t steps = 0; at->how == How::CopyDelta; ++steps) {
            at = &plan->objects[index_of.at(at->base)];
            if (at == &o || steps > plan->objects.size()) {
                o.how = How::Whole;
                break;
            }
        }
    }
    return plan;
}

int write_pack(Sending& plan, const PackOut& out, const PackProgress& progress) {
    using namespace sent_pack_cpp;
    git_odb* raw = nullptr;
    if (const int rc = git_repository_odb(&raw, plan.repo); rc < 0) return rc;
    const std::unique_ptr<git_odb, decltype(&git_odb_free)> odb(raw, &git_odb_free);
    Writer w(out);
    unsigned char head[12] = {'P', 'A', 'C', 'K', 0, 0, 0, 2};
    const auto count = static_cast<std::uint32_t>(plan.objects.size());
    // The number of entries, big-endian: 300 becomes 00 00 01 2C. It must equal the entries
    // written below, one for each planned object.
    for (int i = 0; i < 4; ++i) head[8 + i] = static_cast<unsigned char>(count >> (24 - 8 * i));
    if (const int rc = w.put(head, sizeof head); rc < 0) return rc;
    std::vector<unsigned char> buf(kChunk);
    unsigned done = 0;
    for (const Object& o : plan.objects) {
        int rc = 0;
        if (o.how == How::Whole) {
            rc = whole(w, odb.get(), o.id);
        } else {
            const Pack& p = plan.packs[static_cast<std::size_t>(o.pack)];
            std::uint64_t from = o.begin;
            if (o.how == How::CopyDelta) {
                // Re-pointed at its base's id: an offset would be one into another pack.
                unsigned char delta_head[16 + kIdLen];
                // `o.size` is the size of the delta, as its old header gave it, so the compressed
                // data that follows can stay as it is. Only the type and the way the base is named
                // change.
                std::size_t n = put_head(delta_head, kRefDelta, o.size);
                std::memcpy(delta_head + n, o.base.id, kIdLen);
                n += kIdLen;
                rc = w.put(delta_head, n);
                from = o.data;
            }
            // `o.begin` is where the CRC starts and `from` where sending starts. They are equal
            // for `Copy`, and for `CopyDelta` they differ by the old header and base.
            if (rc == 0) rc = copy(w, p, o.begin, from, o.end, o.crc, buf, o.id);
        }
        if (rc < 0) return rc;
        // `w.written()` counts bytes given to the writer, some of which may still be in its
        // buffer.
        if (progress) progress(++done, count, w.written());
    }
    return w.finish();
}

std::expected<std::optional<std::string>, std::string> take_over(OwnSend& own, std::string_view said) {
    using namespace sent_pack_cpp;
    std::size_t at = 0;
    std::string_view line;
    bool flush = false;
    // Over http the service's line and a flush come first.
    if (said.size() >= 4 && said.substr(4).starts_with("# service=")) {
        if (!next_line(said, at, line, flush) || !next_line(said, at, line, flush) || !flush)
            return std::nullopt;
    }
    std::vector<git_oid> have;
    // The first line carries the capabilities: a line added goes after it.
    for (bool first = true;; first = false) {
        // A first line that is a flush leaves no capabilities line for an added one to follow, so
        // the push is left to libgit2.
        if (!next_line(said, at, line, flush) || (first && flush)) return std::nullopt;
        if (flush) break;
        git_oid id;
        // 40 hex digits and at least one byte after them, where the name begins.
        if (line.size() < 41 || git_oid_fromstrn(&id, line.data(), 40) < 0) return std::nullopt;
        // A remote without branches sends a zero id only to carry its capabilities; it names no
        // object.
        if (!git_oid_is_zero(&id)) have.push_back(id);
    }
    // The flush must be the very end, because the last 4 bytes are cut off below and written again
    // after the added line.
    if (at != said.size()) return std::nullopt;
    std::expected<std::shared_ptr<Sending>, std::string> plan = plan_sending(own.repo, own.tip, have);
    if (!plan) return std::unexpected(plan.error());
    if (!*plan) return std::nullopt;
    own.plan = std::move(*plan);
    const std::string added = lib::hex(own.tip) + " " + std::string(kSentRef) + "\n";
    char len[5];
    // The length counts its own 4 digits. With a 40-digit id, a space, the 17 characters of
    // `kSentRef` and the newline, that is 59 + 4 = 63, written "003f".
    std::snprintf(len, sizeof len, "%04zx", added.size() + 4);
    std::string out(said.substr(0, said.size() - 4));
    out += len;
    out += added;
    out += "0000";
    return out;
}

// Returns the position just after the first flush. None also covers a line that has only partly
// arrived, so a caller gathering bytes can ask again when it has more.
std::optional<std::size_t> commands_end(std::string_view written) {
    std::size_t at = 0;
    std::string_view line;
    bool flush = false;
    while (sent_pack_cpp::next_line(written, at, line, flush))
        if (flush) return at;
    return std::nullopt;
}

SendingOwn::SendingOwn(OwnSend* own) {
    sent_pack_cpp::own = own;
}

SendingOwn::~SendingOwn() {
    // Resets to nullptr, not to an earlier pointer, so these do not nest on one thread. The object
    // must also be destroyed on the thread that made it, as the pointer is kept per thread.
    sent_pack_cpp::own = nullptr;
}

OwnSend* own_send() {
    return sent_pack_cpp::own;
}

}  // namespace ostrel_git::net
