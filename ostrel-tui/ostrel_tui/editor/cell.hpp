// A value that several parts of the shell reach on the main thread, with checked borrowing: any number of
// readers at once, or one writer alone. Borrowing against that rule is a program error and ends the
// program through the editor widget's fatal path (which gives the terminal back): it would mean an editor
// changed while it is being drawn or read, which the App's single-threaded flow never does.
#pragma once

#include <utility>

#include "tevrol/fatal.hpp"

namespace ostrel_tui::editor {

template <class T>
class Cell {
  public:
    explicit Cell(T value) : value_(std::move(value)) {}
    Cell(Cell&& other) noexcept : value_(std::move(other.value_)) {}
    Cell& operator=(Cell&&) = delete;
    Cell(const Cell&) = delete;

    // A shared borrow: reading only, for as long as it lives.
    class Ref {
      public:
        explicit Ref(const Cell& c) : c_(&c) {
            if (c_->writing_)
                tevrol::fatal("already borrowed: an editor was read while it was being changed");
            ++c_->readers_;
        }
        ~Ref() { --c_->readers_; }
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        const T& operator*() const { return c_->value_; }
        const T* operator->() const { return &c_->value_; }

      private:
        const Cell* c_;
    };

    // The exclusive borrow: changes, with no other borrow alive.
    class Mut {
      public:
        explicit Mut(Cell& c) : c_(&c) {
            if (c_->writing_ || c_->readers_ > 0) tevrol::fatal("already borrowed: an editor was in use");
            c_->writing_ = true;
        }
        ~Mut() { c_->writing_ = false; }
        Mut(const Mut&) = delete;
        Mut& operator=(const Mut&) = delete;
        T& operator*() const { return c_->value_; }
        T* operator->() const { return &c_->value_; }

      private:
        Cell* c_;
    };

    Ref borrow() const { return Ref(*this); }
    Mut borrow_mut() { return Mut(*this); }

  private:
    T value_;
    mutable unsigned readers_ = 0;
    bool writing_ = false;
};

}  // namespace ostrel_tui::editor
