// A password store in memory whose calls wait while it is held: a store that has not answered yet, for the
// tests of what waits for a secret being kept or forgotten.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>

#include "ostrel_core/secrets/memory_store.hpp"

namespace ostrel_test {

class GatedStore final : public ostrel_core::secrets::Store {
  public:
    explicit GatedStore(ostrel_core::secrets::MemoryStore& inner) : inner_(inner) {}
    ostrel_core::errors::Result<std::optional<ostrel_core::secrets::Secret>> get(
        std::string_view name) override {
        pass();
        return inner_.get(name);
    }
    ostrel_core::errors::Status set(std::string_view name, std::string_view value) override {
        pass();
        return inner_.set(name, value);
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        open_.notify_all();
    }

  private:
    void pass() {
        std::unique_lock lock(mutex_);
        open_.wait(lock, [&] { return !held_; });
    }
    ostrel_core::secrets::MemoryStore& inner_;
    std::mutex mutex_;
    std::condition_variable open_;
    bool held_ = false;
};

}  // namespace ostrel_test
