#include "ostrel_core/effects/effect.hpp"

#include <type_traits>

namespace ostrel_core::effects {

namespace {

template <Effect::Kind K, class T>
constexpr bool at = std::is_same_v<std::variant_alternative_t<K, Payload>, T>;

static_assert(std::variant_size_v<Payload> == Effect::ShowLine + 1);
static_assert(at<Effect::Failed, Failed> && at<Effect::Succeeded, Succeeded> && at<Effect::Notice, Notice> &&
              at<Effect::ClearNotice, ClearNotice> && at<Effect::Saved, Saved> &&
              at<Effect::Conflict, Conflict> && at<Effect::Reloaded, Reloaded> &&
              at<Effect::DocReloaded, DocReloaded> && at<Effect::FileChanged, FileChanged> &&
              at<Effect::Gone, Gone> && at<Effect::Released, Released> && at<Effect::Rescan, Rescan> &&
              at<Effect::AllChanged, AllChanged> && at<Effect::Wake, Wake> && at<Effect::Report, Report> &&
              at<Effect::GitOutcome, GitOutcome> && at<Effect::Rescanned, Rescanned> &&
              at<Effect::Moved, Moved> && at<Effect::Trashed, Trashed> && at<Effect::Edited, Edited> &&
              at<Effect::Created, Created> && at<Effect::OpenFile, OpenFile> && at<Effect::Opened, Opened> &&
              at<Effect::ShowLine, ShowLine>);

}  // namespace

Effect Effect::failed(std::optional<paths::Path> path, std::string text) {
    return {effects::Failed{std::move(path), std::move(text)}};
}
Effect Effect::succeeded(paths::Path path) {
    return {effects::Succeeded{std::move(path)}};
}
Effect Effect::notice(std::string text) {
    return {effects::Notice{std::move(text)}};
}
Effect Effect::clear_notice() {
    return {effects::ClearNotice{}};
}
Effect Effect::saved(paths::Path path) {
    return {effects::Saved{std::move(path)}};
}
Effect Effect::conflict(paths::Path path) {
    return {effects::Conflict{std::move(path)}};
}
Effect Effect::reloaded(paths::Path path) {
    return {effects::Reloaded{std::move(path)}};
}
Effect Effect::doc_reloaded(paths::Path path) {
    return {effects::DocReloaded{std::move(path)}};
}
Effect Effect::file_changed(paths::Path path) {
    return {effects::FileChanged{std::move(path)}};
}
Effect Effect::gone(paths::Path path) {
    return {effects::Gone{std::move(path)}};
}
Effect Effect::released(paths::Path path) {
    return {effects::Released{std::move(path)}};
}
Effect Effect::rescan() {
    return {effects::Rescan{}};
}
Effect Effect::all_changed() {
    return {effects::AllChanged{}};
}
Effect Effect::wake(std::chrono::nanoseconds wait) {
    return {effects::Wake{wait}};
}
Effect Effect::report(std::string title, std::string body) {
    return {effects::Report{std::move(title), std::move(body)}};
}
Effect Effect::git_outcome() {
    return {effects::GitOutcome{}};
}
Effect Effect::rescanned() {
    return {effects::Rescanned{}};
}
Effect Effect::moved(paths::Path from, paths::Path to) {
    return {effects::Moved{std::move(from), std::move(to)}};
}
Effect Effect::trashed(paths::Path path) {
    return {effects::Trashed{std::move(path)}};
}
Effect Effect::edited() {
    return {effects::Edited{}};
}
Effect Effect::created(paths::Path path) {
    return {effects::Created{std::move(path)}};
}
Effect Effect::open_file(std::uint8_t place, paths::Path path) {
    return {effects::OpenFile{place, std::move(path)}};
}
Effect Effect::opened(std::optional<paths::Path> path) {
    return {effects::Opened{std::move(path)}};
}
Effect Effect::show_line(std::uint64_t line, paths::Path path) {
    return {effects::ShowLine{line, std::move(path)}};
}

}  // namespace ostrel_core::effects
