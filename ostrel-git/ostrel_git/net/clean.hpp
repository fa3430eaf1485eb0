// Cleaning the texts a remote run shows or keeps: addresses lose their sign-in details (repo::unsigned_text)
// and every text the run knows to be secret becomes "…", also where the remote spells it with
// percent-escapes. The hidden texts are wiped when dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/secrets/secret.hpp"

namespace ostrel_git::net {

using ostrel_core::secrets::Secret;

// Whether `hidden` is spelled in `bytes` at `at` (each of its bytes as itself or as a "%" escape of it, the
// escape tried first); where that spelling ends. An empty `hidden` is spelled, ending at `at`.
std::optional<std::size_t> spelled(std::string_view bytes, std::size_t at, std::string_view hidden);

// The text's bytes and its percent-decoded bytes ("%" and two hexadecimal digits become that byte; a lone
// "%" stays).
std::pair<std::string, std::string> meant(std::string_view text);

// The percent-decoded text, bytes that are not UTF-8 replaced by U+FFFD.
std::string unescaped(std::string_view text);

// The percent-decoded bytes of a secret text, leaving no unwiped copy behind.
Secret decoded(std::string_view text);

// The texts of a run that must never be shown: longest first (equal lengths in the order added), each
// once, none empty.
class Hidden {
  public:
    // Adds the text (an empty one is ignored).
    void add(std::string_view text);
    // Replaces every text by `texts`.
    void replace(const std::vector<std::string_view>& texts);
    const std::vector<Secret>& texts() const { return texts_; }

    // The hidden texts of a remote's address: the password of its user information, percent-decoded; the
    // user name and every value of its query and fragment, percent-decoded, when they are 4 bytes or
    // longer (a user "git" hidden would turn every "git" of a message into "…"; a short value hides
    // nothing worth it and would garble error codes).
    static Hidden of_address(std::string_view address);

  private:
    void settle();
    std::vector<Secret> texts_;
};

// The text with its addresses unsigned and every hidden text replaced by "…"; bytes that are not UTF-8
// become U+FFFD.
std::string clean(std::string_view text, const Hidden& hidden);

}  // namespace ostrel_git::net
