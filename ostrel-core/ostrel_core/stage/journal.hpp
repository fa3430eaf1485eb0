// The journal files of a merge stage. Besides "owner" and "new", a merge stage folder holds what the next
// opening of the vault needs to finish or undo an interrupted merge: the target's text when the merge began
// ("base"), the merged text ("result"), the source note's file ("source"), for a target reached through a
// symbolic link its vault path ("logical"), and, once the source is about to leave its place, the merge
// record ("journal"), always replaced whole through "journal.new".
#pragma once

#include <string_view>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::stage {

inline constexpr std::string_view kJournal = "journal";
inline constexpr std::string_view kJournalNew = "journal.new";
inline constexpr std::string_view kBase = "base";
inline constexpr std::string_view kSource = "source";
inline constexpr std::string_view kResult = "result";
inline constexpr std::string_view kLogical = "logical";

// Puts the source note's file into the stage folder as "source": a hard link, or a copy where no hard link
// can be made (another volume, a file system without links).
[[nodiscard]] fs::Status put_source(const paths::Path& folder, const paths::Path& source_file);

// Writes the merge record to "journal.new" (created or truncated) and renames it onto "journal", replacing
// an earlier journal, so that "journal" always holds a whole record. Flushed to the disk, folder included,
// when durable writes are on: the source leaves its place only after this returned.
[[nodiscard]] fs::Status put_journal(const paths::Path& folder, std::string_view record);

// Removes "journal", "journal.new", "base", "source", "result" and "logical", in this order, ignoring
// errors.
void remove_journal(const paths::Path& folder);

}  // namespace ostrel_core::stage
