// The one source that copies, moves, destroys, compares and builds the command variant (see command.hpp).
//
// Every kind is put in place with `emplace`, which reaches the kind's storage directly. The variant's own
// copying, moving and converting constructors (and the assignments, which build through them) go through
// a chain of union constructors as deep as the kind's place, so each of them would instantiate about
// N²/2 functions for the N kinds; these tables instantiate N functions per operation.
#include "ostrel_core/command/command.hpp"

#include <array>

namespace ostrel_core::command {

namespace {

constexpr std::size_t kKinds = std::variant_size_v<Command::Value>;

using Copier = void (*)(Command::Value&, const Command::Value&);
using Mover = void (*)(Command::Value&, void*);

template <std::size_t I>
void copy_kind(Command::Value& to, const Command::Value& from) {
    to.emplace<I>(*std::get_if<I>(&from));
}

// Moves the value at `from`, of the kind at place `I`, into `to`.
template <std::size_t I>
void move_kind(Command::Value& to, void* from) {
    using T = std::variant_alternative_t<I, Command::Value>;
    static_assert(std::is_nothrow_move_constructible_v<T>);
    to.emplace<I>(std::move(*static_cast<T*>(from)));
}

template <std::size_t... I>
constexpr std::array<Copier, kKinds> kind_copiers(std::index_sequence<I...>) {
    return {&copy_kind<I>...};
}

template <std::size_t... I>
constexpr std::array<Mover, kKinds> kind_movers(std::index_sequence<I...>) {
    return {&move_kind<I>...};
}

constexpr auto kCopiers = kind_copiers(std::make_index_sequence<kKinds>());
constexpr auto kMovers = kind_movers(std::make_index_sequence<kKinds>());

// The address of the kind `value` holds.
void* held_kind(Command::Value& value) {
    return std::visit([](auto& kind) -> void* { return &kind; }, value);
}

}  // namespace

static_assert(std::is_nothrow_move_constructible_v<Command::Value>);
static_assert(std::is_nothrow_move_assignable_v<Command::Value>);

// Each constructor starts from an empty command of the first kind (built from a value: the variant is not
// default-constructible, its kinds' member initializers were not yet seen where command.hpp declares it),
// then puts the kind in place.
Command::Command(Kind kind) : value(std::in_place_index<0>, Open{}) {
    kMovers[kind.index](value, kind.from);
}

Command::Command(const Command& other) : value(std::in_place_index<0>, Open{}) {
    kCopiers[other.value.index()](value, other.value);
}

Command::Command(Command&& other) noexcept : value(std::in_place_index<0>, Open{}) {
    kMovers[other.value.index()](value, held_kind(other.value));
}

Command& Command::operator=(const Command& other) {
    if (this != &other) {
        Command copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Command& Command::operator=(Command&& other) noexcept {
    if (this != &other) kMovers[other.value.index()](value, held_kind(other.value));
    return *this;
}

Command::~Command() = default;

bool operator==(const Command& a, const Command& b) {
    return a.value == b.value;
}

}  // namespace ostrel_core::command
