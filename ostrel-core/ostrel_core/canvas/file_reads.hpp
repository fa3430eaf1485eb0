// Whether a text found on disk for an open document (a canvas, a base or a script) can be taken in, so
// that a reload never hands the UI a document it cannot hold, and the vault never saves over a file it
// could not read. The board and base readers it asks are replaceable (tests put doubles in place).
#pragma once

#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::canvas {

// True for a script ("py" in any ASCII case) whatever the text; for a canvas ("canvas" in any case) when
// the text is blank or reads as a board; for any other path when the text reads as a base without a read
// error.
bool file_reads(const paths::Path& path, std::string_view text);

// The readers `file_reads` asks.
struct Readers {
    bool (*board)(std::string_view text);  // the text parses as a canvas board
    bool (*base)(std::string_view text);   // a base read from the text carries no read error
};

// The readers in use: the built-in ones unless a `UseReaders` is in place.
const Readers& readers();

// The built-in readers: a board is what `Doc::parse` reads; a base is what `Base::parse` reads without a
// read error.
bool board_parses(std::string_view text);
bool base_reads(std::string_view text);

// Puts other readers in place for the whole process while it lives (for tests).
class UseReaders {
  public:
    explicit UseReaders(Readers readers);
    ~UseReaders();
    UseReaders(const UseReaders&) = delete;
    UseReaders& operator=(const UseReaders&) = delete;

  private:
    Readers previous_;
};

}  // namespace ostrel_core::canvas
