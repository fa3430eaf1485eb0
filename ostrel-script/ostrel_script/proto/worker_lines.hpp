// The runner's standard output as the app reads it: lines split as `Lines` splits them, but holding a
// bounded amount whatever the runner writes. A runner may be hostile (native code inside it is reachable from
// script text), so no line is trusted to end, nor to be what its first bytes say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_script::proto {

// The longest line a runner within its memory limit can write: every line is made in its own memory, which
// may pass the script's limit by the runner's 4 MiB of headroom and no more; with some room for rounding.
// Saturates at the largest size.
std::size_t longest_message(std::uint64_t memory);

class WorkerLines {
  public:
    struct Item {
        enum class Kind {
            Line,      // a line: whole, or only its first bytes when it could be no message
            Overflow,  // the first bytes of an `out` text longer than the room given; nothing more is read
            Overlong,  // a line that could be a message passed the longest; nothing more is read
        };
        Kind kind = Kind::Line;
        // The line (without its end); for an Overflow, the out text's first characters up to and with the
        // one that passed the room.
        std::string text;
        bool cut = false;  // a Line known to be no message, of which only the first bytes are kept
    };

    // `longest`: what a line that may be a message can hold; `kept` (no more than `longest`): what is kept
    // of one that is none. However the bytes are cut into `add`s, the items are the same.
    WorkerLines(std::size_t longest, std::size_t kept) : longest_(longest), kept_(kept) {}
    ~WorkerLines();
    WorkerLines(const WorkerLines&) = delete;
    WorkerLines& operator=(const WorkerLines&) = delete;
    // A long line is held in memory mapped for it with room for the longest at once: never copied while it
    // grows, and given back as it is handed out.
    void add(std::string_view bytes);
    // The next item; none until more bytes come. `room`: how many bytes of printed text the reader still
    // takes, checked while an `out` line comes in.
    std::optional<Item> next(std::size_t room);
    // Once the input has ended and `next` gave none: the last line, which had no "\n"; none when nothing is
    // left or reading stopped.
    std::optional<Item> rest(std::size_t room);

  private:
    enum class Shape {
        Open,       // its first bytes tell nothing yet
        Other,      // may be a `call` or `done` (or a name written with escapes): held whole, up to `longest`
        Text,       // an `out` whose text is being decoded
        TextEnded,  // an `out` whose text has ended: only white space and the closing brace may follow
        None,       // can be no message: only its first bytes are kept
    };
    // Looks at the line being read as far as it came (the whole line once it has ended; a "\r" at its end
    // only then); an item when reading stops.
    std::optional<Item> look(std::string_view line, std::size_t room);
    // The item of a line that has ended (`after`: where the next one begins).
    std::optional<Item> whole(std::string_view line, std::size_t after, std::size_t room);
    void classify(std::string_view line);
    bool decode(std::string_view line);  // false: the text is no JSON text
    void drop_rest();
    void next_line();
    Item stop(Item item);
    void unmap();
    // The line being read as far as it came (and, after it, what came after it).
    std::string_view held() const;

    std::string buffer_;
    std::size_t start_ = 0;   // where the line being read begins in the buffer
    char* region_ = nullptr;  // the mapped memory that holds a long line from its start instead, or none
    std::size_t region_room_ = 0;
    std::size_t region_size_ = 0;
    std::size_t scanned_ = 0;  // bytes of the line being read known to hold no "\n"
    std::size_t longest_;
    std::size_t kept_;
    bool cutting_ = false;  // the bytes of the line being read are dropped up to its end
    bool dropped_ = false;  // the line being read lost its bytes past the first `kept_`
    bool stopped_ = false;  // reading stopped (an overflow or an overlong line)
    Shape shape_ = Shape::Open;
    std::size_t at_ = 0;   // Text, TextEnded: how far the line was looked at
    std::string text_;     // Text, TextEnded: the out text decoded so far
    bool braced_ = false;  // TextEnded: the closing brace came
};

}  // namespace ostrel_script::proto
