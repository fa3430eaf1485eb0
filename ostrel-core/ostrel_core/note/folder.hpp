// One folder of the file tree: its subfolders and its files, in display order. `Vault::tree` builds the
// folders of the whole vault; the side panel lists them.
#pragma once

#include <string>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::note {

// A file of a folder: the name shown (a note's name, another file's stem), its vault path, and its kind
// (the upper-cased extension of a file that is not a note; empty for a note or a file without one).
struct TreeFile {
    std::string name;
    paths::Path path;
    std::string kind;

    friend bool operator==(const TreeFile&, const TreeFile&) = default;
};

struct Folder {
    // The direct subfolders' vault paths.
    std::vector<paths::Path> subfolders;
    std::vector<TreeFile> files;

    friend bool operator==(const Folder&, const Folder&) = default;
};

}  // namespace ostrel_core::note
