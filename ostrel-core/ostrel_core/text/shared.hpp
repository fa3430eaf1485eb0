// A list that copies share until one of them changes it: a note's links, tags, embeds and front-matter
// properties are held once, by the note and by the rows made from it. It reads as the list it holds
// (size, indexing, iteration, comparison with a list); `edit` gives the list to change, copied first when
// another holder shares it. An empty list holds nothing.
//
// A copy may be read on any thread. Only the holder that owns the note changes it (`edit`): a list it
// shares with anything else is copied before the change, so that what others read never changes.
#pragma once

#include <memory>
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
    // Whether both hold the very same list (then they are equal without comparing).
    bool same(const Shared& other) const { return list_ == other.list_; }

    friend bool operator==(const Shared& a, const Shared& b) { return a.same(b) || a.get() == b.get(); }
    friend bool operator==(const Shared& a, const List& b) { return a.get() == b; }

  private:
    static const List& none() {
        static const List empty;
        return empty;
    }
    std::shared_ptr<List> list_;
};

}  // namespace ostrel_core::text
