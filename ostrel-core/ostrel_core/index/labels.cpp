/*
 * Builds the picker's label table in one pass. Notes come first and other files after them, and
 * each text goes through `add`, which lower-cases it into the shared scratch string and appends it
 * to one of two long strings. Rows keep offsets into those strings instead of views, so the
 * strings may grow while the table is being built.
 */
#include "ostrel_core/index/labels.hpp"

#include <algorithm>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::index {

namespace labels {

// The arrow between an alias and its note's name in an alias row's label.
constexpr std::string_view kArrow = " → ";

// The text form of a path as the pickers score it: its own bytes where they are plain ASCII without a
// backslash, else `rel_str`.
std::string_view path_text(const paths::Path& path, std::string& buffer) {
    const std::string& bytes = path.bytes();
    const bool plain = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\\'; });
    if (plain) return bytes;
    // The returned view points into `buffer`, so it holds only until the next call with the same
    // buffer; `build` appends each text before asking for another.
    buffer = paths::rel_str(path);
    return buffer;
}

}  // namespace labels

std::uint64_t Labels::letters_of(std::string_view s) {
    std::uint64_t out = 0;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // Two bytes can share a bit: 'a' (97) and '!' (33) both give bit 33. A clear bit proves a
        // byte absent, while a set one only suggests it.
        if (b < 0x80) out |= std::uint64_t{1} << (b & 63);
    }
    return out;
}

Labels::Span Labels::add(std::string& to, std::initializer_list<std::string_view> parts) {
    Span s;
    s.at = to.size();
    for (const std::string_view part : parts) {
        text::lower_into(scratch_, part);
        to.append(scratch_);
    }
    // Measured after the append, because lower-casing can change a text's size in bytes.
    s.len = to.size() - s.at;
    const std::string_view lowered = std::string_view(to).substr(s.at, s.len);
    s.letters = letters_of(lowered);
    s.ascii = std::all_of(lowered.begin(), lowered.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return s;
}

Labels Labels::build(std::span<const note::Note> notes, std::span<const paths::Path> files) {
    Labels out;
    out.notes_ = notes.size();
    std::size_t rows = notes.size() + files.size();
    for (const note::Note& n : notes) rows += n.aliases.size();
    out.rows_.reserve(rows);
    out.note_rows_.reserve(notes.size());
    out.paths_.reserve(notes.size() + files.size());
    out.labels_.reserve(rows * 16);
    std::string buffer;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const note::Note& n = notes[i];
        const auto owner = static_cast<std::uint32_t>(i);
        // Taken before the name's row is pushed: if the first note has two aliases, it fills rows
        // 0 to 2 and the second note's entry is 3.
        out.note_rows_.push_back(static_cast<std::uint32_t>(out.rows_.size()));
        out.rows_.push_back({out.add(out.labels_, {n.name}), owner, 0});
        for (std::size_t a = 0; a < n.aliases.size(); ++a) {
            out.rows_.push_back({out.add(out.labels_, {n.aliases[a], labels::kArrow, n.name}), owner,
                                 static_cast<std::uint32_t>(a + 1)});
        }
        out.paths_.push_back(out.add(out.paths_text_, {labels::path_text(n.path, buffer)}));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Continues the numbering after the notes, which matches the order `paths_` is filled in,
        // so an owner indexes it directly.
        const auto owner = static_cast<std::uint32_t>(notes.size() + i);
        out.rows_.push_back({out.add(out.labels_, {text::lossy(files[i].file_name())}), owner, 0});
        out.paths_.push_back(out.add(out.paths_text_, {labels::path_text(files[i], buffer)}));
    }
    out.scratch_ = std::string();
    return out;
}

}  // namespace ostrel_core::index
