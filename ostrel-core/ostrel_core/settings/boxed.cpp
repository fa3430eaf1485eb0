/*
 * Keeps one JSON value behind a pointer, where null stands for the type's empty value. Copying
 * duplicates the value, while moving hands over the pointer and leaves null. Mutable access fills
 * a null holder; const access does not.
 */
#include "ostrel_core/settings/boxed.hpp"

#include <nlohmann/json.hpp>
#include <type_traits>

namespace ostrel_core::settings {

static_assert(std::is_same_v<JsonObject, nlohmann::json::object_t>);

template <class T>
Boxed<T>::Boxed() = default;

template <class T>
Boxed<T>::Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}

template <class T>
Boxed<T>::Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}

template <class T>
Boxed<T>::Boxed(Boxed&& other) noexcept = default;

template <class T>
Boxed<T>& Boxed<T>::operator=(const Boxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
}

template <class T>
Boxed<T>& Boxed<T>::operator=(Boxed&& other) noexcept = default;

template <class T>
Boxed<T>::~Boxed() = default;

template <class T>
T& Boxed<T>::operator*() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
}

template <class T>
const T& Boxed<T>::operator*() const {
    static const T empty;
    return value_ ? *value_ : empty;
}

template <class T>
bool Boxed<T>::operator==(const Boxed& other) const {
    // Both sides use the const `operator*`, so a null holder equals one that holds an empty value.
    return **this == *other;
}

// The templates are defined only here, so another type needs its own line to link.
template class Boxed<nlohmann::json>;
template class Boxed<JsonObject>;

}  // namespace ostrel_core::settings
