// Secret texts (API keys, passwords) that leave no copy behind in freed memory: a `Secret` overwrites its
// bytes with zeros before it releases them, whenever it is dropped, replaced or wiped.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel_core::secrets {

// A text whose bytes are zeroed before its memory is released. Copies own their own bytes; a moved-from
// Secret is empty. The text is never grown in place, so no reallocation leaves an unwiped buffer behind.
class Secret {
  public:
    Secret() = default;
    explicit Secret(std::string_view text);
    Secret(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(const Secret& other);
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Zeroes and releases the bytes; the secret is empty afterwards.
    void wipe() noexcept;

    friend bool operator==(const Secret& a, const Secret& b) { return a.view() == b.view(); }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

namespace detail {
// Called with each buffer just before it is released (after the wipe); for tests that check the wipe.
using ReleaseHook = void (*)(const char* bytes, std::size_t size);
void set_release_hook(ReleaseHook hook);
}  // namespace detail

}  // namespace ostrel_core::secrets
