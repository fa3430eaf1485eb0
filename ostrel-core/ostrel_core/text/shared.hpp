// A list that copies share until one of them changes it: a note's links, tags, embeds and front-matter
// properties are held once, by the note and by the rows made from it; a saved text once by the records
// that keep it (`SharedText`). It reads as the list it holds (size, indexing, iteration, comparison with
// a list, a text also with what reads as one); `edit` gives the list to change, copied first when another
// holder shares it. An empty list holds nothing.
//
// A copy may be read on any thread. Only the holder that owns the note changes it (`edit`): a list it
// shares with anything else is copied before the change, so that what others read never changes.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel_core::text {

template <class List>
class Shared {
  public:
    using value_type = typename List::value_type;
    using size_type = typename List::size_type;
    using const_iterator = typename List::const_iterator;
    using iterator = const_iterator;
    using const_reference = typename List::const_reference;
    using reference = const_reference;

    Shared() = default;
    explicit Shared(List list) { *this = std::move(list); }
    Shared& operator=(List list) {
        list_ = list.empty() ? nullptr : std::make_shared<List>(std::move(list));
        return *this;
    }

    const List& get() const { return list_ ? *list_ : none(); }
    operator const List&() const { return get(); }

    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    size_type size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    const_reference operator[](size_type i) const { return (*list_)[i]; }
    const_reference front() const { return list_->front(); }
    const_reference back() const { return list_->back(); }

    // The list to change, this holder's own.
    List& edit() {
        if (!list_) {
            list_ = std::make_shared<List>();
        } else if (list_.use_count() > 1) {
            list_ = std::make_shared<List>(*list_);
        }
        return *list_;
    }
    // The list as this holder's own, taken out (the holder is left empty): copied only when another
    // holder shares it.
    List take() && {
        if (!list_) return List();
        List out = list_.use_count() > 1 ? List(*list_) : std::move(*list_);
        list_.reset();
        return out;
    }
    // Whether both hold the very same list (then they are equal without comparing).
    bool same(const Shared& other) const { return list_ == other.list_; }

    friend bool operator==(const Shared& a, const Shared& b) { return a.same(b) || a.get() == b.get(); }
    friend bool operator==(const Shared& a, const List& b) { return a.get() == b; }
    // A text, with anything that reads as one.
    template <class Other>
    requires(std::same_as<List, std::string> && !std::same_as<Other, Shared> &&
             std::convertible_to<const Other&, std::string_view>) friend bool
    operator==(const Shared& a, const Other& b) {
        return std::string_view(a.get()) == std::string_view(b);
    }

  private:
    static const List& none() {
        static const List empty;
        return empty;
    }
    std::shared_ptr<List> list_;
};

// A text kept by several records at once (the text last written to a file, the base of a note's next
// edit) without a copy for each.
using SharedText = Shared<std::string>;

}  // namespace ostrel_core::text
