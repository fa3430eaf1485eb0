// An optional value kept on the heap: it reads as `std::optional` does (`has_value`, `*`, `->`, `reset`,
// assignment of a value) but costs one pointer where it is empty. For a large member that most holders
// leave empty, such as the marks of a note that was never edited (a vault holds thousands of notes).
#pragma once

#include <memory>
#include <utility>

namespace ostrel_core::note {

template <class T>
class Held {
  public:
    Held() = default;
    Held(const Held& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    Held(Held&&) noexcept = default;
    Held& operator=(const Held& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Held& operator=(Held&&) noexcept = default;
    Held& operator=(T value) {
        if (value_) {
            *value_ = std::move(value);
        } else {
            value_ = std::make_unique<T>(std::move(value));
        }
        return *this;
    }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }
    void reset() { value_.reset(); }

    friend bool operator==(const Held& a, const Held& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }

  private:
    std::unique_ptr<T> value_;
};

}  // namespace ostrel_core::note
