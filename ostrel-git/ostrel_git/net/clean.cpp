/*
 * Takes the secrets out of a remote's address and replaces them in texts that are to be shown.
 * Hidden::of_address decodes the user name, password and parameter values and keeps them in a
 * Hidden, longest first. clean() then walks through a text and puts an ellipsis wherever one of
 * them is spelled, whether its bytes stand as they are or as "%XY" escapes. The decoding helpers
 * are shared by this and by the functions that give a text unescaped.
 */
#include "ostrel_git/net/clean.hpp"

#include <string.h>

#include <algorithm>
#include <vector>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/address.hpp"
#include "ostrel_git/repo/unsigned.hpp"

namespace ostrel_git::net {

namespace clean_cpp {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of the escape "%XY" at `at`, or -1.
int escape_at(std::string_view s, std::size_t at) {
    // Too few bytes left, as in "%4" at the end of a text, is no escape.
    if (at + 3 > s.size() || s[at] != '%') return -1;
    const int hi = hex_value(s[at + 1]);
    const int lo = hex_value(s[at + 2]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Decodes once, from left to right: "%41b" becomes "Ab" and "%2541" becomes "%41", not "A". A "%"
// without two hexadecimal digits after it is copied as it stands. The result is never longer than
// the text, which the callers' reserve relies on.
template <class Bytes>
void decode_into(Bytes& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const int byte = escape_at(text, i);
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
            i += 3;
        } else {
            out.push_back(text[i++]);
        }
    }
}

std::string decoded_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    decode_into(out, text);
    return out;
}

// `spelled` from `at` with the rest of `hidden` from `k`. Both ways of reading a "%" are tried only where
// `hidden` holds a "%" ("%25" is an escape of it and its first byte at once); the failures met are kept in
// the memo then (by place and rest), so that a remote's "%25%25…" costs no more than its length.
struct Memo {
    std::size_t base;  // the place the spelling began at
    std::vector<bool> failed;
};

// Returns the place after the match, or nothing. Taking hidden "%25" and the text "%25": read as
// an escape, the text gives "%" and then ends too early, so the bytes are tried as they stand, and
// they match up to 3.
std::optional<std::size_t> spell(std::string_view bytes, std::size_t at, std::string_view hidden,
                                 std::size_t k, Memo* memo) {
    // Comes before the check for the end of the bytes, so that a match reaching exactly to the end
    // counts.
    if (k == hidden.size()) return at;
    if (at >= bytes.size()) return std::nullopt;
    const std::size_t slot = memo != nullptr ? (at - memo->base) * (hidden.size() + 1) + k : 0;
    if (memo != nullptr && memo->failed[slot]) return std::nullopt;
    std::optional<std::size_t> end;
    // The cast matters: where char is signed, the byte 0xFF would be -1 and so equal to "no escape
    // here".
    if (escape_at(bytes, at) == static_cast<unsigned char>(hidden[k]))
        end = spell(bytes, at + 3, hidden, k + 1, memo);
    if (!end && bytes[at] == hidden[k]) end = spell(bytes, at + 1, hidden, k + 1, memo);
    if (!end && memo != nullptr) memo->failed[slot] = true;
    return end;
}

}  // namespace clean_cpp

std::optional<std::size_t> spelled(std::string_view bytes, std::size_t at, std::string_view hidden) {
    // Without a "%" in hidden, a "%" in the text can only match as the start of an escape, so
    // there is one way to go at each place and no memo is needed.
    if (hidden.find('%') == std::string_view::npos) return clean_cpp::spell(bytes, at, hidden, 0, nullptr);
    // Places from `at` on that a spelling can reach: three bytes for each byte of `hidden` at most.
    const std::string_view reach = bytes.substr(0, std::min(bytes.size(), at + 3 * hidden.size()));
    // One slot for each pair of a place and a number of bytes matched, both ends included: 6 bytes
    // in reach and a hidden text of 2 need 7 * 3 = 21. The min keeps the subtraction from wrapping
    // when at lies past the end.
    clean_cpp::Memo memo{
        at, std::vector<bool>((reach.size() - std::min(at, reach.size()) + 1) * (hidden.size() + 1))};
    return clean_cpp::spell(reach, at, hidden, 0, &memo);
}

std::pair<std::string, std::string> meant(std::string_view text) {
    return {std::string(text), clean_cpp::decoded_text(text)};
}

// Escapes can give bytes that are not UTF-8, such as "%FF", hence the lossy step after decoding.
std::string unescaped(std::string_view text) {
    return ostrel_core::text::lossy(clean_cpp::decoded_text(text));
}

Secret decoded(std::string_view text) {
    std::vector<char> bytes;
    bytes.reserve(text.size());  // never grown, so never moved
    clean_cpp::decode_into(bytes, text);
    Secret out(std::string_view(bytes.data(), bytes.size()));
    // A plain memset just before the memory is freed may be optimised away; explicit_bzero is not.
    if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
    return out;
}

void Hidden::add(std::string_view text) {
    if (text.empty()) return;
    texts_.emplace_back(text);
    settle();
}

// The old secrets are destroyed before the new texts are read, so these must not point into this
// object. Empty texts are left out, which clean() depends on.
void Hidden::replace(const std::vector<std::string_view>& texts) {
    texts_.clear();
    for (std::string_view text : texts) {
        if (!text.empty()) texts_.emplace_back(text);
    }
    settle();
}

// Longer texts come first because clean() takes the first that matches: with "abcd" ahead of
// "abcdef", the "ef" would stay readable. Equal neighbours are then dropped.
void Hidden::settle() {
    std::stable_sort(texts_.begin(), texts_.end(),
                     [](const Secret& a, const Secret& b) { return a.size() > b.size(); });
    texts_.erase(std::unique(texts_.begin(), texts_.end()), texts_.end());
}

Hidden Hidden::of_address(std::string_view address) {
    // A value as short as the "1" of "?v=1" would blank out that character all over a text. The
    // password is held to no such length.
    constexpr std::size_t kShortest = 4;
    std::vector<Secret> found;  // decoded, wiped when dropped
    const auto parts = repo::address(address);
    if (parts && parts->userinfo) {
        const std::string_view info = *parts->userinfo;
        const std::size_t colon = info.find(':');
        Secret user = decoded(info.substr(0, colon));
        if (user.size() >= kShortest) found.push_back(std::move(user));
        if (colon != std::string_view::npos) found.push_back(decoded(info.substr(colon + 1)));
    }
    if (parts) {
        const std::string_view rest = parts->rest;
        const std::size_t mark = rest.find_first_of("?#");
        if (mark != std::string_view::npos) {
            std::string_view params = rest.substr(mark + 1);
            while (true) {
                // Parameters are split at each "&", "#" and "?", and a part without "=" counts as
                // a value as a whole. From "?depth=1&key=abcd#main" come "1", which is too short,
                // then "abcd" and "main".
                const std::size_t cut = params.find_first_of("&#?");
                const std::string_view part = params.substr(0, cut);
                const std::size_t eq = part.find('=');
                Secret value = decoded(eq == std::string_view::npos ? part : part.substr(eq + 1));
                if (value.size() >= kShortest) found.push_back(std::move(value));
                if (cut == std::string_view::npos) break;
                params.remove_prefix(cut + 1);
            }
        }
    }
    std::vector<std::string_view> views;
    // Taken once found is complete, since a vector that grows moves its elements and could leave
    // earlier views dangling.
    for (const Secret& s : found) views.push_back(s.view());
    Hidden out;
    out.replace(views);
    return out;
}

std::string clean(std::string_view text, const Hidden& hidden) {
    const std::string plain = repo::unsigned_text(text);
    std::string out;
    out.reserve(plain.size());
    // Moves on at every step because no hidden text is empty; an empty one would match at i, end
    // at i and never let the loop finish.
    for (std::size_t i = 0; i < plain.size();) {
        std::optional<std::size_t> end;
        for (const Secret& h : hidden.texts()) {
            if ((end = spelled(plain, i, h.view()))) break;
        }
        if (end) {
            // One ellipsis for each match, whatever its length, so the length of the secret does
            // not show.
            out += "\xE2\x80\xA6";
            i = *end;
        } else {
            out += plain[i++];
        }
    }
    // Done after the matching, so that the secrets are compared with the bytes as they came.
    return ostrel_core::text::lossy(out);
}

}  // namespace ostrel_git::net
