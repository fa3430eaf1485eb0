/*
 * Builds the effects that calls report, each one an `Effect` around a single alternative of the
 * `Payload` variant. The factory functions take their arguments by value and move them into the
 * matching payload struct. Checks at compile time tie the order of the `Kind` values to the order
 * of the variant's alternatives, so the two lists must be changed together.
 */
#include "ostrel_core/effects/effect.hpp"

#include <type_traits>

namespace ostrel_core::effects {

namespace {

// True when the alternative at the index given by kind `K` is exactly the type `T`.
template <Effect::Kind K, class T>
constexpr bool at = std::is_same_v<std::variant_alternative_t<K, Payload>, T>;

// Holds only while `ShowLine` is the last kind and the variant has no alternative beyond it.
static_assert(std::variant_size_v<Payload> == Effect::ShowLine + 1);
// The size alone would not notice two alternatives that had changed places; these pairs stop the
// build when that happens. A new kind needs its own pair here.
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

Effect::Effect() = default;
// Inside the initializer `payload` means the parameter, which is moved into the member of the same
// name.
Effect::Effect(Payload payload) : payload(std::move(payload)) {}
Effect::Effect(const Effect&) = default;
// Being `noexcept` lets a `std::vector` of effects move its elements when it grows; otherwise it
// would copy them.
Effect::Effect(Effect&&) noexcept = default;
Effect& Effect::operator=(const Effect&) = default;
Effect& Effect::operator=(Effect&&) noexcept = default;
Effect::~Effect() = default;

// Variants are equal only when they hold the same alternative with equal values, so `saved` and
// `reloaded` for one path differ.
bool operator==(const Effect& a, const Effect& b) {
    return a.payload == b.payload;
}

// The payload type is written with `effects::` because within the class the plain name `Failed` is
// the kind. The other factories do the same. The path is optional, so a failure can be reported
// without one.
Effect Effect::failed(std::optional<paths::Path> path, std::string text) {
    return Effect{effects::Failed{std::move(path), std::move(text)}};
}
Effect Effect::succeeded(paths::Path path) {
    return Effect{effects::Succeeded{std::move(path)}};
}
Effect Effect::notice(std::string text) {
    return Effect{effects::Notice{std::move(text)}};
}
Effect Effect::clear_notice() {
    return Effect{effects::ClearNotice{}};
}
Effect Effect::saved(paths::Path path) {
    return Effect{effects::Saved{std::move(path)}};
}
Effect Effect::conflict(paths::Path path) {
    return Effect{effects::Conflict{std::move(path)}};
}
Effect Effect::reloaded(paths::Path path) {
    return Effect{effects::Reloaded{std::move(path)}};
}
Effect Effect::doc_reloaded(paths::Path path) {
    return Effect{effects::DocReloaded{std::move(path)}};
}
Effect Effect::file_changed(paths::Path path) {
    return Effect{effects::FileChanged{std::move(path)}};
}
Effect Effect::gone(paths::Path path) {
    return Effect{effects::Gone{std::move(path)}};
}
Effect Effect::released(paths::Path path) {
    return Effect{effects::Released{std::move(path)}};
}
Effect Effect::rescan() {
    return Effect{effects::Rescan{}};
}
Effect Effect::all_changed() {
    return Effect{effects::AllChanged{}};
}
Effect Effect::wake(std::chrono::nanoseconds wait) {
    return Effect{effects::Wake{wait}};
}
// Title and body have the same type, so the compiler does not notice when they are swapped.
Effect Effect::report(std::string title, std::string body) {
    return Effect{effects::Report{std::move(title), std::move(body)}};
}
Effect Effect::git_outcome() {
    return Effect{effects::GitOutcome{}};
}
Effect Effect::rescanned() {
    return Effect{effects::Rescanned{}};
}
// The old path comes first; here too both arguments have one type, and only their order tells them
// apart.
Effect Effect::moved(paths::Path from, paths::Path to) {
    return Effect{effects::Moved{std::move(from), std::move(to)}};
}
Effect Effect::trashed(paths::Path path) {
    return Effect{effects::Trashed{std::move(path)}};
}
Effect Effect::edited() {
    return Effect{effects::Edited{}};
}
Effect Effect::created(paths::Path path) {
    return Effect{effects::Created{std::move(path)}};
}
// The braces fill the struct by position, so the arguments must stay in the order of its members.
Effect Effect::open_file(std::uint8_t place, paths::Path path) {
    return Effect{effects::OpenFile{place, std::move(path)}};
}
// Accepts an empty path as well, unlike `open_file`, which needs one.
Effect Effect::opened(std::optional<paths::Path> path) {
    return Effect{effects::Opened{std::move(path)}};
}
// The line number is passed on as given, with no range check here.
Effect Effect::show_line(std::uint64_t line, paths::Path path) {
    return Effect{effects::ShowLine{line, std::move(path)}};
}

}  // namespace ostrel_core::effects
