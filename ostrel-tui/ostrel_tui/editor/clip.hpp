// The clipboard shared by all editors and the App. Every text put in is also queued as an OSC 52 write,
// which the event loop takes out and writes to the terminal after the frame, so that a yank reaches the
// system clipboard, over SSH too. While the quiet flag is set (the App hands a terminal paste to an
// editor), what an editor puts in is kept but not sent. A text too large for one OSC 52 write is kept
// and not sent; `take_refused` tells the App so that it can say it on the message line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/editor/cell.hpp"
#include "tevrol/clipboard/clipboard.hpp"

namespace ostrel_tui::editor {

// The largest text, in bytes, that is sent to the terminal: its OSC 52 write is about 1.4 MB, more than
// some terminals take (they drop or cut it, or stall while decoding it).
inline constexpr std::size_t osc52_max_text = 1024 * 1024;

// The OSC 52 clipboard write of a text: ESC "]52;c;", the text's bytes in Base64 (RFC 4648, "=" padding,
// no line breaks), BEL.
std::string osc52(std::string_view text);

// The clipboard's contents.
struct ClipIn {
    std::string text;                // the text last put in
    std::vector<std::string> queue;  // OSC 52 writes not yet written, in the order made
    bool charwise = false;           // the text came from the App's own copy
    bool quiet = false;              // editors' texts are kept but not sent
    std::size_t refused = 0;         // texts too large to send since the App last asked
};

// A handle on the one shared clipboard; copies share it.
class Clip {
  public:
    Clip();

    // The App's own copy: queued even while quiet; put character-wise by the editors.
    void copy(std::string text);
    // An editor's yank or cut. Unless quiet it is queued; a line-wise text (one that begins with a line
    // feed) is sent without that first line feed and with one at its end, as the line is copied.
    void set_text(std::string text);
    // The text with CRLF line ends made LF.
    std::string get_text() const;
    bool charwise() const;
    void set_quiet(bool quiet);

    // The queued writes, leaving the queue empty.
    std::vector<std::string> take_queue();
    // How many texts were not sent because they were too large, since the last call; resets the count.
    std::size_t take_refused();
    // The contents, for reading.
    Cell<ClipIn>::Ref borrow() const { return in_->borrow(); }

    // A clipboard for an editor state (`EditorState::set_clipboard`) that reaches this one.
    std::unique_ptr<tevrol::clipboard::ClipboardTrait> for_editor() const;

  private:
    std::shared_ptr<Cell<ClipIn>> in_;
};

}  // namespace ostrel_tui::editor
