// How script calls and the agent change files: only through the vault. A note's new text becomes a pending
// edit saved at once, another file is replaced only while it still holds the text the caller read, a new
// file is created without replacing anything, and nothing is written whose real place lies outside the
// vault's folder. All of it runs on the main thread with the core, the open documents and the UI's effect
// list lent to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/effects/effect.hpp"
#include "ostrel_script/api/checks.hpp"

namespace ostrel_core::app {
class Core;
}
namespace ostrel_core::vault::write {
class Docs;
}
namespace ostrel_core::note {
struct Note;
}

namespace ostrel_script::api {

// What a call is lent while it is served: the core (which owns the vault), the open documents and the
// effects that go to the UI after the pump.
struct Lent {
    ostrel_core::app::Core& core;
    ostrel_core::vault::write::Docs& docs;
    ostrel_core::effects::Effects& effects;
    // The call is the agent's: what it reads goes to the language model, and a refusal to read says so in
    // the words of the agent's tools. Any run, the user's too, reads and changes no note or file whose real
    // place lies outside the vault's real folder or under a folder of it that starts with a dot.
    bool agent = false;
};

// Settles a vault operation's effects into the workspace and hands them to the UI, without the tabs a
// script's new or shown file would open; the first failure that names no path becomes an OSError, given
// after the rest is settled.
Checked settle_quiet(Lent& lent, ostrel_core::effects::Effects in);
// Whether the note's new text reached the disk: an OSError when the file is gone or the edit is pending.
Checked saved(const Vault& vault, const Path& path);
// An OSError, "'{}' lies outside the vault", when the real place of the path (links resolved; for a path
// not there yet, of the nearest folder above it that is) lies outside the vault's real folder or under a
// folder of it that starts with a dot, or is a link that leads nowhere; or when the path is a note whose
// text the vault read through a link that leads out (a change made on it would carry that text into the
// vault, and to the script). The vault writes a script's text
// only where the file really lies (it pins the folder at the write), so a link swapped in after this
// check changes nothing outside.
Checked inside_vault(const Vault& vault, const Path& path);
// Creates a new file with the text; anything at the path, a broken link too, is a FileExistsError. Gives
// the path's text.
Result<std::string> make(Lent& lent, const Path& path, std::string_view text);
// The current text of another file: a converted kind as Markdown, else the UI's open text, else the file;
// read only where its real place is the vault's, from the very file checked.
Result<std::string> doc_text(Lent& lent, const Path& path);
// Why the vault's note or file at the path is not read for a script: its real place lies outside the
// vault (the agent's run is told in the words of its tools). Nothing for a file that is not there.
Checked seen(const Lent& lent, const Path& path);
// The text of a note a script may read: the vault's (none) or the file's as it is now (a note reached
// through a link whose file changed since); `seen`'s error else.
Result<std::optional<std::string>> note_text(const Lent& lent, const ostrel_core::note::Note& note);
// Replaces another file's text while it still holds `old`.
Checked rewrite(Lent& lent, const Path& path, std::string_view text, std::string_view old);
// Writes the whole text to the path: a note's text saved at once (a pending edit of the user's is kept as
// a snapshot first), another file replaced while it holds `expected` (none: its current text), or a new
// file made. A note takes the text as its own.
Checked write(Lent& lent, const Path& path, std::string text, std::optional<std::string_view> expected);
// The agent's whole-file write: refused, with the message given, when the file is not the one its edit was
// made for (`expected`; none for a new file).
std::optional<std::string> write_file(Lent& lent, const Path& path, std::string text,
                                      std::optional<std::string_view> expected);

}  // namespace ostrel_script::api
