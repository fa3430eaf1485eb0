// Recognising stage folders found on disk: claiming one for the recovery (taking its owner's lock), or only
// telling whether it is a stage of this system (for the git service, which leaves stages alone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/stage/record.hpp"

namespace ostrel_core::stage {

// The result of claiming a folder.
struct Claim {
    enum Outcome : std::uint8_t {
        NotStage,  // not a stage of this system, or its record does not match the folder
        Busy,      // another process holds the owner's lock
        Unusable,  // a stage whose owner cannot be read or locked, or whose target name cannot be known
        Claimed,   // this process now holds the lock through `owner`
    };
    Outcome outcome = NotStage;
    // Set when claimed: the target's file name (raw bytes), the locked owner handle and the kind.
    std::string name;
    fs::File owner;
    Kind kind = Kind::Save;
    // What "new" must hold to be whole; none for records written before lengths and checksums were kept.
    std::optional<Staged> staged;
    // The owner record was empty: a save whose record never reached the disk, its target named by the
    // folder's name. Whether its "new" is whole is unknown unless its "old" shows that the save had got
    // past flushing it.
    bool unrecorded = false;
};

// The most of an owner record that is read.
inline constexpr std::size_t kRecordLimit = 4096;

// Claims the stage folder at `folder` for this process. Never fails: every doubt is an outcome.
Claim claim(const paths::Path& folder);
// Whether `folder` is a stage folder of this system, live or not (one whose owner record is empty too);
// takes no lock.
bool is_ours(const paths::Path& folder);

}  // namespace ostrel_core::stage
