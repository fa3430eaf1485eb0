// A password store in memory, for tests and for callers that must run without a keychain. It can be told
// to fail every call, as a keychain that cannot be reached does.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "ostrel_core/secrets/store.hpp"

namespace ostrel_core::secrets {

class MemoryStore final : public Store {
  public:
    Result<std::optional<Secret>> get(std::string_view name) override;
    Status set(std::string_view name, std::string_view value) override;

    // From now on every call fails with `failure` of that kind (none: calls work again).
    void fail_with(std::optional<std::string> failure, errors::ErrorKind kind = errors::ErrorKind::Other);
    // The number of entries kept.
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Secret, std::less<>> entries_;
    std::optional<Error> failure_;
};

}  // namespace ostrel_core::secrets
