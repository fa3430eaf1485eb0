/*
 * Reads a compound file held in memory and hands out its root-level streams by name. `open` works
 * in a fixed order: the header gives the sector sizes and the allocation table's whereabouts, and
 * only once `fat_` is filled can `chain` follow the directory, the mini stream and the mini table.
 * `stream` then searches the directory entries and has `chain` gather the match through one table
 * or the other, depending on its size. A stream may point into the caller's bytes, so those must
 * outlive it too.
 */
#include "ostrel_content/sheets/cfb.hpp"

#include <algorithm>
#include <cstring>

#include "ostrel_content/sheets/le.hpp"

namespace ostrel_content::sheets {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// Same value as `kFreeSect` but for another field: this one marks an absent sibling or child in
// the directory, that one an unused table slot.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Lengths are compared first, so one index serves both names; a stored unit above 0x7F fails at
// once, as the wanted name is ASCII.
bool same_name(std::u16string_view stored, std::string_view wanted) {
    if (stored.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char16_t a = stored[i];
        const auto b = static_cast<unsigned char>(wanted[i]);
        const auto fold = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (a > 0x7F || fold(a) != fold(b)) return false;
    }
    return true;
}

}  // namespace

// The header takes up the first sector's room, hence the + 1: with 512-byte sectors, sector 0
// starts at byte 512. A last sector cut off by the file's end comes back short, one past it empty.
std::span<const std::uint8_t> CompoundFile::sector(std::uint32_t n) const {
    const std::size_t at = (static_cast<std::size_t>(n) + 1) * sector_size_;
    if (at >= bytes_.size()) return {};
    return bytes_.subspan(at, std::min(sector_size_, bytes_.size() - at));
}

// The mini stream has no header of its own, so there is no + 1 here: 64-byte mini sector 3 starts
// at byte 192.
std::span<const std::uint8_t> CompoundFile::mini_sector(std::uint32_t n) const {
    const std::size_t at = static_cast<std::size_t>(n) * mini_size_;
    if (at >= mini_stream_.size()) return {};
    return std::span(mini_stream_).subspan(at, std::min(mini_size_, mini_stream_.size() - at));
}

CompoundFile::Stream CompoundFile::chain(std::uint32_t start, std::uint64_t size,
                                         const std::vector<std::uint32_t>& table, std::uint32_t units,
                                         std::size_t unit, Fetch fetch) const {
    Stream out;
    if (fetch == &CompoundFile::sector && size != UINT64_MAX && size > 0) {
        // Sectors in a row, all inside the file: the usual layout, read in place.
        const std::uint64_t needed = (size + unit - 1) / unit;
        bool in_row = start < units && needed <= units - start &&
                      (static_cast<std::uint64_t>(start) + 1) * unit + size <= bytes_.size();
        std::uint32_t s = start;
        // Only the links between the needed sectors are checked: 1000 bytes from sector 5 in
        // 512-byte units take two sectors, so `table[5]` must be 6 and `table[6]` is not looked
        // at.
        for (std::uint64_t i = 0; in_row && i + 1 < needed; ++i) {
            in_row = s < table.size() && table[s] == s + 1;
            s = in_row ? table[s] : s;
        }
        if (in_row) {
            out.in_file =
                bytes_.subspan((static_cast<std::size_t>(start) + 1) * unit, static_cast<std::size_t>(size));
            out.is_in_file = true;
            return out;
        }
    }
    // Never more than the units the file holds, whatever the stated size.
    const std::uint64_t most = static_cast<std::uint64_t>(units) * unit;
    if (size != UINT64_MAX) out.bytes.reserve(static_cast<std::size_t>(std::min(size, most)));
    std::vector<bool> seen(units, false);
    std::uint32_t s = start;
    // A size of UINT64_MAX means "not stated": it is never reached, so such a chain runs until its
    // end mark or a break.
    while (out.bytes.size() < size) {
        if (s == kEndOfChain) break;  // shorter than stated: the records say what is missing
        // A free-sector mark also lands here, since `units` stays below both marks.
        if (s >= units || seen[s]) {
            out.damaged = true;
            break;
        }
        seen[s] = true;
        const auto data = (this->*fetch)(s);
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), size - out.bytes.size()));
        out.bytes.insert(out.bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        // The table may be too short to hold a link for the sector just read; that is damage only
        // if bytes are still wanted.
        if (s >= table.size()) {
            if (out.bytes.size() < size) out.damaged = true;
            break;
        }
        s = table[s];
    }
    return out;
}

std::optional<CompoundFile> CompoundFile::open(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 512 || std::memcmp(bytes.data(), kSignature, 8) != 0) return std::nullopt;
    CompoundFile f;
    f.bytes_ = bytes;
    const std::uint16_t shift = le16(bytes, 0x1E);
    const std::uint16_t mini_shift = le16(bytes, 0x20);
    if ((shift != 9 && shift != 12) || mini_shift == 0 || mini_shift >= shift) return std::nullopt;
    f.sector_size_ = std::size_t{1} << shift;
    f.mini_size_ = std::size_t{1} << mini_shift;
    f.cutoff_ = le32(bytes, 0x38);
    const std::size_t body = bytes.size() > f.sector_size_ ? bytes.size() - f.sector_size_ : 0;
    // A partial last sector counts: 1600 bytes in 512-byte sectors leave a body of 1088, so 3
    // sectors. The cap keeps the chain marks from ever being valid sector numbers.
    f.sectors_ = static_cast<std::uint32_t>(
        std::min<std::size_t>((body + f.sector_size_ - 1) / f.sector_size_, kEndOfChain - 1));

    // The allocation table's sectors: those the header lists, then those of the DIFAT chain, each at most
    // once; one that lies outside the file ends the list.
    std::vector<std::uint32_t> fat_sectors;
    std::vector<bool> listed(f.sectors_, false);
    bool more = true;
    // Unused slots are skipped without ending the list; a bad or repeated sector clears `more`,
    // which stops both loops below.
    const auto add = [&](std::uint32_t s) {
        if (s == kFreeSect || s == kEndOfChain) return true;
        if (s >= f.sectors_ || listed[s]) return more = false;
        listed[s] = true;
        fat_sectors.push_back(s);
        return true;
    };
    // The 109 slots end exactly at the header's end, 76 + 109 * 4 = 512, the length checked at the
    // top.
    for (std::size_t i = 0; i < 109 && more; ++i) add(le32(bytes, 0x4C + 4 * i));
    std::vector<bool> difat_seen(f.sectors_, false);
    for (std::uint32_t d = le32(bytes, 0x44); more && d < f.sectors_ && !difat_seen[d];) {
        difat_seen[d] = true;
        const auto s = f.sector(d);
        if (s.size() < f.sector_size_) break;
        // The last word of a DIFAT sector links to the next one: 512 bytes hold 127 table sectors,
        // then the link at byte 508.
        const std::size_t n = f.sector_size_ / 4 - 1;
        for (std::size_t i = 0; i < n && more; ++i) add(le32(s, 4 * i));
        d = le32(s, 4 * n);
    }
    // The listed order must be kept: laid end to end, these sectors make `fat_[s]` the sector that
    // follows `s`.
    for (const std::uint32_t s : fat_sectors) {
        const auto data = f.sector(s);
        for (std::size_t i = 0; i + 4 <= data.size(); i += 4) f.fat_.push_back(le32(data, i));
    }

    const Stream dir =
        f.chain(le32(bytes, 0x30), UINT64_MAX, f.fat_, f.sectors_, f.sector_size_, &CompoundFile::sector);
    const std::span<const std::uint8_t> d = dir.data();
    // Every entry is kept, unused ones too, because siblings and children refer to entries by
    // their position.
    for (std::size_t at = 0; at + 128 <= d.size(); at += 128) {
        Entry e;
        const std::size_t len = std::min<std::size_t>(le16(d, at + 0x40), 64) / 2;
        for (std::size_t i = 0; i < len; ++i) {
            const char16_t c = le16(d, at + 2 * i);
            if (c == 0) break;
            e.name.push_back(c);
        }
        e.type = d[at + 0x42];
        e.left = le32(d, at + 0x44);
        e.right = le32(d, at + 0x48);
        e.child = le32(d, at + 0x4C);
        e.start = le32(d, at + 0x74);
        // Version 3 files leave the high half of the size undefined.
        e.size = shift == 9 ? le32(d, at + 0x78) : le64(d, at + 0x78);
        f.entries_.push_back(std::move(e));
    }
    // Without a root entry the mini stream and its table stay empty, but `stream` can still search
    // the entries and read large streams.
    if (f.entries_.empty() || f.entries_[0].type != 5) return f;

    const Entry& root = f.entries_[0];
    // The root entry's start and size describe the mini stream, which itself lies in ordinary
    // sectors.
    const Stream mini =
        f.chain(root.start, root.size, f.fat_, f.sectors_, f.sector_size_, &CompoundFile::sector);
    f.mini_stream_.assign(mini.data().begin(), mini.data().end());
    const Stream mini_fat =
        f.chain(le32(bytes, 0x3C), UINT64_MAX, f.fat_, f.sectors_, f.sector_size_, &CompoundFile::sector);
    const std::span<const std::uint8_t> m = mini_fat.data();
    for (std::size_t i = 0; i + 4 <= m.size(); i += 4) f.mini_fat_.push_back(le32(m, i));
    return f;
}

std::optional<CompoundFile::Stream> CompoundFile::stream(std::string_view name) const {
    if (entries_.empty()) return std::nullopt;
    // The root's children form a tree through their left and right siblings; each entry is visited once.
    std::vector<bool> seen(entries_.size(), false);
    std::vector<std::uint32_t> todo{entries_[0].child};
    while (!todo.empty()) {
        const std::uint32_t i = todo.back();
        todo.pop_back();
        if (i == kNoStream || i >= entries_.size() || seen[i]) continue;
        seen[i] = true;
        const Entry& e = entries_[i];
        // Siblings are queued before the entry is tested, so the search goes on past a mismatch
        // and does not rely on the tree being sorted. `child` is not queued, which keeps it to the
        // root's level.
        todo.push_back(e.left);
        todo.push_back(e.right);
        if (e.type != 2 || !same_name(e.name, name)) continue;
        // With a cutoff of 4096, a stream of 4095 bytes lies in mini sectors and one of 4096 in
        // ordinary ones.
        if (e.size < cutoff_) {
            const auto units = static_cast<std::uint32_t>(
                std::min<std::size_t>((mini_stream_.size() + mini_size_ - 1) / mini_size_, kEndOfChain - 1));
            return chain(e.start, e.size, mini_fat_, units, mini_size_, &CompoundFile::mini_sector);
        }
        return chain(e.start, e.size, fat_, sectors_, sector_size_, &CompoundFile::sector);
    }
    return std::nullopt;
}

}  // namespace ostrel_content::sheets
