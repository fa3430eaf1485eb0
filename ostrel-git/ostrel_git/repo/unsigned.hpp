// Cutting sign-in details out of the addresses in a free text (a remote's message, libgit2's error): user
// names and passwords written before a host, queries and fragments. Works on any bytes; never fails.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_git::repo {

// Whether a character ends an address: Unicode white space, a control character (C0, DEL, C1), or one of
// " ' ) , ; < > ] ` }. The opening brackets do not.
bool ends_an_address(char32_t c);

// The stretch with the sign-in part cut from each of its words: a word keeps only what follows an "@" that
// has a ":" before it and a letter, digit or "[" after it (or, with `scheme_follows`, that ends the word at
// the end of the stretch, right before an address's scheme). An e-mail address (no ":" before its "@")
// stays whole.
std::string unnamed(std::string_view stretch, bool scheme_follows);

// The text with every address reduced to scheme, host (with its port) and path: user information, query
// and fragment are cut out, also from addresses written without a scheme ("//user:pw@host/…" after a
// blank, "=", "[", "{" or "("). Any U+0001 of the text is removed (the cutting marks with it).
// `unsigned` is a keyword of the language, hence the name.
std::string unsigned_text(std::string_view text);

}  // namespace ostrel_git::repo
