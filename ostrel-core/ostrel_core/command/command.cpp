// The one source that copies, moves, destroys, compares and builds the command variant (see command.hpp).
#include "ostrel_core/command/command.hpp"

#include <array>

namespace ostrel_core::command {

namespace {

constexpr std::size_t kKinds = std::variant_size_v<Command::Value>;

// Moves the value at `from`, of the kind at place `I`, into a new variant.
template <std::size_t I>
Command::Value moved_kind(void* from) {
    using T = std::variant_alternative_t<I, Command::Value>;
    return Command::Value(std::in_place_index<I>, std::move(*static_cast<T*>(from)));
}

template <std::size_t... I>
constexpr std::array<Command::Value (*)(void*), kKinds> kind_makers(std::index_sequence<I...>) {
    return {&moved_kind<I>...};
}

constexpr auto kMakers = kind_makers(std::make_index_sequence<kKinds>());

}  // namespace

static_assert(std::is_nothrow_move_constructible_v<Command::Value>);
static_assert(std::is_nothrow_move_assignable_v<Command::Value>);

Command::Command(Kind kind) : value(kMakers[kind.index](kind.from)) {}
Command::Command(const Command& other) = default;
Command::Command(Command&& other) noexcept = default;
Command& Command::operator=(const Command& other) = default;
Command& Command::operator=(Command&& other) noexcept = default;
Command::~Command() = default;

bool operator==(const Command& a, const Command& b) {
    return a.value == b.value;
}

}  // namespace ostrel_core::command
