// A JSON value of the settings held on the heap, so that the many sources that include the settings parse
// only <nlohmann/json_fwd.hpp>: the settings keep the agent's endpoint and the keys they do not know as
// JSON. Copies copy the value, `==` compares values; a moved-from holder holds the type's empty value.
// Defined in boxed.cpp for the two types below.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace ostrel_core::settings {

// `nlohmann::json::object_t`, named without the whole JSON header.
using JsonObject = std::map<std::string, nlohmann::json, std::less<>>;

template <class T>
class Boxed {
  public:
    Boxed();
    Boxed(T value);  // NOLINT(google-explicit-constructor)
    Boxed(const Boxed& other);
    Boxed(Boxed&& other) noexcept;
    Boxed& operator=(const Boxed& other);
    Boxed& operator=(Boxed&& other) noexcept;
    ~Boxed();

    T& operator*();
    const T& operator*() const;
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

    bool operator==(const Boxed& other) const;

  private:
    std::unique_ptr<T> value_;  // null: the empty value
};

}  // namespace ostrel_core::settings
