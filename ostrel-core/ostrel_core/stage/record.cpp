/*
 * Encodes and decodes the records that tie a stage folder to its target file, and the folder names
 * that go with them. Records are a header line followed by length-prefixed fields, so a name may
 * hold any byte, newlines included. Decoders take the fields in order, refuse leftovers, and then
 * rebuild the folder or trash name from what they read and compare it with the real one. The
 * checksums here let a reader tell a complete staged text from a cut one.
 */
#include "ostrel_core/stage/record.hpp"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::stage {

namespace {

constexpr std::size_t kNameCut = 200;
constexpr std::string_view kFffd = "\xEF\xBF\xBD";

// Empty text is refused, so a field such as ":x" has no length.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A sign, a space or a value beyond 64 bits gives none; leading zeros are accepted.
std::optional<std::uint64_t> decimal(std::string_view s) {
    if (!all_digits(s)) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// Exactly 16 lowercase hexadecimal digits.
std::optional<std::uint64_t> hex64(std::string_view s) {
    if (s.size() != 16) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        // Upper-case digits are refused, matching the lower-case form the records are written in.
        if (d < 0) return std::nullopt;
        n = n << 4 | static_cast<std::uint64_t>(d);
    }
    return n;
}

// One plain component: what a file name inside the target's folder must be.
bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

// "save" is written as "4:save" and a newline. The length alone ends the field, so the bytes need
// no escaping.
void put_field(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += '\n';
}

std::optional<std::string_view> take_field(std::string_view& input) {
    // The colon must be among the first 20 bytes, which limits a length to 19 digits and keeps the
    // search short on a large input.
    std::size_t colon = input.substr(0, 20).find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto n = decimal(input.substr(0, colon));
    if (!n) return std::nullopt;
    // Counts the bytes after the colon. For "4:save" and its newline that is 5, so a length of 4
    // just leaves room for the closing newline.
    std::size_t room = input.size() - colon - 1;
    // The bytes and their closing "\n" must lie inside the input.
    if (*n >= room || input[colon + 1 + *n] != '\n') return std::nullopt;
    // The field is a view into the caller's record, valid only as long as that record's bytes are.
    std::string_view field = input.substr(colon + 1, *n);
    input.remove_prefix(colon + 1 + *n + 1);
    return field;
}

std::string folder_name(std::string_view file_name, std::uint64_t n) {
    // Replacement comes before the cut because U+FFFD takes three bytes and can make the name
    // longer.
    std::string name = text::lossy(file_name);
    if (name.size() > kNameCut) {
        std::size_t cut = kNameCut;
        // `lossy` gave valid UTF-8: step back to the first byte of the character the cut falls into.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    // "a.md" gives ".a.md.saving" for 0 and ".a.md.saving-2" for 2. Even a 200-byte name with a
    // 20-digit number comes to 229 bytes, below the usual 255-byte limit.
    std::string out = "." + name + ".saving";
    if (n >= 1) out += "-" + std::to_string(n);
    return out;
}

namespace {

// Checksum of version 3 records; it must keep giving the same values or those records no longer
// match their text.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Eight bytes as a little-endian number, on any machine: a record may be read where it was not written.
std::uint64_t le64(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    return w;
}

// Must be odd: multiplying by an odd number modulo 2^64 can be undone, whereas an even one would
// map different lanes to the same value.
constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;

// One step of a lane: a bijection of the lane for each word, so two texts that differ in one word always
// end in different lanes.
std::uint64_t step(std::uint64_t lane, std::uint64_t word) {
    return std::rotl((lane ^ word) * kOdd, 31);
}

// Four lanes over 64-bit words (the tail zero-padded into one more word), folded with the length and mixed.
// A checksum against crashes cutting a text short or leaving other bytes, not against a forger (who could
// write the record as well).
std::uint64_t word_sum(std::string_view text) {
    // These starting values shape every stored version 4 checksum, so changing one makes intact
    // texts look damaged.
    std::uint64_t lane[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                             0x082EFA98EC4E6C89ULL};
    const char* p = text.data();
    std::size_t n = text.size();
    std::size_t at = 0;
    // A 45-byte text puts 32 bytes through the four lanes, the next 8 into lane 0 and the last 5,
    // padded, into lane 1.
    for (; at + 32 <= n; at += 32) {
        for (int j = 0; j < 4; ++j) lane[j] = step(lane[j], le64(p + at + 8 * j));
    }
    for (; at + 8 <= n; at += 8) lane[0] = step(lane[0], le64(p + at));
    if (at < n) {
        char last[8] = {};
        std::memcpy(last, p + at, n - at);
        lane[1] = step(lane[1], le64(last));
    }
    // The length separates texts that padding makes alike, such as a one-byte tail and the same
    // tail followed by a zero byte.
    std::uint64_t h = n;
    for (std::uint64_t l : lane) h = step(h, l);
    // Spreads high bits into low ones, so that a difference anywhere in the lanes can reach the
    // whole sum.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

Staged Staged::of(std::string_view text, Sum how) {
    return Staged{text.size(), how == Sum::Words ? word_sum(text) : fnv1a(text), how};
}

std::string owner_record_v2(Kind kind, std::string_view file_name) {
    std::string out(kOwnerHeaderV2);
    put_field(out, kind == Kind::Merge ? "merge" : "save");
    put_field(out, file_name);
    return out;
}

namespace {

std::string record_with_sum(std::string_view header, Kind kind, std::string_view file_name,
                            const Staged& staged) {
    std::string out(header);
    put_field(out, kind == Kind::Merge ? "merge" : "save");
    put_field(out, file_name);
    put_field(out, std::to_string(staged.size));
    // Sixteen digits and the closing NUL. The zero padding matters because `hex64` accepts no
    // shorter sum.
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(staged.sum));
    put_field(out, sum);
    return out;
}

}  // namespace

std::string owner_record(Kind kind, std::string_view file_name, std::string_view text) {
    return record_with_sum(kOwnerHeader, kind, file_name, Staged::of(text));
}

std::string owner_record_v3(Kind kind, std::string_view file_name, std::string_view text) {
    return record_with_sum(kOwnerHeaderV3, kind, file_name, Staged::of(text, Staged::Sum::Bytes));
}

std::optional<Target> stage_record_target(std::string_view record, std::string_view folder,
                                          std::uint64_t number) {
    bool v1 = false;
    bool v3 = false;
    Staged::Sum how = Staged::Sum::Words;
    // `v3` means that the length and checksum fields follow, which holds for versions 3 and 4;
    // `how` then tells the two checksums apart.
    if (record.starts_with(kOwnerHeader)) {
        record.remove_prefix(kOwnerHeader.size());
        v3 = true;
    } else if (record.starts_with(kOwnerHeaderV3)) {
        record.remove_prefix(kOwnerHeaderV3.size());
        v3 = true;
        how = Staged::Sum::Bytes;
    } else if (record.starts_with(kOwnerHeaderV2)) {
        record.remove_prefix(kOwnerHeaderV2.size());
    } else if (record.starts_with(kOwnerHeaderV1)) {
        record.remove_prefix(kOwnerHeaderV1.size());
        v1 = true;
    } else {
        return std::nullopt;
    }
    auto kind_field = take_field(record);
    if (!kind_field) return std::nullopt;
    Kind kind;
    if (*kind_field == "save") {
        kind = Kind::Save;
    } else if (*kind_field == "merge") {
        kind = Kind::Merge;
    } else {
        return std::nullopt;
    }
    auto name = take_field(record);
    // A NUL would cut the name short once it is passed to a system call.
    if (!name || name->find('\0') != std::string_view::npos) return std::nullopt;
    if (v1 && !text::is_valid_utf8(*name)) return std::nullopt;
    if (!plain_name(*name)) return std::nullopt;
    std::optional<Staged> staged;
    if (v3) {
        // Both fields are taken before either is checked; a missing one leaves the input where it
        // was, and the record is refused.
        auto size = take_field(record);
        auto sum = take_field(record);
        if (!size || !sum) return std::nullopt;
        auto n = decimal(*size);
        auto h = hex64(*sum);
        if (!n || !h) return std::nullopt;
        staged = Staged{*n, *h, how};
    }
    if (!record.empty()) return std::nullopt;
    // Binds the record to its place: one naming "a.md" with number 2 is accepted only in
    // ".a.md.saving-2", so a record moved to another folder fails.
    if (folder != folder_name(*name, number)) return std::nullopt;
    // Still returns a target, only without its name, so that `claim` reports the folder as
    // unusable and not as a foreign one, and `is_ours` still recognises it.
    if (v1 && name->find(kFffd) != std::string_view::npos) return Target{kind, std::nullopt, std::nullopt};
    return Target{kind, std::string(*name), staged};
}

std::optional<std::string> name_of_folder(std::string_view folder) {
    auto number = fs::stage_number(folder);
    if (!number) return std::nullopt;
    // ".<name>.saving" and, for n >= 1, "-<n>": the number's part is as long as `folder_name` writes it.
    std::size_t tail = std::string_view(".saving").size();
    if (*number >= 1) tail += 1 + std::to_string(*number).size();
    // For ".a.md.saving-2" the tail is 9 of the 14 bytes, which leaves 4 for "a.md" after the
    // leading dot. The check keeps the subtraction below from wrapping round.
    if (folder.size() < 1 + tail) return std::nullopt;
    std::string_view name = folder.substr(1, folder.size() - 1 - tail);
    // A cut at 200 bytes steps back at most three bytes to a character's start, so it leaves at least 197.
    if (name.size() >= kNameCut - 3 || name.find(kFffd) != std::string_view::npos) return std::nullopt;
    if (!text::is_valid_utf8(name) || !plain_name(name)) return std::nullopt;
    // Encoding the name again refuses any folder whose spelling differs from what `folder_name`
    // writes.
    if (folder_name(name, *number) != folder) return std::nullopt;
    return std::string(name);
}

std::string merge_record(std::string_view source, std::string_view target, std::string_view trash) {
    std::string out(kMergeHeader);
    put_field(out, source);
    put_field(out, target);
    put_field(out, trash);
    return out;
}

// Checks the paths against each other as well as one by one, because a recovery that acts on them
// moves files.
std::optional<MergePaths> decode_merge_record(std::string_view record, std::string_view expected_target) {
    if (!record.starts_with(kMergeHeader)) return std::nullopt;
    record.remove_prefix(kMergeHeader.size());
    auto source = take_field(record);
    if (!source) return std::nullopt;
    auto target = take_field(record);
    if (!target) return std::nullopt;
    auto trash = take_field(record);
    if (!trash || !record.empty()) return std::nullopt;

    paths::Path s(*source), t(*target), r(*trash);
    for (const paths::Path* p : {&s, &t, &r}) {
        if (!paths::inside(*p)) return std::nullopt;
    }
    // The record must name the caller's own target, and a note merged into itself is refused.
    if (t != paths::Path(expected_target) || s == t) return std::nullopt;
    if (!paths::is_note(s) || !paths::is_note(t)) return std::nullopt;
    std::string_view source_name = s.file_name();
    std::string_view trash_name = r.file_name();
    if (!text::is_valid_utf8(source_name) || !text::is_valid_utf8(trash_name)) return std::nullopt;

    // Stays 0 when the trash kept the source's name. Equality is tested first, so a note called "2
    // plan.md" and trashed unchanged is not read as number 2.
    std::uint64_t n = 0;
    if (trash_name != source_name) {
        // Otherwise the digits before the first space are the number; a name without a space must
        // be all digits to get past this.
        auto number = decimal(trash_name.substr(0, trash_name.find(' ')));
        if (!number || *number < 1) return std::nullopt;
        n = *number;
    }
    std::vector<std::string_view> parent = r.components();
    // Exactly ".trash" and one file name: neither a deeper folder nor another place is accepted.
    if (parent.size() != 2 || parent[0] != ".trash") return std::nullopt;
    // The number was only read from the name, so the whole name is rebuilt from source and number
    // and must match byte for byte.
    if (trash_name != fs::trash_name(source_name, n)) return std::nullopt;
    // Copies the fields, which until here are views into `record`.
    return MergePaths{std::string(*source), std::string(*target), std::string(*trash)};
}

}  // namespace ostrel_core::stage
