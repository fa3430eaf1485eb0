// Stand-in for the UI text translation until ostrel_core/i18n/tr.hpp exists: the layer's translated texts
// pass through `text`, which gives the English text back. Swap its body for `i18n::tr` then.
#pragma once

#include <string_view>

namespace ostrel_core::fs::internal {

inline std::string_view text(std::string_view english) {
    return english;
}

}  // namespace ostrel_core::fs::internal
