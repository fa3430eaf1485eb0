// A value of the vault with an "in use" mark: a second use while the first is still running is a program
// error (a re-entrant rebuild of a cache would hand out half-built tables). Used for the vault's caches.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ostrel_core::vault {

template <class T>
class Cell {
  public:
    Cell() = default;
    explicit Cell(T value) : value_(std::move(value)) {}
    Cell(Cell&& other) noexcept : value_(std::move(other.value_)) {}
    Cell& operator=(Cell&& other) noexcept {
        value_ = std::move(other.value_);
        return *this;
    }

    // Access for as long as the guard lives.
    class Use {
      public:
        explicit Use(const Cell& cell) : cell_(&cell) {
            if (cell_->in_use_) {
                std::fputs("already borrowed: a vault cell was used while in use\n", stderr);
                std::abort();
            }
            cell_->in_use_ = true;
        }
        ~Use() { cell_->in_use_ = false; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        T& operator*() const { return cell_->value_; }
        T* operator->() const { return &cell_->value_; }

      private:
        const Cell* cell_;
    };

    Use use() const { return Use(*this); }
    bool in_use() const { return in_use_; }

  private:
    mutable T value_{};
    mutable bool in_use_ = false;
};

}  // namespace ostrel_core::vault
