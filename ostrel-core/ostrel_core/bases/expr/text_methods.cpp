/*
 * Runs the methods of text values. text_method matches the method id against each known one, reads
 * the arguments as numbers or texts and passes the longer work to helpers. Slicing, reversing,
 * title case and an empty search text step through whole characters, while other searches compare
 * bytes. split and replace work out the size of their result and charge it to the environment
 * before building it, and repeat checks its own cap first, so a refusal comes before the large
 * allocation.
 */
#include "ostrel_core/bases/expr/text_methods.hpp"

#include <cmath>
#include <vector>

#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/bases/slice_range.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

using Result = errors::Result<Value>;

// The byte offset where each character starts, and the size at the end.
std::vector<std::size_t> char_starts(std::string_view s) {
    // "aé" gives 0, 1, 3: character i runs from at[i] to at[i + 1], and at.size() - 1 is the
    // number of characters. An empty text gives just 0.
    std::vector<std::size_t> at;
    at.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size(); i += text::decode_at(s, i).len) at.push_back(i);
    at.push_back(s.size());
    return at;
}

// Counts matches without overlap, so "aaa" holds "aa" once. `find` must not be empty, as the
// search would then never move forward; split and replace handle that case before calling.
std::size_t count_of(std::string_view s, std::string_view find) {
    std::size_t n = 0;
    for (std::size_t at = s.find(find); at != std::string_view::npos; at = s.find(find, at + find.size()))
        ++n;
    return n;
}

Result split(Env& env, std::string_view s, std::string_view sep) {
    Value::List out;
    if (sep.empty()) {
        // Cut before and after every character: "ab" gives "", "a", "b", "".
        const std::size_t chars = text::char_count(s);
        // One piece per character plus the empty ones at both ends; charged before the list is
        // reserved.
        if (auto ok = charge(env, {.steps = chars, .bytes = s.size(), .items = chars + 2}); !ok)
            return std::unexpected(std::move(ok.error()));
        out.reserve(chars + 2);
        out.emplace_back(std::string());
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t len = text::decode_at(s, i).len;
            out.emplace_back(std::string(s.substr(i, len)));
            i += len;
        }
        // An empty text has no characters to cut around and gives a single empty piece.
        if (!s.empty()) out.emplace_back(std::string());
        return Value(std::move(out));
    }
    // Separators found plus one is the exact number of pieces, because the loop below searches in
    // the same non-overlapping way. "a,,b" cut at "," has two separators and gives "a", "", "b".
    const std::size_t pieces = count_of(s, sep) + 1;
    if (auto ok = charge(env, {.steps = pieces, .bytes = s.size(), .items = pieces}); !ok)
        return std::unexpected(std::move(ok.error()));
    out.reserve(pieces);
    std::size_t from = 0;
    for (std::size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep, from)) {
        out.emplace_back(std::string(s.substr(from, at - from)));
        from = at + sep.size();
    }
    // The rest after the last separator, empty when the text ends with one; without any separator
    // it is the whole text.
    out.emplace_back(std::string(s.substr(from)));
    return Value(std::move(out));
}

Result repeat(std::string_view s, std::optional<double> count) {
    // Negative counts, NaN and no count make nothing; fractions are cut.
    const double n = count && *count > 0 ? std::trunc(*count) : 0.0;
    // An empty text must return here, because its size is the divisor in the check below.
    if (s.empty() || n == 0) return Value(std::string());
    // Compared as doubles first, so a huge count never reaches an integer product.
    if (n > static_cast<double>(kMaxRepeatBytes / s.size()))
        return fault("repeat() would make a text of more than " + std::to_string(kMaxRepeatBytes) + " bytes");
    // The count is now at most the cap, so the cast is exact. A text of 3 bytes may be repeated up
    // to 33333 times.
    const auto times = static_cast<std::size_t>(n);
    std::string out;
    out.reserve(s.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(s);
    return Value(std::move(out));
}

Result replace(Env& env, std::string_view s, std::string_view find, std::string_view with) {
    // Has to count matches just as replace_all makes them, including the one at the end for an
    // empty `find`; otherwise the charged size would differ from the built one.
    const std::size_t matches = find.empty() ? text::char_count(s) + 1 : count_of(s, find);
    // The size of the result, checked before it is built: s.size() stays, each match adds `with` and
    // takes `find` away. The product saturates past the cap.
    const std::uint64_t added = with.empty() || matches <= kMaxTextBytes / with.size()
                                    ? static_cast<std::uint64_t>(matches) * with.size()
                                    : kMaxTextBytes + 1;
    // The subtraction cannot go below zero, since matches do not overlap. Replacing "-" by "++" in
    // "a-b-c" gives 5 - 2 + 4 = 7 bytes.
    const std::uint64_t bytes = s.size() - matches * find.size() + added;
    if (auto ok = charge(env, {.steps = matches, .bytes = bytes, .items = 0}); !ok)
        return std::unexpected(std::move(ok.error()));
    return Value(replace_all(s, find, with));
}

// An empty part is found at position 0, so every text contains it.
bool contains_text(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

}  // namespace

std::string title_case(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 4);
    bool word_start = true;
    for (std::size_t i = 0; i < s.size();) {
        const text::Decoded d = text::decode_at(s, i);
        // Only the plain blank starts a new word; after a tab or hyphen the word goes on, so
        // "x-ray" becomes "X-ray".
        if (s[i] == ' ') {
            out.push_back(' ');
            word_start = true;
        } else if (word_start) {
            // An ill-formed sequence is copied as it is and still counts as the first character of
            // its word.
            if (d.valid) {
                text::append_upper(out, d.cp);
            } else {
                out.append(s.substr(i, d.len));
            }
            word_start = false;
        } else {
            // Later characters keep their case: "hELLO" becomes "HELLO".
            out.append(s.substr(i, d.len));
        }
        i += d.len;
    }
    return out;
}

std::string reverse_chars(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Walks back from the end and copies each character whole, so the bytes inside a multi-byte
    // character keep their order. A combining mark is a character of its own and ends up before
    // its base.
    for (std::size_t end = s.size(); end > 0;) {
        const std::size_t start = text::char_start_before(s, end);
        out.append(s.substr(start, end - start));
        end = start;
    }
    return out;
}

std::string replace_all(std::string_view s, std::string_view find, std::string_view with) {
    std::string out;
    // "ab" with "-" gives "-a-b-", and an empty text gives `with` once.
    if (find.empty()) {
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t len = text::decode_at(s, i).len;
            out.append(with);
            out.append(s.substr(i, len));
            i += len;
        }
        out.append(with);
        return out;
    }
    std::size_t from = 0;
    for (std::size_t at = s.find(find); at != std::string_view::npos; at = s.find(find, from)) {
        out.append(s.substr(from, at - from));
        out.append(with);
        // The search goes on in the source after the match, so inserted text is never searched
        // again: replacing "a" by "aa" in "aa" gives "aaaa" and ends.
        from = at + find.size();
    }
    out.append(s.substr(from));
    return out;
}

// Lists the same methods that text_method handles; a method added there needs its case here too.
bool is_text_method(Method name) {
    switch (name) {
        case Method::Trim:
        case Method::Lower:
        case Method::Upper:
        case Method::Title:
        case Method::Reverse:
        case Method::Slice:
        case Method::Split:
        case Method::Repeat:
        case Method::Replace:
        case Method::Contains:
        case Method::StartsWith:
        case Method::EndsWith:
        case Method::ContainsAll:
        case Method::ContainsAny:
            return true;
        default:
            return false;
    }
}

Result text_method(Env& env, std::string_view s, MethodName name, const Args& args) {
    const Index& index = env.index;
    if (name.id == Method::Trim) return Result(std::in_place, std::string(text::trim(s)));
    if (name.id == Method::Lower) return Result(std::in_place, text::lower(s));
    if (name.id == Method::Upper) return Result(std::in_place, text::upper(s));
    if (name.id == Method::Title) return Result(std::in_place, title_case(s));
    if (name.id == Method::Reverse) return Result(std::in_place, reverse_chars(s));
    if (name.id == Method::Slice) {
        const std::vector<std::size_t> at = char_starts(s);
        // Both ends index `at` and their difference is a length, so they must lie within the
        // character count, with `from` not past `to`. For "aéb" the range 1 to 2 covers bytes 1 to
        // 3, the "é".
        const auto [from, to] = slice_range(at.size() - 1, arg_num(args, 0), arg_num(args, 1));
        return Result(std::in_place, std::string(s.substr(at[from], at[to] - at[from])));
    }
    if (name.id == Method::Repeat) return repeat(s, arg_num(args, 0));
    // Texts given as arguments are read where they are; `scratch` holds the text of any other value.
    std::string scratch;
    if (name.id == Method::Split) return split(env, s, arg_view(index, args, 0, scratch));
    if (name.id == Method::Replace) {
        // Both argument views are in use at once, so each needs its own buffer; with a shared one
        // the second text could overwrite the first.
        std::string scratch_2;
        return replace(env, s, arg_view(index, args, 0, scratch), arg_view(index, args, 1, scratch_2));
    }
    if (name.id == Method::Contains)
        return Result(std::in_place, contains_text(s, arg_view(index, args, 0, scratch)));
    if (name.id == Method::StartsWith)
        return Result(std::in_place, s.starts_with(arg_view(index, args, 0, scratch)));
    if (name.id == Method::EndsWith)
        return Result(std::in_place, s.ends_with(arg_view(index, args, 0, scratch)));
    if (name.id == Method::ContainsAll || name.id == Method::ContainsAny) {
        // One loop serves both methods and stops at the first argument that settles the answer: a
        // missing part for containsAll, a found one for containsAny. Without arguments containsAll
        // is true and containsAny false.
        const bool all = name.id == Method::ContainsAll;
        for (std::size_t i = 0; i < args.size(); ++i) {
            scratch.clear();
            if (contains_text(s, arg_view(index, args, i, scratch)) != all)
                return Result(std::in_place, !all);
        }
        return Result(std::in_place, all);
    }
    return fault("text has no " + std::string(name.text) + "()");
}

}  // namespace ostrel_core::bases::expr
