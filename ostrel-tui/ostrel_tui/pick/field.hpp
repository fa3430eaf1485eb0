// An editable line of text: the text, the cursor as a character index, and whether the text is a
// prefilled one that the first key replaces or clears. Pickers, prompts, the search line and the find line
// each keep one.
//
// Secrets are typed into fields too (a password, a token), so a field never leaves its bytes behind: every
// edit builds the new text in a fresh buffer and zeroes the old one, and a field zeroes its buffer when it
// goes away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "termkit/event.hpp"

namespace ostrel_tui::pick {

struct Field {
    std::string text;
    // Unicode scalar values before the cursor: 0 to the number of characters, never a byte offset.
    std::size_t cursor = 0;
    // The text is shown selected: the first typed character replaces it, the first deletion clears it.
    bool fresh = false;

    Field() = default;
    // A copy of the text with the cursor after its last character; not fresh.
    explicit Field(std::string_view text);
    Field(const Field& other) = default;
    Field(Field&& other) noexcept;
    Field& operator=(const Field& other);
    Field& operator=(Field&& other) noexcept;
    ~Field();

    // Applies one key: the cursor keys, the deletions, Ctrl-a/e/h/d/k/u/w and typed characters. True when
    // the text differs afterwards. `fresh` is cleared by a key that edits or moves and kept by one that
    // changes nothing.
    bool key(const termkit::KeyEvent& key);
    // Inserts a text at the cursor (replacing the whole text while fresh); the cursor moves past it.
    void insert(std::string_view s);
    // The number of characters of the text.
    std::size_t chars() const;
    // Zeroes and empties the text.
    void wipe() noexcept;

    // The byte offset of character `index` of `text`; the text's length for an index at or past the end.
    static std::size_t byte(std::string_view text, std::size_t index);

  private:
    // Makes `next` the text, zeroing the bytes of the old one.
    void replace(std::string next) noexcept;
};

// Zeroes a string's whole buffer (its capacity, not only its length).
void zero(std::string& s) noexcept;

}  // namespace ostrel_tui::pick
