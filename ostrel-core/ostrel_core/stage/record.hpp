// The records of a save stage folder: the owner record ("owner", naming the kind and the target's file
// name) and the merge record ("journal"), both a header line followed by length-prefixed fields. Stage
// folders can arrive with a synced or pulled vault, so every decoder here treats its input as hostile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::stage {

// What a stage was made for.
enum class Kind : std::uint8_t { Save, Merge };

// Version 3 adds the staged text's length and checksum; version 4 takes the checksum eight bytes at a time
// (version 3's, a byte at a time, cost more than the rest of saving a large note). Versions 3, 2 and 1 are
// still read.
inline constexpr std::string_view kOwnerHeader = "quondel stage 4\n";
inline constexpr std::string_view kOwnerHeaderV3 = "quondel stage 3\n";
inline constexpr std::string_view kOwnerHeaderV2 = "quondel stage 2\n";
inline constexpr std::string_view kOwnerHeaderV1 = "quondel stage 1\n";
inline constexpr std::string_view kMergeHeader = "quondel merge 1\n";

// Appends one field: its length in decimal, ":", the bytes, "\n".
void put_field(std::string& out, std::string_view bytes);
// The next field of `input`, which is advanced past the field's "\n"; none (and `input` unchanged) when the
// input does not start with a well-formed field.
std::optional<std::string_view> take_field(std::string_view& input);

// The stage folder name for a target's file name and a number: "." + the name (invalid UTF-8 replaced by
// U+FFFD, cut to 200 bytes at a character boundary) + ".saving", and "-<n>" for n >= 1.
std::string folder_name(std::string_view file_name, std::uint64_t n);

// What a stage's "new" must hold to be whole: the staged text's length and its checksum. A process killed
// while writing "new" leaves a shorter or different text there.
struct Staged {
    // How the checksum was taken: over 64-bit words in four lanes (version 4), or a byte at a time (64-bit
    // FNV-1a, version 3).
    enum class Sum : std::uint8_t { Words, Bytes };

    std::uint64_t size = 0;
    std::uint64_t sum = 0;
    Sum how = Sum::Words;

    static Staged of(std::string_view text, Sum how = Sum::Words);
    bool whole(std::string_view bytes) const { return *this == of(bytes, how); }
    friend bool operator==(const Staged&, const Staged&) = default;
};

// The owner record (the newest version) of a stage whose "new" is to hold `text`.
std::string owner_record(Kind kind, std::string_view file_name, std::string_view text);
// The version 2 owner record (no length or checksum), as earlier versions of the program wrote it.
std::string owner_record_v2(Kind kind, std::string_view file_name);
// The version 3 owner record (its checksum 64-bit FNV-1a), as earlier versions of the program wrote it.
std::string owner_record_v3(Kind kind, std::string_view file_name, std::string_view text);

// What an owner record names: the kind, the target's file name when it can be known, and (from version 3)
// what the staged text must be.
struct Target {
    Kind kind;
    std::optional<std::string> name;
    std::optional<Staged> staged;
};

// Decodes an owner record found in the folder `folder` (its name) with stage number `number`. None when the
// record is malformed, names anything but one plain file name, has trailing bytes, or does not belong to a
// folder of that name. A version 1 record whose name holds U+FFFD gives no name (its bytes are lost).
std::optional<Target> stage_record_target(std::string_view record, std::string_view folder,
                                          std::uint64_t number);

// The target's file name as the name of its stage folder gives it, for a save stage whose owner record
// never reached the disk (a power cut before the record was written out; a save does not flush it on its
// own). None when the folder name is no stage name or cannot give the name for certain: a name with U+FFFD
// (bytes that were not UTF-8) or one a cut at 200 bytes may have shortened.
std::optional<std::string> name_of_folder(std::string_view folder);

// The merge record: the source, target and trash paths (vault-relative bytes).
std::string merge_record(std::string_view source, std::string_view target, std::string_view trash);

struct MergePaths {
    std::string source;
    std::string target;
    std::string trash;
};

// Decodes a merge record for the target the caller expects; none unless all three paths are plain
// vault-relative paths of notes, the source is not the target and the trash path is the source's own name
// in ".trash".
std::optional<MergePaths> decode_merge_record(std::string_view record, std::string_view expected_target);

}  // namespace ostrel_core::stage
