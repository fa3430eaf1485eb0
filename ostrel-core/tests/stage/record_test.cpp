/*
 * Checks the text formats a stage folder is recovered from, on strings alone, without touching a
 * disk. Records are a header line followed by fields of the form length, colon, bytes, newline, so
 * the field tests come first and the owner and merge records build on them. Writers are held to
 * exact bytes, because a folder left by one run has to be readable by a later one. Decoders are
 * given a record together with what is known from elsewhere, the folder's name and number or the
 * expected target, and must refuse it when the two disagree.
 */
#include "ostrel_core/stage/record.hpp"

#include <gtest/gtest.h>

// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace record_test {

namespace stage = ostrel_core::stage;
using stage::Kind;

// Encodes one field, so "save" becomes "4:save\n". The decoding tests join such fields by hand to
// make records that the record writers would not produce, such as one with an unknown kind or a
// missing name.
std::string field(std::string_view bytes) {
    std::string out;
    stage::put_field(out, bytes);
    return out;
}

TEST(Field, RoundTripsAnyBytes) {
    // The third case holds a NUL, a newline and a colon: the length alone must decide where a
    // field ends. Its size, 6, is given because a string made from the bare literal would stop at
    // the NUL.
    const std::string cases[] = {"", "save", std::string("a\0b\n:c", 6), std::string(5000, 'x')};
    for (const std::string& bytes : cases) {
        std::string encoded = field(bytes) + "rest";
        std::string_view input = encoded;
        auto got = stage::take_field(input);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, bytes);
        // Taking a field moves the view just past its closing newline, which is what lets a
        // decoder read one field after another.
        EXPECT_EQ(input, "rest");
    }
}

TEST(Field, RefusesMalformedInputAndLeavesItUnread) {
    struct Case {
        const char* why;
        std::string input;
    };
    // Some cases sit right at a limit. In "5:save\n" the newline is counted as the fifth byte, so
    // none is left to close the field. Twenty zeros and a 4 put the colon behind 21 digits.
    // Nineteen nines still fit an unsigned 64-bit word, so that length has to be refused by
    // comparing it with the bytes that are left.
    const Case cases[] = {
        {"empty", ""},
        {"no colon", "4save\n"},
        {"no digits", ":save\n"},
        {"a sign", "+4:save\n"},
        {"a blank", " 4:save\n"},
        {"too short", "5:save\n"},
        {"no newline after the bytes", "4:saveX"},
        {"ends before the newline", "4:save"},
        {"colon beyond 20 bytes", std::string(20, '0') + "4:save\n"},
        {"length past the machine word", "99999999999999999999:x\n"},
        {"19 digits, far past the input", "9999999999999999999:x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string_view input = c.input;
        EXPECT_FALSE(stage::take_field(input));
        // A refusal must not move the view, not even past digits that were read well.
        EXPECT_EQ(input, c.input);
    }
    // Leading zeros are accepted, up to 19 digits before the colon.
    std::string padded = std::string(18, '0') + "4:save\n";
    std::string_view input = padded;
    EXPECT_EQ(stage::take_field(input), "save");
}

// The folder name is a dot, the target's name cut to at most 200 bytes, and ".saving", with the
// number added unless it is 0. The 300-byte name gives 1 + 200 + 7 = 208 bytes, which leaves room
// for a number within the 255 bytes a Linux file name may have. A byte that is not UTF-8 turns
// into U+FFFD, so the folder name cannot always give the target's name back.
TEST(FolderName, NumbersAndCutsTheTargetName) {
    const std::string euros = [] {
        std::string s;
        for (int i = 0; i < 70; ++i) s += "\xE2\x82\xAC";  // €, 210 bytes
        return s;
    }();
    struct Case {
        std::string name;
        std::uint64_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"a.md", 0, ".a.md.saving"},
        {"a.md", 1, ".a.md.saving-1"},
        {"a.md", 12, ".a.md.saving-12"},
        {"bad\xFF.md", 0, ".bad\xEF\xBF\xBD.md.saving"},
        {std::string(300, 'x'), 0, "." + std::string(200, 'x') + ".saving"},
        // 200 bytes would split a €: 66 whole ones (198 bytes).
        {euros, 2, "." + euros.substr(0, 198) + ".saving-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 20));
        EXPECT_EQ(stage::folder_name(c.name, c.n), c.expected);
    }
}

// The checksums below were worked out apart from this code, from the rule: four lanes over little-endian
// 64-bit words, the tail zero-padded into lane 1, folded with the length, then mixed.
TEST(OwnerRecord, IsTheVersion4HeaderKindRawNameAndTheStagedTextsLengthAndChecksum) {
    EXPECT_EQ(stage::owner_record(Kind::Save, "a.md", ""),
              "quondel stage 4\n4:save\n4:a.md\n1:0\n16:27376851b6f5ab76\n");
    // The name goes in raw: its byte FF stays one byte here, though the folder's name shows it as
    // U+FFFD.
    EXPECT_EQ(stage::owner_record(Kind::Merge, "b\xFF", "a"),
              "quondel stage 4\n5:merge\n2:b\xFF\n1:1\n16:fd307814e3613a1e\n");
    // 100 bytes are 12 full words and a tail of 4, so this case goes through all four lanes and
    // the tail, which the shorter texts do not.
    EXPECT_EQ(stage::owner_record(Kind::Save, "a.md", std::string(100, 'x')),
              "quondel stage 4\n4:save\n4:a.md\n3:100\n16:863fdd200a552d36\n");
    // Version 3 has the same fields but another checksum: the same empty text gives a different
    // sum, so the header must decide how a staged text is judged.
    EXPECT_EQ(stage::owner_record_v3(Kind::Save, "a.md", ""),
              "quondel stage 3\n4:save\n4:a.md\n1:0\n16:cbf29ce484222325\n");
    EXPECT_EQ(stage::owner_record_v3(Kind::Merge, "b\xFF", "a"),
              "quondel stage 3\n5:merge\n2:b\xFF\n1:1\n16:af63dc4c8601ec8c\n");
    EXPECT_EQ(stage::owner_record_v2(Kind::Save, "a.md"), "quondel stage 2\n4:save\n4:a.md\n");
}

// A staged text is whole only with its recorded length and checksum: a text cut short, or one byte
// changed anywhere (in a full word, in the tail), is not. Records of version 3 are still judged by their
// own checksum.
TEST(OwnerRecord, TellsAWholeStagedTextFromATornOne) {
    // 63 bytes: seven full words and a tail of seven. The first word is exactly "# A note", which
    // is why a case below can swap in "# A nope" and go on from byte 8.
    const std::string text = "# A note\n\nwith some text, long enough for a few words of eight\n";
    // As long as the text and with the same last 8 bytes, so the length cannot give it away and
    // only the checksum can.
    const std::string zeros = std::string(text.size() - 8, '\0') + text.substr(text.size() - 8);
    for (auto record : {stage::owner_record, stage::owner_record_v3}) {
        auto got = stage::stage_record_target(record(Kind::Save, "a.md", text), ".a.md.saving", 0);
        ASSERT_TRUE(got.has_value());
        ASSERT_TRUE(got->staged.has_value());
        const stage::Staged staged = *got->staged;
        struct Case {
            const char* why;
            std::string bytes;
            bool whole;
        };
        const Case cases[] = {
            {"the text", text, true},
            {"empty", "", false},
            {"cut short", text.substr(0, text.size() - 1), false},
            {"one byte changed in the first word", "# A nope" + text.substr(8), false},
            {"one byte changed in the tail", text.substr(0, text.size() - 2) + "!\n", false},
            {"one byte more", text + "\n", false},
            {"zeros where the start was", zeros, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            EXPECT_EQ(staged.whole(c.bytes), c.whole);
        }
    }
}

// A record is accepted only if the name and number it is read with give exactly the folder's name.
// With number 1, ".a.md.saving-01" is refused because the number is written as "-1". Nothing may
// follow the last field either.
TEST(OwnerRecord, DecodesOnlyRecordsThatBelongToTheirFolder) {
    const std::string v4 = "quondel stage 4\n";
    const std::string v3 = "quondel stage 3\n";
    const std::string v2 = "quondel stage 2\n";
    const std::string v1 = "quondel stage 1\n";
    // Sixteen lower-case hex digits, the only form accepted. It is the sum of no particular text:
    // decoding looks at its form, and comparing it with a staged text is a later step.
    const std::string sum = field("0123456789abcdef");
    const std::string long_name = std::string(250, 'n') + ".md";
    struct Case {
        const char* why;
        std::string record;
        std::string folder;
        std::uint64_t number;
        std::optional<Kind> kind;  // none: no result
        // None beside a kind means that the record is accepted but the target's real name is not
        // known.
        std::optional<std::string> name;
    };
    // The folders given with the bad names are built from those same names: ".." comes with
    // "....saving", which is a dot, the name and ".saving". The folder therefore agrees, and the
    // name itself must be the reason for the refusal. The long name has 253 bytes, of which the
    // folder shows 200, so only the record can give it whole.
    const Case cases[] = {
        {"save", v2 + field("save") + field("a.md"), ".a.md.saving", 0, Kind::Save, "a.md"},
        {"merge, number 3", v2 + field("merge") + field("a.md"), ".a.md.saving-3", 3, Kind::Merge, "a.md"},
        {"version 1", v1 + field("save") + field("a.md"), ".a.md.saving", 0, Kind::Save, "a.md"},
        {"raw bytes in version 2", v2 + field("save") + field("x\xFF.md"), ".x\xEF\xBF\xBD.md.saving", 0,
         Kind::Save, "x\xFF.md"},
        {"U+FFFD in version 1 loses the name", v1 + field("save") + field("x\xEF\xBF\xBD.md"),
         ".x\xEF\xBF\xBD.md.saving", 0, Kind::Save, std::nullopt},
        {"invalid UTF-8 in version 1", v1 + field("save") + field("x\xFF.md"), ".x\xEF\xBF\xBD.md.saving", 0,
         std::nullopt, std::nullopt},
        {"long name, cut folder name", v2 + field("save") + field(long_name),
         "." + long_name.substr(0, 200) + ".saving", 0, Kind::Save, long_name},
        {"one trailing byte", v2 + field("save") + field("a.md") + "x", ".a.md.saving", 0, std::nullopt,
         std::nullopt},
        {"another kind", v2 + field("load") + field("a.md"), ".a.md.saving", 0, std::nullopt, std::nullopt},
        {"name ..", v2 + field("save") + field(".."), "....saving", 0, std::nullopt, std::nullopt},
        {"name .", v2 + field("save") + field("."), "...saving", 0, std::nullopt, std::nullopt},
        {"name with a slash", v2 + field("save") + field("../a.md"), ".../a.md.saving", 0, std::nullopt,
         std::nullopt},
        {"absolute name", v2 + field("save") + field("/etc/passwd"), "./etc/passwd.saving", 0, std::nullopt,
         std::nullopt},
        {"empty name", v2 + field("save") + field(""), "..saving", 0, std::nullopt, std::nullopt},
        {"NUL in the name", v2 + field("save") + field(std::string("a\0.md", 5)),
         std::string(".a\0.md.saving", 13), 0, std::nullopt, std::nullopt},
        {"no name field", v2 + field("save"), ".a.md.saving", 0, std::nullopt, std::nullopt},
        {"version 3", v3 + field("save") + field("a.md") + field("12") + sum, ".a.md.saving", 0, Kind::Save,
         "a.md"},
        {"version 3 without length and checksum", v3 + field("save") + field("a.md"), ".a.md.saving", 0,
         std::nullopt, std::nullopt},
        {"version 3, a length that is no number", v3 + field("save") + field("a.md") + field("1x") + sum,
         ".a.md.saving", 0, std::nullopt, std::nullopt},
        {"version 3, a checksum in capitals",
         v3 + field("save") + field("a.md") + field("1") + field("0123456789ABCDEF"), ".a.md.saving", 0,
         std::nullopt, std::nullopt},
        {"version 3, a short checksum", v3 + field("save") + field("a.md") + field("1") + field("0123"),
         ".a.md.saving", 0, std::nullopt, std::nullopt},
        {"version 3, a trailing byte", v3 + field("save") + field("a.md") + field("1") + sum + "x",
         ".a.md.saving", 0, std::nullopt, std::nullopt},
        {"version 4", v4 + field("save") + field("a.md") + field("12") + sum, ".a.md.saving", 0, Kind::Save,
         "a.md"},
        {"version 4 without length and checksum", v4 + field("save") + field("a.md"), ".a.md.saving", 0,
         std::nullopt, std::nullopt},
        {"another header", "quondel stage 5\n" + field("save") + field("a.md"), ".a.md.saving", 0,
         std::nullopt, std::nullopt},
        {"folder of another file", v2 + field("save") + field("a.md"), ".b.md.saving", 0, std::nullopt,
         std::nullopt},
        {"number the folder does not have", v2 + field("save") + field("a.md"), ".a.md.saving", 2,
         std::nullopt, std::nullopt},
        {"leading zeros in the folder's number", v2 + field("save") + field("a.md"), ".a.md.saving-01", 1,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto got = stage::stage_record_target(c.record, c.folder, c.number);
        // Stops the test on a mismatch, so that past the next line both the result and the case's
        // kind have a value.
        ASSERT_EQ(got.has_value(), c.kind.has_value());
        if (!got) continue;
        EXPECT_EQ(got->kind, *c.kind);
        EXPECT_EQ(got->name, c.name);
    }
}

TEST(MergeRecord, RoundTrips) {
    std::string record = stage::merge_record("a/src.md", "b/dst.md", ".trash/src.md");
    // The order is source, target, trash, and each length counts bytes: ".trash/src.md" has 13.
    EXPECT_EQ(record, "quondel merge 1\n8:a/src.md\n8:b/dst.md\n13:.trash/src.md\n");
    auto got = stage::decode_merge_record(record, "b/dst.md");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->source, "a/src.md");
    EXPECT_EQ(got->target, "b/dst.md");
    EXPECT_EQ(got->trash, ".trash/src.md");
}

// A merge record names files that recovery would act on, so its paths are held to strict rules:
// source and target are different notes inside the vault, the target is the expected one, and the
// trash path lies directly in the top ".trash" under the source's own file name, with or without a
// number before it.
TEST(MergeRecord, RefusesPathsOutsideTheVaultAndMismatches) {
    struct Case {
        const char* why;
        std::string record;
        bool ok;
        // Cases that leave this out expect "dst.md"; the upper-case one sets it because its target
        // is spelled "dst.Md".
        std::string expected = "dst.md";
    };
    // The bad paths are encoded by the ordinary writer too, so refusing them is left to the
    // decoder.
    auto rec = [](std::string_view s, std::string_view t, std::string_view r) {
        return stage::merge_record(s, t, r);
    };
    // In the refused cases the other fields are kept fitting where they can be: a source equal to
    // the target comes with the matching ".trash/dst.md", so only that equality is wrong. A trash
    // number starts at 1, as a first copy has none, hence "4 src.md" passes and "0 src.md" does
    // not.
    const Case cases[] = {
        {"numbered trash name", rec("src.md", "dst.md", ".trash/4 src.md"), true},
        {"upper-case extensions", rec("src.MD", "dst.Md", ".trash/src.MD"), true, "dst.Md"},
        {"expected target differs", rec("src.md", "other.md", ".trash/src.md"), false},
        {"source is the target", rec("dst.md", "dst.md", ".trash/dst.md"), false},
        {"source climbs out", rec("../src.md", "dst.md", ".trash/src.md"), false},
        {"absolute source", rec("/etc/src.md", "dst.md", ".trash/src.md"), false},
        {"trash climbs out", rec("src.md", "dst.md", ".trash/../../src.md"), false},
        {"trash in another folder", rec("src.md", "dst.md", "a/.trash/src.md"), false},
        {"trash name of another file", rec("src.md", "dst.md", ".trash/other.md"), false},
        {"trash number 0", rec("src.md", "dst.md", ".trash/0 src.md"), false},
        {"not notes", rec("src.txt", "dst.md", ".trash/src.txt"), false},
        {"empty source", rec("", "dst.md", ".trash/x.md"), false},
        {"non-UTF-8 source name", rec("s\xFF.md", "dst.md", ".trash/s\xFF.md"), false},
        {"trailing bytes", rec("src.md", "dst.md", ".trash/src.md") + "x", false},
        {"missing field", "quondel merge 1\n6:src.md\n6:dst.md\n", false},
        {"owner header", "quondel stage 2\n6:src.md\n6:dst.md\n13:.trash/src.md\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(stage::decode_merge_record(c.record, c.expected).has_value(), c.ok);
    }
}

}  // namespace record_test
