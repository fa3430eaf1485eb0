// The Linux side of the folder watcher: an inotify instance with one watch per folder below the watched
// folder, read on a thread of its own. Folders that appear are watched as they appear, folders that go
// are dropped; a queue overflow becomes a rescan event, a failed read an error.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/watch/watch.hpp"

namespace ostrel_core::watch {

using Sink = std::function<void(const errors::Result<Event>&)>;

class Reader {
  public:
    // Watches every folder at or below `folder`, but for those named in `unwatched` right inside it, and
    // starts the thread, which hands what it reads to `sink`. Fails with a text when the folder cannot be
    // watched.
    static errors::Result<std::unique_ptr<Reader>> start(const Path& folder, Sink sink,
                                                         std::vector<std::string> unwatched = {});

    // Stops and joins the thread.
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    struct State;

  private:
    explicit Reader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace ostrel_core::watch
