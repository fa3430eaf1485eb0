// The readers of the vault's other files: a path in, the converted file or one ready message out (already
// translated, the text of the error). Each reads with a byte cap from the calling thread's limits (n MB is n
// × 1,048,576 bytes, 0 is no cap) and hands the bytes to the converter of the file's kind. Symbolic links are
// followed; the agent's tools test that a path's real place lies inside the vault before they call
// `read_markdown`.
#pragma once

#include <optional>
#include <string>

#include "ostrel_content/docx/converted.hpp"
#include "ostrel_content/kind.hpp"
#include "ostrel_content/sheets/book.hpp"
#include "ostrel_content/text/doc.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::content {

// A text file of the kind `lang`, at most `view_text_mb` of it: a longer file gives its start, with `cut`
// set. Messages: the file could not be read; it is no text.
errors::Result<ostrel_content::text::Doc> read_text(const paths::Path& path, ostrel_content::Lang lang);

// A workbook of at most `view_file_mb`, its sheets at most `view_rows` rows. Messages: the file could not
// be read; it is too large (never opened then); the workbook could not be read.
errors::Result<ostrel_content::sheets::Book> read_book(const paths::Path& path);

// A Word document or a presentation of at most `view_file_mb`, its Markdown cut short at as many bytes.
// Messages: the file could not be read; it is too large (never opened then); the document could not be read
// (also for a path of any other kind).
errors::Result<ostrel_content::docx::Converted> read_document(const paths::Path& path);

// The Markdown of a workbook (at most `agent_rows` rows a sheet), a Word document or a presentation of at
// most `agent_file_mb` (a document's Markdown cut short at as many bytes). None for a path of any other kind
// (the file is not touched), a file that cannot be read or is longer than the cap, and one the converter
// cannot read.
std::optional<std::string> read_markdown(const paths::Path& path);

// The readers above for the vault file named `named` and opened as `file` (opened the one way the vault
// opens what it shows, `Vault::open_shown`): the kind comes from the name, the bytes from the file.
errors::Result<ostrel_content::text::Doc> read_text(const fs::File& file, ostrel_content::Lang lang);
errors::Result<ostrel_content::sheets::Book> read_book(const fs::File& file);
errors::Result<ostrel_content::docx::Converted> read_document(const paths::Path& named, const fs::File& file);
// Whether the open file is larger than `view_file_mb` allows.
bool too_large(const fs::File& file);
// The same of the vault file named `named` and opened as `file` (a file found where it really lies): its
// kind comes from the name, its bytes from the file, read from where the file stands.
std::optional<std::string> read_markdown(const paths::Path& named, const fs::File& file);

}  // namespace ostrel_core::content
