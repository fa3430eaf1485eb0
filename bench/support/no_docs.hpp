// Open documents that hold nothing, for benchmarks that open no canvas or script.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/vault/write/docs.hpp"

namespace support {

// Answers the Docs interface as if nothing were open: opening fails, texts are absent, the lists
// are empty, and the calls that would show, hold or change a document do nothing. It keeps no
// state, so the order of calls does not matter and no answer depends on an earlier one.
struct NoDocs : ostrel_core::vault::write::Docs {
    using Path = ostrel_core::paths::Path;
    bool open(const Path&) override { return false; }
    std::optional<std::string> text(const Path&) override { return std::nullopt; }
    bool unsaved(const Path&) override { return false; }
    bool busy(const Path&) override { return false; }
    std::vector<Path> paths() override { return {}; }
    std::vector<Path> hand_over() override { return {}; }
    void reload(const Path&, std::string_view) override {}
    void forget(const Path&) override {}
    void release(const Path&) override {}
    void clear() override {}
    // The function is dropped uncalled, here and in recard, so a caller must not count on it
    // having run.
    void moved(const ostrel_core::vault::write::MoveFn&) override {}
    std::vector<Path> recard(const ostrel_core::vault::write::RecardFn&) override { return {}; }
    void hold(const Path&, const ostrel_core::canvas::Doc&) override {}
    void show_canvas(const Path&, const ostrel_core::canvas::Doc&) override {}
    void show_base(const Path&, const ostrel_core::bases::Base&) override {}
    void show_script(const Path&, std::string_view) override {}
    std::vector<Path> shown_elsewhere() override { return {}; }
};

}  // namespace support
