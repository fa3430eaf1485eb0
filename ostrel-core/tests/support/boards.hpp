// Canvas boards for tests of the vault, which sees boards only through its canvas hooks: a stand-in that
// holds the board's JSON text as given.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ostrel_core/vault/write/docs.hpp"

namespace ostrel_test {

struct Board {
    std::string text;
};

inline std::shared_ptr<ostrel_core::canvas::Doc> board_of(std::string_view text) {
    using Doc = ostrel_core::canvas::Doc;
    auto* b = new Board{std::string(text)};
    return std::shared_ptr<Doc>(reinterpret_cast<Doc*>(b),
                                [](Doc* d) { delete reinterpret_cast<Board*>(d); });
}

inline Board& board(ostrel_core::canvas::Doc& d) {
    return *reinterpret_cast<Board*>(&d);
}

inline const Board& board(const ostrel_core::canvas::Doc& d) {
    return *reinterpret_cast<const Board*>(&d);
}

}  // namespace ostrel_test
