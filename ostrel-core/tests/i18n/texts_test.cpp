// Checks the English/German text table as data: its order, its placeholders and its quotes, so that a row
// added or edited by hand cannot break the lookup or a filled message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace texts_test {

// Rows are filled by position, English first. The views point at string literals, which live as
// long as the program, so rows can be copied freely.
struct Row {
    std::string_view en;
    std::string_view de;
};

// The table is compiled in directly, so these tests see the rows themselves and not what a lookup
// makes of them.
constexpr Row kRows[] = {
#include "ostrel_core/i18n/texts.inc"
};

// The casts matter where char is signed: “ begins with the byte 0xE2, which would then be negative
// and sort before "Z" instead of after it.
bool bytes_less(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// Counts matches that do not overlap, as the search goes on behind each one: "{}{}" holds "{}"
// twice. The text looked for must not be empty, or the search would stay in place and never end.
std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Brace groups other than "{}" ({d}, {l}, {back}, …) are replaced by the code that shows the row, so the
// German text must keep each of them unchanged.
std::vector<std::string_view> named_slots(std::string_view text) {
    std::vector<std::string_view> slots;
    // The search goes on one byte after the opening brace, not after the closing one, so that a
    // group inside another is still seen.
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        // With no closing brace after this opening one, there is none for a later one either.
        if (close == std::string_view::npos) break;
        const std::string_view slot = text.substr(open, close - open + 1);
        // A piece with a second opening brace is not a slot itself. In "{a{b}" the first try gives
        // "{a{b}" and is dropped, the next gives "{b}" and is kept.
        if (slot != "{}" && slot.find('{', 1) == std::string_view::npos) slots.push_back(slot);
    }
    // German word order may move the slots, so only which ones occur and how often is compared,
    // not their order. Repeated slots stay in the list.
    std::sort(slots.begin(), slots.end());
    return slots;
}

// Decodes one character per round: the first byte gives the length and the top bits, the following
// bytes six bits each. An empty text is valid.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A following byte (0x80 to 0xBF) with no first byte before it, or a byte from 0xF8
            // up, cannot begin a character.
            return false;
        }
        // Must come before the loop, which would otherwise read past the end of a text cut off
        // within a character.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // For “ (E2 80 9C) the value grows from 0x2 to 0x80 and then to 0x201C.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest value that needs each length, indexed by the length. C0 80 decodes to 0 in
        // two bytes, which is below 0x80 and so refused as overlong. ED A0 80 gives 0xD800, a
        // surrogate, and is refused as well.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Looks at single bytes below 0x20 and at 0x7F. Without the cast a signed char would make each
// byte of an umlaut negative, and so a control.
bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

TEST(Texts, RowCount) {
    // Adding or removing a row means changing this number too, so a row lost by accident is
    // noticed.
    EXPECT_EQ(std::size(kRows), 1541u);
}

TEST(Texts, StrictlyAscendingByUnsignedBytes) {
    for (std::size_t i = 1; i < std::size(kRows); ++i) {
        SCOPED_TRACE(std::string(kRows[i - 1].en) + " / " + std::string(kRows[i].en));
        // Comparing neighbours is enough to prove the whole order. As equal texts are not less, an
        // English text that occurs twice fails here too.
        EXPECT_TRUE(bytes_less(kRows[i - 1].en, kRows[i].en));
    }
}

TEST(Texts, BytesLessOrdersAsTheLookupDoes) {
    // Bytes above 0x7F sort after ASCII, and a prefix sorts first.
    EXPECT_TRUE(bytes_less("Zoom", "“{}”"));
    EXPECT_TRUE(bytes_less("Open web viewer", "Open web viewer "));
    // The order is strict, which is what lets the test above find duplicates.
    EXPECT_FALSE(bytes_less("a", "a"));
}

TEST(Texts, GermanKeepsPlaceholdersAndNamedSlots) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.en) + " -> " + std::string(row.de));
        // The plain placeholders carry no name, so their number is all that can be compared; named
        // slots are compared by their text.
        EXPECT_EQ(count(row.de, "{}"), count(row.en, "{}"));
        EXPECT_EQ(named_slots(row.de), named_slots(row.en));
    }
}

// The mark “ opens a quote in English but closes one in German, so it is counted against a
// different mark on each side. For "“{}”" and "„{}“" each of the first two checks compares 1 with
// 1, and the German text holds no ”.
TEST(Texts, GermanQuotesWhereEnglishQuotes) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.en) + " -> " + std::string(row.de));
        EXPECT_EQ(count(row.de, "„"), count(row.en, "“"));
        EXPECT_EQ(count(row.de, "“"), count(row.en, "”"));
        EXPECT_EQ(count(row.de, "”"), 0u);
    }
}

TEST(Texts, WellFormedTexts) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.en) + " -> " + std::string(row.de));
        EXPECT_FALSE(row.de.empty());
        EXPECT_TRUE(valid_utf8(row.en));
        EXPECT_TRUE(valid_utf8(row.de));
        // "\n" and "\u{0}" inside a text are the characters themselves, never a line break or a NUL.
        EXPECT_FALSE(has_control(row.en));
        EXPECT_FALSE(has_control(row.de));
        // Compares only whether there is a space at this end, not how many.
        EXPECT_EQ(row.de.starts_with(' '), row.en.starts_with(' '));
        EXPECT_EQ(row.de.ends_with(' '), row.en.ends_with(' '));
    }
}

TEST(Texts, HouseRowsKeepTheirGerman) {
    // Pins the exact wording of chosen rows, among them some that read the same in both languages
    // and one whose "\\n" is a backslash and an n.
    const Row cases[] = {
        {"Committed {}.", "{} committet."},
        {"Remove the property “{}” of “{}”?", "Die Eigenschaft „{}“ von „{}“ entfernen?"},
        {"Type a number from {} to {}.", "Gib eine Zahl von {} bis {} ein."},
        {"{} characters", "{} Zeichen"},
        {"{} lines", "{} Zeilen"},
        {"{} lines read", "{} Zeilen gelesen"},
        {"{} more lines read are not shown here.", "{} weitere gelesene Zeilen werden hier nicht gezeigt."},
        {"{} of {} objects", "{} von {} Objekten"},
        {"Stopped: the model called tools {} times in a row without answering.",
         "Angehalten: Das Modell hat {}-mal hintereinander Werkzeuge aufgerufen, ohne zu antworten."},
        {"“{}” is back as it was at {}.", "„{}“ ist wieder so, wie sie am {} war."},
        {"Quitting now loses the changes to {}.", "Wer jetzt beendet, verliert die Änderungen an {}."},
        {"Pasted image {d} {}", "Eingefügtes Bild {d} {}"},
        {"{l}  (not created yet)", "{l}  (noch nicht erstellt)"},
        {"“{}”", "„{}“"},
        {"{} (copy)", "{} (Kopie)"},
        {"The properties of this note are not valid YAML. They are kept as they are.",
         "Die Eigenschaften dieser Notiz sind kein gültiges YAML. Sie bleiben unverändert."},
        {"List", "Liste"},
        {"Number", "Zahl"},
        {"Checkbox", "Kontrollkästchen"},
        {"Date", "Datum"},
        {"Date & time", "Datum & Uhrzeit"},
        {"Type a date as YYYY-MM-DD.", "Gib ein Datum als JJJJ-MM-TT ein."},
        {"This property cannot be edited here.", "Diese Eigenschaft kann hier nicht bearbeitet werden."},
        {"Properties", "Eigenschaften"},
        {"Agent", "Agent"},
        {"Commit", "Commit"},
        {"OK", "OK"},
        {"Remote: {}", "Remote: {}"},
        {"| Column 1 | Column 2 |\\n| --- | --- |\\n| \\u{0} |  |",
         "| Spalte 1 | Spalte 2 |\\n| --- | --- |\\n| \\u{0} |  |"},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(std::string(c.en));
        // A plain search from the front, so that it finds a row even when the table is out of
        // order.
        const auto* it =
            std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return r.en == c.en; });
        // Has to stop the test, since the next check reads through the pointer.
        ASSERT_NE(it, std::end(kRows));
        EXPECT_EQ(it->de, c.de);
    }
}

}  // namespace texts_test
