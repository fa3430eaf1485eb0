// The checks of a call's vault path against a real vault: what lies there, of what kind, and whether it
// may be written.
#include "ostrel_script/api/checks.hpp"

#include <gtest/gtest.h>

#include "api/vault_setup.hpp"

namespace checks_test {

namespace api = ostrel_script::api;
using ostrel_core::paths::Path;

// Puts a check's outcome into one string for comparing. error() may be read only when the check
// failed, so the test of c comes first.
std::string said(const api::Checked& c) {
    return c ? "ok" : c.error().kind + ": " + c.error().message;
}

TEST(PathChecks, WhatLiesAtThePath) {
    // Views.md and Views.BASE differ only in their ending, so a check that looked at the name
    // alone would mix them up. Archive exists only as the folder of old.md.
    ostrel_script::testing::VaultSetup v({{"a.md", "a"},
                                          {"Views.md", "v"},
                                          {"Views.BASE", "views: []\n"},
                                          {"Archive/old.md", "o"},
                                          {"sheet.xlsx", "x"},
                                          {"bad.md", "b"},
                                          {"held.md", "h"}});
    // Root may read every file, so the vault's lists of unreadable and held paths are set directly.
    v.vault().unreadable.push_back(Path("bad.md"));
    // An unreadable note fails both note_arg and editable, but a held one fails editable alone: it
    // can still be read while it waits for an answer.
    v.vault().held.push_back(Path("held.md"));
    struct Case {
        const char* path;
        std::string note, listed, base, text, editable;
    };
    const std::string none = "FileNotFoundError: no such file in the vault: ";
    // of_kind ignores the case of the ending, so Views.BASE passes as base. It looks for the file
    // first: nothing.md is reported as missing, not as a wrong kind. A folder such as Archive
    // passes listed but counts as missing where a file is needed.
    const Case cases[] = {
        {"a.md", "ok", "ok", "ValueError: 'a.md' is no .base file", "ok", "ok"},
        {"Views.BASE", "ValueError: 'Views.BASE' is no note", "ok", "ok", "ok",
         "ValueError: 'Views.BASE' is no note"},
        {"Views.md", "ok", "ok", "ValueError: 'Views.md' is no .base file", "ok", "ok"},
        {"Archive", none + "'Archive'", "ok", none + "'Archive'", "ok", none + "'Archive'"},
        {"nothing.md", none + "'nothing.md'", none + "'nothing.md'", none + "'nothing.md'", "ok",
         none + "'nothing.md'"},
        {"sheet.xlsx", "ValueError: 'sheet.xlsx' is no note", "ok",
         "ValueError: 'sheet.xlsx' is no .base file",
         "ValueError: 'sheet.xlsx' is no text file: read() gives it as Markdown, and it cannot be written",
         "ValueError: 'sheet.xlsx' is no note"},
        {"bad.md", "OSError: 'bad.md' could not be read, and stays untouched", "ok",
         "ValueError: 'bad.md' is no .base file", "ok",
         "OSError: 'bad.md' could not be read, and stays untouched"},
        {"held.md", "ok", "ok", "ValueError: 'held.md' is no .base file", "ok",
         "OSError: 'held.md' was changed by another program and in the app at once: it waits for the user's "
         "answer, and stays untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Path p(c.path);
        EXPECT_EQ(said(api::note_arg(v.vault(), p)), c.note);
        EXPECT_EQ(said(api::listed(v.vault(), p)), c.listed);
        EXPECT_EQ(said(api::of_kind(v.vault(), p, "base")), c.base);
        // text_file gets no vault and judges the path alone, so nothing.md and the folder Archive
        // pass, and sheet.xlsx fails by its ending.
        EXPECT_EQ(said(api::text_file(p)), c.text);
        EXPECT_EQ(said(api::editable(v.vault(), p)), c.editable);
    }
    // A path of bytes that are no UTF-8 is named with the replacement character.
    EXPECT_EQ(api::missing(Path("x\xff.md")).message, "no such file in the vault: 'x\xEF\xBF\xBD.md'");
}

}  // namespace checks_test
