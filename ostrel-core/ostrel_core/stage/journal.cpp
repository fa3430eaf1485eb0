/*
 * Writes and clears the files that let an interrupted merge be finished or undone. The source note
 * is linked or copied into the stage folder, and the merge record is written under a temporary
 * name and then renamed into place, so a reader sees either the earlier record or the complete new
 * one. Paths are checked for NUL bytes before they reach a system call.
 */
#include "ostrel_core/stage/journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/stage/stage.hpp"

namespace ostrel_core::stage {

using fs::calls;
using fs::Error;
using fs::ErrorKind;
using paths::Path;

namespace {

// A system call reads a path only up to the first NUL, so such a path would name a different file.
bool has_nul(const Path& p) {
    return p.bytes().find('\0') != std::string::npos;
}

fs::Status nul_error() {
    return std::unexpected(Error::own(ErrorKind::InvalidInput, "the path contains a NUL byte"));
}

// Flushes the folder's entries (a rename inside it) to the disk; best effort.
void sync_folder(const Path& folder) {
    if (!fs::durable() || has_nul(folder)) return;
    int fd = calls().open(folder.bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    fs::File dir(fd);
    (void)calls().fsync(dir.fd());
}

}  // namespace

fs::Status put_source(const Path& folder, const Path& source_file) {
    const Path to = folder / kSource;
    if (has_nul(to) || has_nul(source_file)) return nul_error();
    // A link shares the file's data and needs no copying; any failure, whatever its cause, falls
    // through to the copy.
    if (calls().link(source_file.bytes().c_str(), to.bytes().c_str()) == 0) return {};
    return fs::copy_in(source_file, to);
}

fs::Status put_journal(const Path& folder, std::string_view record) {
    const Path next = folder / kJournalNew;
    const Path journal = folder / kJournal;
    if (has_nul(next)) return nul_error();
    // When this write fails, an earlier "journal" is still in place, untouched.
    if (auto w = put_entry(next, record); !w) return w;
    if (calls().rename(next.bytes().c_str(), journal.bytes().c_str()) != 0) {
        return std::unexpected(Error::os(errno));
    }
    // The rename is a change to the folder, so the folder itself needs flushing for the new name
    // to survive a power cut.
    sync_folder(folder);
    return {};
}

void remove_journal(const Path& folder) {
    // "journal" goes first: once it is unlinked, a process stopped partway leaves no record that
    // relies on files already removed.
    for (std::string_view name : {kJournal, kJournalNew, kBase, kSource, kResult, kLogical}) {
        const Path file = folder / name;
        if (!has_nul(file)) (void)calls().unlink(file.bytes().c_str());
    }
}

}  // namespace ostrel_core::stage
