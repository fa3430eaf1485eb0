/*
 * Runs the text methods of the formula language through tables that pair a formula with its
 * outcome, written as the kind and shown value of the result or as an error message. The last test
 * calls the underlying functions directly, to pass them bytes that are not valid UTF-8.
 */
#include "ostrel_core/bases/expr/text_methods.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/text/unicode.hpp"
#include "support/formula_rows.hpp"

namespace text_methods_test {

namespace expr = ostrel_core::bases::expr;
using test_formulas::Case;
using test_formulas::expect_outcomes;
using test_formulas::outcome;

TEST(TextMethods, CaseAndTrim) {
    // Upper-casing can lengthen a text, as "ß" becomes "SS". A closing "Σ" becomes the ordinary
    // "σ", not the final form. title() raises the first character after a space and leaves the
    // others alone, so "mIXed" gives "MIXed"; a tab starts no new word.
    expect_outcomes({
        {"' \t a b \n'.trim()", "string:a b"},
        {"'\u2003x\u00a0'.trim()", "string:x"},
        {"'ÉCOLE Ñ'.lower()", "string:école ñ"},
        {"'éa'.upper()", "string:ÉA"},
        {"'straße'.upper()", "string:STRASSE"},
        {"'ﬁx'.upper()", "string:FIX"},
        {"'ǆ'.upper()", "string:Ǆ"},
        {"'ΣΑΣ'.lower()", "string:σασ"},
        {"'a b  c'.title()", "string:A B  C"},
        {"' lead'.title()", "string: Lead"},
        {"'ßig éa'.title()", "string:SSig Éa"},
        {"'mIXed case'.title()", "string:MIXed Case"},
        {"'a\tb'.title()", "string:A\tb"},
        {"''.title()", "string:"},
        {"''.upper()", "string:"},
    });
}

TEST(TextMethods, SliceReverseSplit) {
    // Positions count characters, not bytes. A NaN start counts as 0 and an infinite end as the
    // length. Splitting by an empty or absent separator also yields an empty piece at both ends,
    // so "ab" has four pieces.
    expect_outcomes({
        {"'Hello'.slice(1, -1)", "string:ell"},
        {"'Hello'.slice(-3)", "string:llo"},
        {"'Hello'.slice()", "string:Hello"},
        {"'Hello'.slice(4, 1)", "string:"},
        {"'Hello'.slice(0 / 0, 1 / 0)", "string:Hello"},
        {"'日本語テキスト'.slice(1, 3)", "string:本語"},
        {"'abc'.reverse()", "string:cba"},
        {"'añb日'.reverse()", "string:日bña"},
        {"''.reverse()", "string:"},
        {"'a,b,,c'.split(',')", "list:a, b, , c"},
        {"'a,b,,c'.split(',').length", "number:4"},
        {"'ab'.split('').length", "number:4"},
        {"'ab'.split('')[0] == '' && 'ab'.split('')[3] == ''", "boolean:true"},
        {"'日本'.split()[1]", "string:日"},
        {"''.split(',').length", "number:1"},
        {"''.split('').length", "number:1"},
        {"'a--b--'.split('--').length", "number:3"},
        {"'aaa'.split('aa')", "list:, a"},
    });
}

TEST(TextMethods, RepeatAndReplace) {
    // The limit of 100,000 is inclusive and counts bytes: "é" takes two, so 50,001 copies need
    // 100,002. An empty text passes with a huge count because its result is empty. replace() scans
    // from the left without overlap, so "aaa" gives "b" and a remaining "a".
    expect_outcomes({
        {"'ab'.repeat(3)", "string:ababab"},
        {"'ab'.repeat(2.9)", "string:abab"},
        {"'ab'.repeat('2')", "string:abab"},
        {"'ab'.repeat(-1)", "string:"},
        {"'ab'.repeat(0 / 0)", "string:"},
        {"'ab'.repeat()", "string:"},
        {"''.repeat('1e300')", "string:"},
        {"'x'.repeat(100000).length", "number:100000"},
        {"'xy'.repeat(50001)", "error: repeat() would make a text of more than 100000 bytes"},
        {"'x'.repeat(1 / 0)", "error: repeat() would make a text of more than 100000 bytes"},
        {"'x'.repeat('1e300')", "error: repeat() would make a text of more than 100000 bytes"},
        {"'é'.repeat(50001)", "error: repeat() would make a text of more than 100000 bytes"},
        {"'a.b.c'.replace('.', '')", "string:abc"},
        {"'a.b.c'.replace('.')", "string:abc"},
        {"'aaa'.replace('aa', 'b')", "string:ba"},
        {"'ab'.replace('', '-')", "string:-a-b-"},
        {"'日本'.replace('', '|')", "string:|日|本|"},
        {"''.replace('', '-')", "string:-"},
        {"'abc'.replace('x', 'y')", "string:abc"},
        {"'a1'.replace(1, 2)", "string:a2"},
    });
}

TEST(TextMethods, Searching) {
    // An empty or absent search text is found in any text. With no arguments containsAll() is
    // true, as nothing is lacking, and containsAny() is false.
    expect_outcomes({
        {"'abc'.contains('')", "boolean:true"},
        {"'abc'.contains()", "boolean:true"},
        {"'abc'.contains('B')", "boolean:false"},
        {"'Hello'.startsWith('he')", "boolean:false"},
        {"'Hello'.startsWith('He')", "boolean:true"},
        {"'Hello'.endsWith('llo')", "boolean:true"},
        {"'Hello'.endsWith('')", "boolean:true"},
        {"'a1b2'.containsAll('a', 1, 'b')", "boolean:true"},
        {"'a1b2'.containsAll('a', 3)", "boolean:false"},
        {"'x'.containsAll()", "boolean:true"},
        {"'x'.containsAny()", "boolean:false"},
        {"'x'.containsAny('y', 'x')", "boolean:true"},
        {"'x'.containsAny('y', 'X')", "boolean:false"},
    });
}

// A text that reads as a date has the date's methods; any other text fails for a name texts lack.
TEST(TextMethods, DateLikeTextsAndUnknownNames) {
    // The date methods come on top of the text methods, so trim() still works on a date-like text.
    // Arguments are evaluated before the method name is looked up, hence the error about
    // missing_function() and not foo(). February 30 is no date, so that text has no year().
    expect_outcomes({
        {"'2024-05-01'.format('YYYY')", "string:2024"},
        {"' 2024-05-01 08:30 '.time()", "string:08:30:00"},
        {"'2024-05-01'.year()", "number:2024"},
        {"'2024-05-01'.foo()", "error: dates have no foo()"},
        {"'2024-05-01'.trim()", "string:2024-05-01"},
        {"'hello'.format('YYYY')", "error: text has no format()"},
        {"'hello'.Trim()", "error: text has no Trim()"},
        {"'hello'.foo(missing_function())", "error: unknown function missing_function()"},
        {"'2024-02-30'.year()", "error: text has no year()"},
    });
}

TEST(TextMethods, Pieces) {
    // The literal is split because a hex escape takes in every hex digit that follows, and 'a' and
    // 'b' are such digits. The stray byte counts as the first character of its word, so the "a"
    // after it stays small.
    EXPECT_EQ(expr::title_case("\xff"
                               "ab cd"),
              "\xff"
              "ab Cd");  // a stray byte stays as it is
    EXPECT_EQ(expr::reverse_chars("a\xff"
                                  "b"),
              "b\xff"
              "a");
    EXPECT_EQ(expr::replace_all("aXbXc", "X", "--"), "a--b--c");
    EXPECT_EQ(ostrel_core::text::upper("ǳ ß ﬀ ı i"), "Ǳ SS FF I I");
    // "\xc3" announces a two-byte character, but "b" cannot complete it. The byte is kept and "b"
    // is still raised, not swallowed as its second half.
    EXPECT_EQ(ostrel_core::text::upper("a\xc3"
                                       "b"),
              "A\xc3"
              "B");
}

}  // namespace text_methods_test
