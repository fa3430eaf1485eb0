// A synthetic vault for benchmarks: notes of about 4 KB with wiki links (aliases, headings, blocks),
// embeds, Markdown links, tags, front matter (tag and alias lists, dates, numbers), headings, tasks, code
// blocks and tables, in nested folders, plus a few other files. The same seed gives the same vault.
//
//     auto notes = support::make_notes(10000, 42);            // in memory
//     auto vault = support::make_vault(dir, 10000, 42);       // written into dir
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

struct VaultOptions {
    std::size_t notes = 10000;
    std::uint64_t seed = 42;
    // Approximate size of one note's text.
    std::size_t note_bytes = 4096;
    // Folders the notes are spread over (two levels deep).
    std::size_t folders = 500;
    // Other files (images, PDFs, canvases, CSV) besides the notes.
    std::size_t other_files = 1000;
};

// One generated file: its vault-relative path ("/"-separated) and its bytes.
struct SynthFile {
    std::string path;
    std::string text;
};

// The notes of a vault, in memory (no other files).
std::vector<SynthFile> make_notes(std::size_t notes, std::uint64_t seed = 42);
std::vector<SynthFile> make_files(const VaultOptions& options);

// What `make_vault` wrote.
struct SynthVault {
    // Vault-relative paths of every file written, notes first.
    std::vector<std::filesystem::path> paths;
    std::uint64_t total_bytes = 0;
};

// Writes a vault into `folder` (created when missing; existing files of the same names are replaced).
SynthVault make_vault(const std::filesystem::path& folder, std::size_t notes, std::uint64_t seed = 42);
SynthVault make_vault(const std::filesystem::path& folder, const VaultOptions& options);

}  // namespace support
