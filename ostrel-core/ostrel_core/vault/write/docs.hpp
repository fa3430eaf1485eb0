// The documents the UI holds open (canvases and scripts being edited, bases being shown), as the vault
// reaches them. The vault never owns them: it is handed an implementation for the length of one call, on
// the main thread, and keeps no reference to it. Documents are named by vault paths compared component by
// component.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::canvas {
struct Doc;
}
namespace ostrel_core::bases {
class Base;
}

namespace ostrel_core::vault::write {

// The move function of a rename or move: a path's new path, or none when it does not move.
using MoveFn = std::function<std::optional<paths::Path>(const paths::Path&)>;
// A canvas rewrite: gets the canvas's path and board, answers whether it changed the board.
using RecardFn = std::function<bool(const paths::Path&, canvas::Doc&)>;

// The operations, in their fixed order.
class Docs {
  public:
    virtual ~Docs() = default;

    // Whether a document (a canvas or a script) for the path is open.
    virtual bool open(const paths::Path& path) = 0;
    // The document's text as it would be saved (a canvas as JSON indented by two spaces); none when no such
    // document is open or it cannot be serialised.
    virtual std::optional<std::string> text(const paths::Path& path) = 0;
    // Whether the document has changes not yet handed over.
    virtual bool unsaved(const paths::Path& path) = 0;
    // Whether the UI still works on the document, so the vault must not let go of it.
    virtual bool busy(const paths::Path& path) = 0;
    // The paths of all documents held.
    virtual std::vector<paths::Path> paths() = 0;
    // The paths of the documents with unsaved changes; their marks are cleared.
    virtual std::vector<paths::Path> hand_over() = 0;
    // Replaces the document's content with a text read from disk (a canvas only when it parses); clears
    // its unsaved mark.
    virtual void reload(const paths::Path& path, std::string_view text) = 0;
    // Drops every document at or under the path.
    virtual void forget(const paths::Path& path) = 0;
    // Drops the document held for the vault at the path, once its edit is saved.
    virtual void release(const paths::Path& path) = 0;
    // Drops all documents (another vault is opened).
    virtual void clear() = 0;
    // Gives every document whose path the function moves its new path.
    virtual void moved(const MoveFn& move) = 0;
    // Applies the rewrite to every open canvas; marks each changed one unsaved and gives their paths.
    virtual std::vector<paths::Path> recard(const RecardFn& rewrite) = 0;
    // Keeps this board, marked unsaved, because the vault changed it.
    virtual void hold(const paths::Path& path, const canvas::Doc& board) = 0;
    // Keeps this board as opened for showing (not marked unsaved).
    virtual void show_canvas(const paths::Path& path, const canvas::Doc& board) = 0;
    // A base being shown.
    virtual void show_base(const paths::Path& path, const bases::Base& base) = 0;
    // Opens a script document with the text.
    virtual void show_script(const paths::Path& path, std::string_view text) = 0;
    // Documents shown in other windows.
    virtual std::vector<paths::Path> shown_elsewhere() = 0;
};

}  // namespace ostrel_core::vault::write
