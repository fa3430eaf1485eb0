#include "ostrel_core/effects/effect.hpp"

namespace ostrel_core::effects {

namespace {

Effect with_path(Effect::Kind kind, paths::Path path) {
    Effect e;
    e.kind = kind;
    e.path = std::move(path);
    return e;
}

Effect bare(Effect::Kind kind) {
    Effect e;
    e.kind = kind;
    return e;
}

}  // namespace

Effect Effect::failed(std::optional<paths::Path> path, std::string text) {
    Effect e = bare(Failed);
    e.path = std::move(path);
    e.text = std::move(text);
    return e;
}

Effect Effect::notice(std::string text) {
    Effect e = bare(Notice);
    e.text = std::move(text);
    return e;
}

Effect Effect::wake(std::chrono::nanoseconds wait) {
    Effect e = bare(Wake);
    e.wait = wait;
    return e;
}

Effect Effect::report(std::string title, std::string body) {
    Effect e = bare(Report);
    e.text = std::move(title);
    e.body = std::move(body);
    return e;
}

Effect Effect::moved(paths::Path from, paths::Path to) {
    Effect e = with_path(Moved, std::move(from));
    e.to = std::move(to);
    return e;
}

Effect Effect::open_file(std::uint8_t place, paths::Path path) {
    Effect e = with_path(OpenFile, std::move(path));
    e.place = place;
    return e;
}

Effect Effect::opened(std::optional<paths::Path> path) {
    Effect e = bare(Opened);
    e.path = std::move(path);
    return e;
}

Effect Effect::show_line(std::uint64_t line, paths::Path path) {
    Effect e = with_path(ShowLine, std::move(path));
    e.line = line;
    return e;
}

Effect Effect::succeeded(paths::Path path) {
    return with_path(Succeeded, std::move(path));
}
Effect Effect::saved(paths::Path path) {
    return with_path(Saved, std::move(path));
}
Effect Effect::conflict(paths::Path path) {
    return with_path(Conflict, std::move(path));
}
Effect Effect::reloaded(paths::Path path) {
    return with_path(Reloaded, std::move(path));
}
Effect Effect::doc_reloaded(paths::Path path) {
    return with_path(DocReloaded, std::move(path));
}
Effect Effect::file_changed(paths::Path path) {
    return with_path(FileChanged, std::move(path));
}
Effect Effect::gone(paths::Path path) {
    return with_path(Gone, std::move(path));
}
Effect Effect::released(paths::Path path) {
    return with_path(Released, std::move(path));
}
Effect Effect::trashed(paths::Path path) {
    return with_path(Trashed, std::move(path));
}
Effect Effect::created(paths::Path path) {
    return with_path(Created, std::move(path));
}
Effect Effect::clear_notice() {
    return bare(ClearNotice);
}
Effect Effect::rescan() {
    return bare(Rescan);
}
Effect Effect::all_changed() {
    return bare(AllChanged);
}
Effect Effect::git_outcome() {
    return bare(GitOutcome);
}
Effect Effect::rescanned() {
    return bare(Rescanned);
}
Effect Effect::edited() {
    return bare(Edited);
}

}  // namespace ostrel_core::effects
